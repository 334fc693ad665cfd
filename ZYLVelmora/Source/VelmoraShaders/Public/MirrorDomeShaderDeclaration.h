#pragma once

#include "CoreMinimal.h"
#include "GlobalShader.h"
#include "RHICommandList.h"

class UTextureRenderTarget2D;

// Six cube faces into the image of a projector aimed at a spherical mirror.
class VELMORASHADERS_API FMirrorDomeShaderPS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FMirrorDomeShaderPS);

public:
	FMirrorDomeShaderPS();
	explicit FMirrorDomeShaderPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer);

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters) { return true; }

	// Faces in face order (Right, Left, Up, Down, Front, Back); entries past the sixth are ignored.
	void SetCubeFaces(FRHICommandListImmediate& RHICmdList, TArray<TRefCountPtr<FRHITexture>> Faces);
	void SetInvertAlpha(FRHICommandListImmediate& RHICmdList, bool bInvertAlpha);
	// Degrees; written as 1 + cos(FocalLength / 2), from 0 to 2.
	void SetFocalLength(FRHICommandListImmediate& RHICmdList, int32 FocalLength);
	// The position as given, and the projector's rotated X, Y and Z axes.
	void SetProjector(FRHICommandListImmediate& RHICmdList, FVector ProjectorLocation, FRotator ProjectorRotation);
	void SetDomeRotation(FRHICommandListImmediate& RHICmdList, FRotator DomeRotation);
	void SetPixelAspectRatio(FRHICommandListImmediate& RHICmdList, float PixelAspectRatio);

	LAYOUT_FIELD(FShaderResourceParameter, RightFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, LeftFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, UpFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, DownFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, FrontFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BackFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BilinearTextureSamplerParameter);
	LAYOUT_FIELD(FShaderParameter, InvertAlphaParameter);
	LAYOUT_FIELD(FShaderParameter, FocalLengthParameter);
	LAYOUT_FIELD(FShaderParameter, RayOriginParameter);
	LAYOUT_FIELD(FShaderParameter, PixelAspectParameter);
	LAYOUT_FIELD(FShaderParameter, RayForwardParameter);
	LAYOUT_FIELD(FShaderParameter, RayRightParameter);
	LAYOUT_FIELD(FShaderParameter, RayUpParameter);
	LAYOUT_FIELD(FShaderParameter, DomeRotationParameter);

protected:
	static bool ShouldCache(EShaderPlatform Platform);
};

class VELMORASHADERS_API MirrorDomeOutputShader
{
public:
	// Rendering thread only. CubeFaces needs at least six entries, in face order.
	static void WriteMirrorDome_RHI(FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> CubeFaces, UTextureRenderTarget2D* OutputRenderTarget, int32 FocalLength,
		FRotator ProjectorRotation, FVector ProjectorLocation, FRotator DomeRotation, float PixelAspectRatio, bool bInvertAlpha);
};
