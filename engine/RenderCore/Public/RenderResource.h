#pragma once

#include "CoreMinimal.h"
#include "RHI.h"

#ifndef RENDERCORE_API
#define RENDERCORE_API DLLEXPORT
#endif

// A resource with RHI objects, made on the rendering thread once the RHI is up.
class RENDERCORE_API FRenderResource
{
public:
	FRenderResource() = default;
	FRenderResource(const FRenderResource&) {}
	FRenderResource& operator=(const FRenderResource&) { return *this; }
	virtual ~FRenderResource();

	virtual void InitDynamicRHI() {}
	virtual void ReleaseDynamicRHI() {}
	virtual void InitRHI() {}
	virtual void ReleaseRHI() {}
	// Marks the resource initialised; makes its RHI objects now when the RHI is up, else when it comes up.
	virtual void InitResource();
	virtual void ReleaseResource();
	virtual FString GetFriendlyName() const { return FString(TEXT("undefined")); }

	bool IsInitialized() const { return bInitialized; }

	// Makes the RHI objects of resources initialised before the RHI was up.
	static void InitPreRHIResources();

private:
	bool bInitialized = false;
	bool bRHIInitialized = false;
};

RENDERCORE_API void BeginInitResource(FRenderResource* Resource);
RENDERCORE_API void BeginReleaseResource(FRenderResource* Resource);

// A global resource: initialised when constructed (at once on the rendering thread, else by a
// render command) and released when destroyed.
template <class ResourceType>
class TGlobalResource : public ResourceType
{
public:
	TGlobalResource()
	{
		if (IsInRenderingThread())
		{
			this->InitResource();
		}
		else
		{
			BeginInitResource(this);
		}
	}
	~TGlobalResource() override { this->ReleaseResource(); }
};

// A texture and sampler pair, as the engine's FTexture.
class RENDERCORE_API FTexture : public FRenderResource
{
public:
	FTextureRHIRef TextureRHI;
	FSamplerStateRHIRef SamplerStateRHI;

	virtual uint32 GetSizeX() const { return TextureRHI ? TextureRHI->GetSizeX() : 0; }
	virtual uint32 GetSizeY() const { return TextureRHI ? TextureRHI->GetSizeY() : 0; }
	void ReleaseRHI() override
	{
		TextureRHI.SafeRelease();
		SamplerStateRHI.SafeRelease();
	}
};

// Something that can be rendered to.
class RENDERCORE_API FRenderTarget
{
public:
	virtual ~FRenderTarget() = default;
	virtual const FTextureRHIRef& GetRenderTargetTexture() const { return RenderTargetTextureRHI; }
	virtual FIntPoint GetSizeXY() const = 0;

protected:
	FTextureRHIRef RenderTargetTextureRHI;
};
