#pragma once

#include "RenderGraphDefinitions.h"
#include "RenderTargetPool.h"
#include "RHIResources.h"

class FRDGBuilder;
class FShaderParametersMetadata;

using FRDGTextureDesc = FRHITextureDesc;

// A texture as the graph sees it: a description, a name and the RHI texture behind it, whose
// access the graph tracks from pass to pass.
class RENDERCORE_API FRDGTexture
{
public:
	const TCHAR* const Name;
	const FRDGTextureDesc Desc;
	const ERDGTextureFlags Flags;

	FRHITexture* GetRHI() const { return PooledRenderTarget->GetRHI(); }
	IPooledRenderTarget* GetPooledRenderTarget() const { return PooledRenderTarget.GetReference(); }
	bool IsExternal() const { return true; }

	FRDGTexture(const TCHAR* InName, const FRDGTextureDesc& InDesc, ERDGTextureFlags InFlags, const TRefCountPtr<IPooledRenderTarget>& InPooledRenderTarget)
		: Name(InName), Desc(InDesc), Flags(InFlags), PooledRenderTarget(InPooledRenderTarget)
	{
	}

private:
	friend FRDGBuilder;
	// The graph's own reference, dropped with the builder.
	TRefCountPtr<IPooledRenderTarget> PooledRenderTarget;
	ERHIAccess Access = ERHIAccess::Unknown;
};

using FRDGTextureRef = FRDGTexture*;

// A pass's parameter structure together with its layout, so the graph can find the textures in it.
class RENDERCORE_API FRDGParameterStruct
{
public:
	FRDGParameterStruct(const void* InContents, const FShaderParametersMetadata* InMetadata) : Contents(static_cast<const uint8*>(InContents)), Metadata(InMetadata) {}

	const uint8* GetContents() const { return Contents; }
	const FShaderParametersMetadata* GetMetadata() const { return Metadata; }

private:
	const uint8* Contents;
	const FShaderParametersMetadata* Metadata;
};
