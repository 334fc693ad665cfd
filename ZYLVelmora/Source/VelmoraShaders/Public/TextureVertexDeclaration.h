#pragma once

#include "CoreMinimal.h"
#include "RenderResource.h"

// A textured rectangle's vertex: a float4 position and a float2 texture coordinate in a 32-byte vertex.
class VELMORASHADERS_API FTextureVertexDeclaration : public FRenderResource
{
public:
	FVertexDeclarationRHIRef VertexDeclarationRHI;

	virtual void InitRHI() override;
	virtual void ReleaseRHI() override;
};

extern VELMORASHADERS_API TGlobalResource<FTextureVertexDeclaration> GTextureVertexDeclaration;
