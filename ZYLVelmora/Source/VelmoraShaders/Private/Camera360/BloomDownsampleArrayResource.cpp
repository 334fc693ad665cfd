/*
 * Owns the pairs of textures the bloom passes render into and rebuilds them when the requested
 * size changes. UpdateSize decides whether to rebuild, ResizeRenderTargets does it on the
 * rendering thread, and the getters hand out counted references. Levels is empty until a rebuild
 * has made textures, and again after release.
 */
#include "BloomDownsampleArrayResource.h"

#include "RHI.h"

#include <cmath>

FBloomDownsampleArrayResource::FBloomDownsampleArrayResource(int32 InNumLevels)
	: PixelFormat(PF_Unknown), FullSize(FIntPoint::ZeroValue), NumLevels(InNumLevels)
{
}

FBloomDownsampleArrayResource::~FBloomDownsampleArrayResource() = default;

// Nothing to create yet: the size arrives with UpdateSize.
void FBloomDownsampleArrayResource::InitDynamicRHI()
{
}

void FBloomDownsampleArrayResource::ReleaseDynamicRHI()
{
	// Zeroing the size makes the next UpdateSize rebuild even for the size used before.
	FullSize = FIntPoint::ZeroValue;
	EmptyLevels();
}

void FBloomDownsampleArrayResource::UpdateSize(const FIntPoint& NewSize, EPixelFormat Format)
{
	if (NewSize == FullSize && FullSize != FIntPoint::ZeroValue && !Levels.IsEmpty())
	{
		return;
	}
	if (!IsInitialized())
	{
		InitResource();
	}
	ResizeRenderTargets(NewSize, Format);
}

void FBloomDownsampleArrayResource::ResizeRenderTargets(const FIntPoint& NewSize, EPixelFormat Format)
{
	check(IsInRenderingThread());
	EmptyLevels();
	FullSize = NewSize;
	PixelFormat = Format;

	const int32 Divisor = int32(std::pow(2.0f, float(NumLevels)));
	// The rounded-up division falls below 1 only for a width or height of 0 or less; with six
	// levels, 1 gives (1 + 63) / 64 = 1. Levels then stays empty.
	if ((FullSize.X + Divisor - 1) / Divisor < 1 || (FullSize.Y + Divisor - 1) / Divisor < 1)
	{
		return;
	}

	// A full size of 4096x2048 gives 2048x1024 at level 0, then 1024x512, down to 64x32 at level
	// 5.
	FIntPoint Extent((FullSize.X + 1) / 2, (FullSize.Y + 1) / 2);
	for (int32 Level = 0; Level < NumLevels; ++Level)
	{
		const FString Name = FString::Printf(TEXT("BloomArrayBuffer_Level%d"), Level);
		const FRHITextureCreateDesc Desc = FRHITextureCreateDesc::Create2D(*Name, Extent, PixelFormat)
			.SetFlags(TexCreate_RenderTargetable | TexCreate_ShaderResource)
			.SetInitialState(ERHIAccess::SRVMask);
		TArray<TRefCountPtr<FRHITexture>> Textures;
		Textures.Add(RHICreateTexture(Desc));
		Textures.Add(RHICreateTexture(Desc));
		Levels.Add(std::move(Textures));
		Extent = FIntPoint((Extent.X + 1) / 2, (Extent.Y + 1) / 2);
	}
}

TRefCountPtr<FRHITexture> FBloomDownsampleArrayResource::GetRenderTarget(int32 Level, int32 Index)
{
	return Levels[Level][Index];
}

TArray<TRefCountPtr<FRHITexture>> FBloomDownsampleArrayResource::GetRenderTargets(int32 Level)
{
	return Levels[Level];
}

void FBloomDownsampleArrayResource::Cleanup(FBloomDownsampleArrayResource* Resource)
{
	// Queued first, because a render resource must be released before its destructor runs.
	BeginReleaseResource(Resource);
	BeginCleanup(Resource);
}

void FBloomDownsampleArrayResource::EmptyLevels()
{
	for (TArray<TRefCountPtr<FRHITexture>>& Level : Levels)
	{
		Level.Empty();
	}
	Levels.Empty();
}
