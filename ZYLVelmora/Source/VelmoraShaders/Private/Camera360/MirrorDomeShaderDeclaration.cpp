/*
 * Draws six cube faces into one projector image by filling the constants of a single pixel shader.
 * WriteMirrorDome_RHI hands the faces, target and alpha flag to
 * CubeFaceOutput::DrawToRenderTarget, along with a lambda that sets the values only this
 * projection needs. The setters hold no state of their own: they write to the pixel shader
 * currently bound on the command list, so they must run after this shader's pipeline state is set
 * and before the draw.
 */
#include "MirrorDomeShaderDeclaration.h"

#include "CubeFaceOutput.h"

#include <cmath>

// The path is virtual and resolves through the directory mapping that
// FVelmoraShadersModule::StartupModule adds.
IMPLEMENT_SHADER_TYPE(, FMirrorDomeShaderPS, TEXT("/Plugin/ZYLVelmora/Private/ZYL360Shader.usf"), TEXT("MirrorDomeOutputPS"), SF_Pixel)

FMirrorDomeShaderPS::FMirrorDomeShaderPS()
	: RightFaceParameter(), LeftFaceParameter(), UpFaceParameter(), DownFaceParameter(), FrontFaceParameter(), BackFaceParameter(), BilinearTextureSamplerParameter(),
	  InvertAlphaParameter(), FocalLengthParameter(), RayOriginParameter(), PixelAspectParameter(), RayForwardParameter(), RayRightParameter(), RayUpParameter(),
	  DomeRotationParameter()
{
}

FMirrorDomeShaderPS::FMirrorDomeShaderPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer)
	: FGlobalShader(Initializer), RightFaceParameter(), LeftFaceParameter(), UpFaceParameter(), DownFaceParameter(), FrontFaceParameter(), BackFaceParameter(),
	  BilinearTextureSamplerParameter(), InvertAlphaParameter(), FocalLengthParameter(), RayOriginParameter(), PixelAspectParameter(), RayForwardParameter(),
	  RayRightParameter(), RayUpParameter(), DomeRotationParameter()
{
	// The helper takes the whole shader; the bindings below are for the parameters specific to the
	// mirror projection.
	CubeFaceOutput::BindParameters(*this, Initializer.ParameterMap);
	// SPF_Optional lets a name be absent from the compiled shader: the handle then stays unbound
	// and SetShaderValue writes nothing for it.
	FocalLengthParameter.Bind(Initializer.ParameterMap, TEXT("MD_FocalLength"), SPF_Optional);
	// The shader side calls this value MD_RayOffset, so renaming either end means changing this
	// string too.
	RayOriginParameter.Bind(Initializer.ParameterMap, TEXT("MD_RayOffset"), SPF_Optional);
	RayForwardParameter.Bind(Initializer.ParameterMap, TEXT("MD_RayForward"), SPF_Optional);
	RayRightParameter.Bind(Initializer.ParameterMap, TEXT("MD_RayRight"), SPF_Optional);
	RayUpParameter.Bind(Initializer.ParameterMap, TEXT("MD_RayUp"), SPF_Optional);
	DomeRotationParameter.Bind(Initializer.ParameterMap, TEXT("DomeRotMat"), SPF_Optional);
	PixelAspectParameter.Bind(Initializer.ParameterMap, TEXT("MD_PixelAspectRatio"), SPF_Optional);
}

void FMirrorDomeShaderPS::SetCubeFaces(FRHICommandListImmediate& RHICmdList, TArray<TRefCountPtr<FRHITexture>> Faces)
{
	CubeFaceOutput::SetCubeFaces(RHICmdList, *this, Faces);
}

void FMirrorDomeShaderPS::SetInvertAlpha(FRHICommandListImmediate& RHICmdList, bool bInvertAlpha)
{
	CubeFaceOutput::SetInvertAlpha(RHICmdList, *this, bInvertAlpha);
}

void FMirrorDomeShaderPS::SetFocalLength(FRHICommandListImmediate& RHICmdList, int32 FocalLength)
{
	// 1 - cos(180 - F/2) with the angle rounded to float first: at 180 this gives exactly 1.0,
	// where 1 + cos(90 degrees) in float would not.
	double Radians = double(FocalLength);
	// FocalLength 90 gives 135 degrees, whose cosine is about -0.7071, so the shader receives
	// about 1.7071. The ends are 0, which gives 2, and 360, which gives 0.
	Radians = 180.0 - Radians / 2.0;
	Radians = Radians * 0.017453292519943295;
	const float Term = 1.0f - cosf(float(Radians));
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), FocalLengthParameter, Term);
}

void FMirrorDomeShaderPS::SetProjector(FRHICommandListImmediate& RHICmdList, FVector ProjectorLocation, FRotator ProjectorRotation)
{
	// Narrowed from double to float, so a location far from the origin loses fine precision here.
	const FVector3f Origin(ProjectorLocation);
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), RayOriginParameter, Origin);
	// The three axes are rotated in double and narrowed afterwards. Each is a rotated unit vector,
	// so the shader gets perpendicular directions of length 1, with no scale in them.
	const FVector3f Forward(ProjectorRotation.RotateVector(FVector(1.0, 0.0, 0.0)));
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), RayForwardParameter, Forward);
	const FVector3f Right(ProjectorRotation.RotateVector(FVector(0.0, 1.0, 0.0)));
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), RayRightParameter, Right);
	const FVector3f Up(ProjectorRotation.RotateVector(FVector(0.0, 0.0, 1.0)));
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), RayUpParameter, Up);
}

void FMirrorDomeShaderPS::SetDomeRotation(FRHICommandListImmediate& RHICmdList, FRotator DomeRotation)
{
	CubeFaceOutput::SetRotationMatrix(RHICmdList, DomeRotationParameter, DomeRotation);
}

void FMirrorDomeShaderPS::SetPixelAspectRatio(FRHICommandListImmediate& RHICmdList, float PixelAspectRatio)
{
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), PixelAspectParameter, PixelAspectRatio);
}

bool FMirrorDomeShaderPS::ShouldCache(EShaderPlatform Platform)
{
	return CubeFaceOutput::ShouldCacheForPlatform(Platform);
}

void MirrorDomeOutputShader::WriteMirrorDome_RHI(FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> CubeFaces, UTextureRenderTarget2D* OutputRenderTarget,
	int32 FocalLength, FRotator ProjectorRotation, FVector ProjectorLocation, FRotator DomeRotation, float PixelAspectRatio, bool bInvertAlpha)
{
	// The lambda captures by reference, including this function's parameters, so it may only be
	// called before DrawToRenderTarget returns.
	CubeFaceOutput::DrawToRenderTarget<FMirrorDomeShaderPS>(RHICmdList, CubeFaces, OutputRenderTarget, bInvertAlpha, TEXT("MirrorDomeDraw"),
		[&](const TShaderMapRef<FMirrorDomeShaderPS>& PixelShader)
		{
			PixelShader->SetFocalLength(RHICmdList, FocalLength);
			// The setter takes the position first.
			PixelShader->SetProjector(RHICmdList, ProjectorLocation, ProjectorRotation);
			PixelShader->SetDomeRotation(RHICmdList, DomeRotation);
			PixelShader->SetPixelAspectRatio(RHICmdList, PixelAspectRatio);
		});
}
