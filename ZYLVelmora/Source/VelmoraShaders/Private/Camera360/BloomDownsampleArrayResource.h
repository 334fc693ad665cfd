#pragma once

#include "CoreMinimal.h"
#include "RenderingThread.h"
#include "RenderResource.h"

// The textures of the bloom levels: two per level of one size, level 0 at half the full size and
// each further level half the one above, rounded up. Texture 0 carries the level's image from
// pass to pass, texture 1 is the scratch of the level's blur.
class VELMORASHADERS_API FBloomDownsampleArrayResource : public FRenderResource, public FDeferredCleanupInterface
{
public:
	explicit FBloomDownsampleArrayResource(int32 InNumLevels);
	~FBloomDownsampleArrayResource() override;

	void InitDynamicRHI() override;
	void ReleaseDynamicRHI() override;

	// Rendering thread when it rebuilds: only a new size, or a request while no levels exist,
	// makes textures. A change of format alone is kept for the next rebuild.
	void UpdateSize(const FIntPoint& NewSize, EPixelFormat Format);
	void ResizeRenderTargets(const FIntPoint& NewSize, EPixelFormat Format);

	TRefCountPtr<FRHITexture> GetRenderTarget(int32 Level, int32 Index);
	TArray<TRefCountPtr<FRHITexture>> GetRenderTargets(int32 Level);

	// Releases the resource on the rendering thread and deletes it after the commands queued before.
	static void Cleanup(FBloomDownsampleArrayResource* Resource);

	TArray<TArray<TRefCountPtr<FRHITexture>>> Levels;
	EPixelFormat PixelFormat;
	FIntPoint FullSize;
	int32 NumLevels;

private:
	void EmptyLevels();
};
