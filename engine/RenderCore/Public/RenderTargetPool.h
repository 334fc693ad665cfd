#pragma once

#include "CoreMinimal.h"
#include "RHI.h"
#include "RenderResource.h"

#include <atomic>
#include <mutex>

#ifndef RENDERCORE_API
#define RENDERCORE_API DLLEXPORT
#endif

// What a pooled render target is made of; two equal descriptions can share one pool element.
struct FPooledRenderTargetDesc
{
	static FPooledRenderTargetDesc Create2DDesc(
		FIntPoint InExtent,
		EPixelFormat InFormat,
		const FClearValueBinding& InClearValue,
		ETextureCreateFlags InFlags,
		ETextureCreateFlags InTargetableFlags,
		bool bInForceSeparateTargetAndShaderResource,
		uint16 InNumMips = 1,
		bool bInAutowritable = true,
		bool bInCreateRTWriteMask = false,
		bool bInCreateFmask = false)
	{
		check(InExtent.X);
		check(InExtent.Y);
		FPooledRenderTargetDesc Desc;
		Desc.Extent = InExtent;
		Desc.Format = InFormat;
		Desc.ClearValue = InClearValue;
		Desc.Flags = InFlags;
		Desc.TargetableFlags = InTargetableFlags;
		Desc.bForceSeparateTargetAndShaderResource = bInForceSeparateTargetAndShaderResource;
		Desc.NumMips = InNumMips;
		Desc.AutoWritable = bInAutowritable;
		Desc.bCreateRenderTargetWriteMask = bInCreateRTWriteMask;
		Desc.bCreateRenderTargetFmask = bInCreateFmask;
		return Desc;
	}

	bool IsValid() const { return Extent.X > 0 && Extent.Y > 0 && Format != PF_Unknown && NumMips > 0 && NumSamples > 0 && ArraySize > 0; }

	// The fields that shape the texture; the debug name does not.
	bool Compare(const FPooledRenderTargetDesc& Other) const
	{
		return Extent == Other.Extent && Format == Other.Format && ClearValue == Other.ClearValue && Flags == Other.Flags
			&& TargetableFlags == Other.TargetableFlags && bForceSeparateTargetAndShaderResource == Other.bForceSeparateTargetAndShaderResource
			&& NumMips == Other.NumMips && NumSamples == Other.NumSamples && ArraySize == Other.ArraySize
			&& AutoWritable == Other.AutoWritable && bCreateRenderTargetWriteMask == Other.bCreateRenderTargetWriteMask
			&& bCreateRenderTargetFmask == Other.bCreateRenderTargetFmask;
	}

	FIntPoint Extent = FIntPoint(0, 0);
	EPixelFormat Format = PF_Unknown;
	FClearValueBinding ClearValue;
	ETextureCreateFlags Flags = TexCreate_None;
	ETextureCreateFlags TargetableFlags = TexCreate_None;
	bool bForceSeparateTargetAndShaderResource = false;
	uint16 NumMips = 1;
	uint16 NumSamples = 1;
	uint16 ArraySize = 1;
	bool AutoWritable = true;
	bool bCreateRenderTargetWriteMask = false;
	bool bCreateRenderTargetFmask = false;
	const TCHAR* DebugName = TEXT("");
};

// A render target handed out by the pool. It goes back to the pool, texture kept, when the last
// reference outside the pool is released. Counted like other engine objects: the last Release
// deletes it.
struct IPooledRenderTarget
{
	virtual ~IPooledRenderTarget() = default;

	virtual uint32 AddRef() const { return ++NumRefs; }
	virtual uint32 Release()
	{
		const uint32 Refs = --NumRefs;
		if (Refs == 0)
		{
			delete this;
		}
		return Refs;
	}
	virtual uint32 GetRefCount() const { return NumRefs.load(); }
	// True while only the pool holds the element.
	virtual bool IsFree() const = 0;
	virtual const FPooledRenderTargetDesc& GetDesc() const = 0;

	// The texture to render into and to sample (one texture: no separate shader-resource copy).
	FRHITexture* GetRHI() const { return Texture.GetReference(); }

protected:
	FTextureRHIRef Texture;

private:
	mutable std::atomic<uint32> NumRefs{0};
};

class FPooledRenderTarget;

class RENDERCORE_API FRenderTargetPool : public FRenderResource
{
public:
	FRenderTargetPool() = default;
	~FRenderTargetPool() override;

	// Hands out a free element that matches Desc, or makes a new one. Returns true when Out already
	// held a matching element and keeps it; false when Out was given another one, or none for an
	// invalid description. Safe from any thread.
	bool FindFreeElement(FRHICommandList& RHICmdList, const FPooledRenderTargetDesc& Desc, TRefCountPtr<IPooledRenderTarget>& Out, const TCHAR* InDebugName);

	// Drops every element that nothing outside the pool holds.
	void FreeUnusedResources();

	// Elements the pool holds, free or in use.
	int32 GetElementCount() const;

	void ReleaseRHI() override;

private:
	mutable std::mutex Mutex;
	TArray<TRefCountPtr<FPooledRenderTarget>> Elements;
};

extern RENDERCORE_API TGlobalResource<FRenderTargetPool> GRenderTargetPool;
