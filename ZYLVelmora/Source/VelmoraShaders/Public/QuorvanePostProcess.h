#pragma once

#include "CoreMinimal.h"
#include "RHICommandList.h"

class FBloomDownsampleArrayResource;
class UTextureRenderTarget2D;

// Bloom over the six faces of a cube capture. The faces are thresholded into one 2:1
// equirectangular image, reduced through six half-size levels, blurred from the coarsest level up
// with each coarser result added in, and composited back into the faces. Faces are in face order
// (0 Right, 1 Left, 2 Up, 3 Down, 4 Front, 5 Back); tints and blur sizes have one entry per level,
// 0 the finest, not per face.
class VELMORASHADERS_API FQuorvanePostProcess
{
public:
	FQuorvanePostProcess();
	~FQuorvanePostProcess();
	FQuorvanePostProcess(const FQuorvanePostProcess&) = delete;
	FQuorvanePostProcess& operator=(const FQuorvanePostProcess&) = delete;

	// Any thread. Hands the whole bloom to the rendering thread and returns without waiting; the
	// faces array is copied, but this object, the render targets and the two level arrays must
	// stay alive and unchanged until the command has run.
	void ApplyBloom(TArray<UTextureRenderTarget2D*> Faces, float BloomIntensity, float BloomThreshold, float BleedPercent, float Unused,
		FLinearColor* const LevelTints, float* const LevelBlurSizes);

	// Rendering thread. Records the thirteen passes of one bloom on RHICmdList.
	void ApplyBloom_RenderThread(FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> Faces, float BloomIntensity, float BloomThreshold,
		float BleedPercent, float Unused, FLinearColor* const LevelTints, float* const LevelBlurSizes);

	// The passes. Each records outside any render pass and leaves none open.
	void InitialRenderPass(FRHICommandListImmediate& RHICmdList, FString PassName, TArray<TRefCountPtr<FRHITexture>> Faces, TRefCountPtr<FRHITexture> TargetTexture,
		float BloomThreshold, float BleedPercent);
	void DownSamplePass(FRHICommandListImmediate& RHICmdList, TRefCountPtr<FRHITexture> SourceTexture, TRefCountPtr<FRHITexture> TargetTexture, FString PassName);
	// The render pass recorded before this call must have had one colour target of the level's format.
	void BlurXYRenderPass(FRHICommandListImmediate& RHICmdList, FString PassName, TRefCountPtr<FRHITexture> LevelTexture, TRefCountPtr<FRHITexture> CoarserTexture,
		TRefCountPtr<FRHITexture> ScratchTexture, FLinearColor Tint, float BlurSize, bool bCoarsestLevel);
	void FinalRenderPass(FRHICommandListImmediate& RHICmdList, FString PassName, TRefCountPtr<FRHITexture> BloomTexture, TArray<TRefCountPtr<FRHITexture>> Faces,
		float BloomIntensity, float BleedPercent);

	// Gaussian taps (offset in texels, weight) for a radius in texels, two texels merged per
	// tap for bilinear fetches; weights sum to 1. Returns the tap count, 2 to 128, never more than
	// TapCapacity.
	uint32 Compute1DGaussianFilterKernel(float Radius, FVector2f* const OffsetAndWeight, uint32 TapCapacity);
	float NormalDistributionUnscaled(float X, float Scale);

	FBloomDownsampleArrayResource* BloomArrayResource;
	// Width of face 0 in texels, measured by the latest bloom run.
	int32 FaceSize;
};
