/*
 * Draws six cube-face render targets into one output image with the CubeMapOutputPS shader. The
 * class forwards its work to the CubeFaceOutput templates, and WriteCubeMap_RHI runs their shared
 * frame, which calls back into SetCubeFaces.
 */
#include "CubeMapOutputDeclaration.h"

#include "CubeFaceOutput.h"

static const TCHAR* CubeMapOutputShaderSourcePath = TEXT("/Plugin/ZYLVelmora/Private/ZYL360Shader.usf");

IMPLEMENT_SHADER_TYPE(, FCubeMapOutputPS, CubeMapOutputShaderSourcePath, TEXT("CubeMapOutputPS"), SF_Pixel)

FCubeMapOutputPS::FCubeMapOutputPS()
	: RightFaceParameter(), LeftFaceParameter(), UpFaceParameter(), DownFaceParameter(), FrontFaceParameter(), BackFaceParameter(), BilinearTextureSamplerParameter(),
	  InvertAlphaParameter()
{
}

FCubeMapOutputPS::FCubeMapOutputPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer)
	: FGlobalShader(Initializer), RightFaceParameter(), LeftFaceParameter(), UpFaceParameter(), DownFaceParameter(), FrontFaceParameter(), BackFaceParameter(),
	  BilinearTextureSamplerParameter(), InvertAlphaParameter()
{
	// The template reaches the parameters by member name, so renaming one here breaks the build.
	CubeFaceOutput::BindParameters(*this, Initializer.ParameterMap);
}

void FCubeMapOutputPS::SetCubeFaces(FRHICommandListImmediate& RHICmdList, TArray<TRefCountPtr<FRHITexture>> Faces)
{
	CubeFaceOutput::SetCubeFaces(RHICmdList, *this, Faces);
}

// The shared frame calls the free function directly, so a change made here would not reach
// WriteCubeMap_RHI.
void FCubeMapOutputPS::SetInvertAlpha(FRHICommandListImmediate& RHICmdList, bool bInvertAlpha)
{
	CubeFaceOutput::SetInvertAlpha(RHICmdList, *this, bInvertAlpha);
}

bool FCubeMapOutputPS::ShouldCache(EShaderPlatform Platform)
{
	return CubeFaceOutput::ShouldCacheForPlatform(Platform);
}

void CubeMapOutputShader::WriteCubeMap_RHI(FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> CubeFaces, UTextureRenderTarget2D* OutputRenderTarget, bool bInvertAlpha)
{
	// The lambda is empty because this shader has no values beyond the shared eight.
	CubeFaceOutput::DrawToRenderTarget<FCubeMapOutputPS>(RHICmdList, CubeFaces, OutputRenderTarget, bInvertAlpha, TEXT("CubeMapDraw"), [](const TShaderMapRef<FCubeMapOutputPS>&) {});
}
