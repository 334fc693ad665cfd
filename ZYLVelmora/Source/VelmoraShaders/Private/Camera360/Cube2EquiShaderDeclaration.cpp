/*
 * Connects the C++ side to the CubeToEquiPS pixel shader: six faces, one shared sampler and a
 * flag. The constructor looks up the slots by name; for each draw the setters write values into
 * them, and UnbindBuffers clears the face views afterwards. These three methods ask the command
 * list for its bound pixel shader, so the pipeline state must be set before them.
 */
#include "Cube2EquiShaderDeclaration.h"

#include "RHIStaticStates.h"

// A virtual shader path, resolved through the engine's directory mappings rather than on disk.
static const TCHAR* Cube2EquiShaderSourcePath = TEXT("/Plugin/ZYLVelmora/Private/ZYL360Shader.usf");

IMPLEMENT_SHADER_TYPE(, FCube2EquiShaderDeclaration, Cube2EquiShaderSourcePath, TEXT("CubeToEquiPS"), SF_Pixel)

FCube2EquiShaderDeclaration::FCube2EquiShaderDeclaration()
	: UpParameter(), DownParameter(), FrontParameter(), BackParameter(), LeftParameter(), RightParameter(), TextureSamplerParameter(), InvertAlphaParameter()
{
}

FCube2EquiShaderDeclaration::FCube2EquiShaderDeclaration(const ShaderMetaType::CompiledShaderInitializerType& Initializer)
	: FGlobalShader(Initializer), UpParameter(), DownParameter(), FrontParameter(), BackParameter(), LeftParameter(), RightParameter(), TextureSamplerParameter(), InvertAlphaParameter()
{
	// The names must match the shader source. With SPF_Optional a name that is not found leaves
	// the slot unbound instead of raising an error, which is why the writers test IsBound.
	UpParameter.Bind(Initializer.ParameterMap, TEXT("UpFace"), SPF_Optional);
	DownParameter.Bind(Initializer.ParameterMap, TEXT("DownFace"), SPF_Optional);
	FrontParameter.Bind(Initializer.ParameterMap, TEXT("FrontFace"), SPF_Optional);
	BackParameter.Bind(Initializer.ParameterMap, TEXT("BackFace"), SPF_Optional);
	LeftParameter.Bind(Initializer.ParameterMap, TEXT("LeftFace"), SPF_Optional);
	RightParameter.Bind(Initializer.ParameterMap, TEXT("RightFace"), SPF_Optional);
	TextureSamplerParameter.Bind(Initializer.ParameterMap, TEXT("BilinearTextureSampler"), SPF_Optional);
	InvertAlphaParameter.Bind(Initializer.ParameterMap, TEXT("InvertAlpha"), SPF_Optional);
}

void FCube2EquiShaderDeclaration::SetTextureParameters(FRHICommandList& RHICmdList, TArray<TRefCountPtr<FRHIShaderResourceView>> TextureParametersSRV, TArray<TRefCountPtr<FRHITexture>> InTextures)
{
	check(TextureParametersSRV.Num() == 6);
	check(InTextures.Num() == 6);

	FRHISamplerState* SamplerStateLinear = TStaticSamplerState<SF_Bilinear, AM_Clamp, AM_Clamp, AM_Clamp>::GetRHI();
	// Face order: Right, Left, Up, Down, Front, Back.
	const FShaderResourceParameter* FaceParameters[6] = {&RightParameter, &LeftParameter, &UpParameter, &DownParameter, &FrontParameter, &BackParameter};
	// The table decides where index i goes, not the binding order above: entry 2 reaches the Up
	// face, although UpFace is bound first.
	for (int32 i = 0; i < 6; ++i)
	{
		const FShaderResourceParameter Param = *FaceParameters[i];
		if (Param.IsBound())
		{
			RHICmdList.SetShaderResourceViewParameter(RHICmdList.GetBoundPixelShader(), Param.GetBaseIndex(), TextureParametersSRV[i]);
		}
		if (TextureSamplerParameter.IsBound())
		{
			// Writes to the same slot as the view above, so it has to come second for the texture
			// to be the final input.
			SetTextureParameter(RHICmdList, RHICmdList.GetBoundPixelShader(), Param, TextureSamplerParameter, SamplerStateLinear, InTextures[i]);
		}
	}
}

void FCube2EquiShaderDeclaration::SetInvertAlpha(FRHICommandList& RHICmdList, bool bInvertAlpha)
{
	// Sent as a 4-byte int, the size of a shader scalar; a C++ bool is usually one byte.
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), InvertAlphaParameter, bInvertAlpha ? 1 : 0);
}

void FCube2EquiShaderDeclaration::UnbindBuffers(FRHICommandList& RHICmdList)
{
	// Order does not matter here, since each slot receives null.
	const FShaderResourceParameter* Parameters[6] = {&UpParameter, &DownParameter, &FrontParameter, &BackParameter, &RightParameter, &LeftParameter};
	for (const FShaderResourceParameter* Parameter : Parameters)
	{
		if (Parameter->IsBound())
		{
			RHICmdList.SetShaderResourceViewParameter(RHICmdList.GetBoundPixelShader(), Parameter->GetBaseIndex(), nullptr);
		}
	}
}
