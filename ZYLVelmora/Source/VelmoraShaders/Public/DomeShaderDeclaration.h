#pragma once

#include "CoreMinimal.h"
#include "GlobalShader.h"
#include "RHICommandList.h"

class UTextureRenderTarget2D;

// Six cube faces into a fisheye dome master.
class VELMORASHADERS_API FDomeOutputShaderPS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FDomeOutputShaderPS);

public:
	FDomeOutputShaderPS();
	explicit FDomeOutputShaderPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer);

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters) { return true; }

	// Faces in face order (Right, Left, Up, Down, Front, Back); entries past the sixth are ignored.
	void SetCubeFaces(FRHICommandListImmediate& RHICmdList, TArray<TRefCountPtr<FRHITexture>> Faces);
	void SetInvertAlpha(FRHICommandListImmediate& RHICmdList, bool bInvertAlpha);
	// Degrees; written as a fraction of a full turn, every multiple of 360 (0 too) a full turn.
	void SetAngle(FRHICommandListImmediate& RHICmdList, int32 Angle);
	void SetRotationMatrix(FRHICommandListImmediate& RHICmdList, FRotator DomeRotation);

	LAYOUT_FIELD(FShaderResourceParameter, RightFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, LeftFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, UpFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, DownFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, FrontFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BackFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BilinearTextureSamplerParameter);
	LAYOUT_FIELD(FShaderParameter, InvertAlphaParameter);
	LAYOUT_FIELD(FShaderParameter, AngleParameter);
	LAYOUT_FIELD(FShaderParameter, RotMatrixParameter);

protected:
	static bool ShouldCache(EShaderPlatform Platform);
};

class VELMORASHADERS_API DomeOutputShader
{
public:
	// Rendering thread only. CubeFaces needs at least six entries, in face order; Angle in degrees.
	static void WriteDomeMaster_RHI(FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> CubeFaces, UTextureRenderTarget2D* OutputRenderTarget, int32 Angle,
		FRotator DomeRotation, bool bInvertAlpha);
};
