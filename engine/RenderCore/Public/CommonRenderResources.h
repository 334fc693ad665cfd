#pragma once

#include "RenderResource.h"

// The vertex of the engine's screen rectangles: a position and a texture coordinate.
struct FFilterVertex
{
	FVector4f Position;
	FVector2f UV;
};

class RENDERCORE_API FFilterVertexDeclaration : public FRenderResource
{
public:
	FVertexDeclarationRHIRef VertexDeclarationRHI;

	void InitRHI() override;
	void ReleaseRHI() override { VertexDeclarationRHI.SafeRelease(); }
};

extern RENDERCORE_API TGlobalResource<FFilterVertexDeclaration> GFilterVertexDeclaration;
