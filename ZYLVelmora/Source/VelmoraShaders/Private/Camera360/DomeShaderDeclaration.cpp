/*
 * Draws six cube-face render targets into a dome master image, adding an angle and a rotation to
 * the parameters shared through CubeFaceOutput. WriteDomeMaster_RHI runs the shared frame and
 * supplies these two values through a callback.
 */
#include "DomeShaderDeclaration.h"

#include "CubeFaceOutput.h"

IMPLEMENT_SHADER_TYPE(, FDomeOutputShaderPS, TEXT("/Plugin/ZYLVelmora/Private/ZYL360Shader.usf"), TEXT("DomeMasterOutputPS"), SF_Pixel)

FDomeOutputShaderPS::FDomeOutputShaderPS()
	: RightFaceParameter(), LeftFaceParameter(), UpFaceParameter(), DownFaceParameter(), FrontFaceParameter(), BackFaceParameter(), BilinearTextureSamplerParameter(),
	  InvertAlphaParameter(), AngleParameter(), RotMatrixParameter()
{
}

FDomeOutputShaderPS::FDomeOutputShaderPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer)
	: FGlobalShader(Initializer), RightFaceParameter(), LeftFaceParameter(), UpFaceParameter(), DownFaceParameter(), FrontFaceParameter(), BackFaceParameter(),
	  BilinearTextureSamplerParameter(), InvertAlphaParameter(), AngleParameter(), RotMatrixParameter()
{
	CubeFaceOutput::BindParameters(*this, Initializer.ParameterMap);
	AngleParameter.Bind(Initializer.ParameterMap, TEXT("Angle"), SPF_Optional);
	RotMatrixParameter.Bind(Initializer.ParameterMap, TEXT("DomeRotMat"), SPF_Optional);
}

void FDomeOutputShaderPS::SetCubeFaces(FRHICommandListImmediate& RHICmdList, TArray<TRefCountPtr<FRHITexture>> Faces)
{
	CubeFaceOutput::SetCubeFaces(RHICmdList, *this, Faces);
}

void FDomeOutputShaderPS::SetInvertAlpha(FRHICommandListImmediate& RHICmdList, bool bInvertAlpha)
{
	CubeFaceOutput::SetInvertAlpha(RHICmdList, *this, bInvertAlpha);
}

void FDomeOutputShaderPS::SetAngle(FRHICommandListImmediate& RHICmdList, int32 Angle)
{
	// The remainder keeps the sign of Angle, so negative angles stay negative.
	int32 Degrees = Angle % 360;
	// A multiple of 360, zero included, counts as a full turn, so the shader never receives 0.
	// Examples: 0 and 720 give 1.0, 540 leaves 180 and gives 0.5, -90 gives -0.25.
	if (Degrees == 0)
	{
		Degrees = 360;
	}
	const float Turns = float(double(Degrees) / 360.0);
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), AngleParameter, Turns);
}

void FDomeOutputShaderPS::SetRotationMatrix(FRHICommandListImmediate& RHICmdList, FRotator DomeRotation)
{
	// A zero rotator yields the identity matrix.
	CubeFaceOutput::SetRotationMatrix(RHICmdList, RotMatrixParameter, DomeRotation);
}

bool FDomeOutputShaderPS::ShouldCache(EShaderPlatform Platform)
{
	return CubeFaceOutput::ShouldCacheForPlatform(Platform);
}

void DomeOutputShader::WriteDomeMaster_RHI(FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> CubeFaces, UTextureRenderTarget2D* OutputRenderTarget, int32 Angle,
	FRotator DomeRotation, bool bInvertAlpha)
{
	// The frame invokes the lambda after setting the pipeline state, which both setters need
	// because they write to the bound pixel shader. Capturing by reference works since the lambda
	// runs before the frame returns.
	CubeFaceOutput::DrawToRenderTarget<FDomeOutputShaderPS>(RHICmdList, CubeFaces, OutputRenderTarget, bInvertAlpha, TEXT("CubeMapDraw"),
		[&](const TShaderMapRef<FDomeOutputShaderPS>& PixelShader)
		{
			PixelShader->SetAngle(RHICmdList, Angle);
			PixelShader->SetRotationMatrix(RHICmdList, DomeRotation);
		});
}
