#pragma once

#include "CoreMinimal.h"
#include "GlobalShader.h"
#include "RHICommandList.h"

class UTextureRenderTarget2D;

// Six cube faces into one cube-map layout image.
class VELMORASHADERS_API FCubeMapOutputPS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FCubeMapOutputPS);

public:
	FCubeMapOutputPS();
	explicit FCubeMapOutputPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer);

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters) { return true; }

	// Faces in face order (Right, Left, Up, Down, Front, Back); entries past the sixth are ignored.
	void SetCubeFaces(FRHICommandListImmediate& RHICmdList, TArray<TRefCountPtr<FRHITexture>> Faces);
	void SetInvertAlpha(FRHICommandListImmediate& RHICmdList, bool bInvertAlpha);

	LAYOUT_FIELD(FShaderResourceParameter, RightFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, LeftFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, UpFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, DownFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, FrontFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BackFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BilinearTextureSamplerParameter);
	LAYOUT_FIELD(FShaderParameter, InvertAlphaParameter);

protected:
	static bool ShouldCache(EShaderPlatform Platform);
};

class VELMORASHADERS_API CubeMapOutputShader
{
public:
	// Rendering thread only. CubeFaces needs at least six entries, in face order.
	static void WriteCubeMap_RHI(FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> CubeFaces, UTextureRenderTarget2D* OutputRenderTarget, bool bInvertAlpha);
};
