#pragma once

#include "CoreMinimal.h"
#include "GlobalShader.h"
#include "RenderGraphBuilder.h"
#include "RHIStaticStates.h"
#include "ShaderParameterStruct.h"
#include "ZYLTextureFormats.h"

class UTextureRenderTarget2D;

// Encodes a linear input as sRGB.
class FLinearToSrgbPS : public FGlobalShader
{
public:
	DECLARE_GLOBAL_SHADER(FLinearToSrgbPS);
	SHADER_USE_PARAMETER_STRUCT(FLinearToSrgbPS, FGlobalShader);

	BEGIN_SHADER_PARAMETER_STRUCT(FParameters, )
		SHADER_PARAMETER_RDG_TEXTURE(Texture2D, InputTexture)
		SHADER_PARAMETER_SAMPLER(SamplerState, InputSampler)
		RENDER_TARGET_BINDING_SLOTS()
	END_SHADER_PARAMETER_STRUCT()

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters)
	{
		return GetMaxSupportedFeatureLevel(Parameters.Platform) >= ERHIFeatureLevel::ES3_1;
	}

	FParameters* AllocateAndSetParameters(FRDGBuilder& GraphBuilder, FRDGTexture* InputTexture, FRDGTexture* OutputTexture);
};

// Copies an input into a render target; the true instance decodes sRGB to linear on the way.
template <bool bConvertSrgbToLinear>
class FInputTextureConvertPS : public FGlobalShader
{
public:
	DECLARE_GLOBAL_SHADER(FInputTextureConvertPS);
	SHADER_USE_PARAMETER_STRUCT(FInputTextureConvertPS, FGlobalShader);

	BEGIN_SHADER_PARAMETER_STRUCT(FParameters, )
		SHADER_PARAMETER(uint32, DoubleSRGBConversion)
		SHADER_PARAMETER_RDG_TEXTURE(Texture2D, InputTexture)
		SHADER_PARAMETER_SAMPLER(SamplerState, InputSampler)
		RENDER_TARGET_BINDING_SLOTS()
	END_SHADER_PARAMETER_STRUCT()

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters)
	{
		return GetMaxSupportedFeatureLevel(Parameters.Platform) >= ERHIFeatureLevel::ES3_1;
	}

	static void ModifyCompilationEnvironment(const FGlobalShaderPermutationParameters& Parameters, FShaderCompilerEnvironment& OutEnvironment)
	{
		FGlobalShader::ModifyCompilationEnvironment(Parameters, OutEnvironment);
		OutEnvironment.SetDefine(TEXT("CONVERT_SRGB_TO_LINEAR"), bConvertSrgbToLinear);
	}

	// The output's earlier content is not loaded: the pass writes every pixel.
	FParameters* AllocateAndSetParameters(FRDGBuilder& GraphBuilder, FRDGTextureRef InputTexture, FRDGTextureRef OutputTexture, bool bDoubleSRGBConversion)
	{
		FParameters* Parameters = GraphBuilder.AllocParameters<FParameters>();
		Parameters->InputTexture = InputTexture;
		Parameters->DoubleSRGBConversion = bDoubleSRGBConversion ? 1 : 0;
		Parameters->InputSampler = TStaticSamplerState<SF_Point, AM_Clamp, AM_Clamp, AM_Clamp>::GetRHI();
		Parameters->RenderTargets[0] = FRenderTargetBinding(OutputTexture, ERenderTargetLoadAction::ENoAction, 0, -1);
		return Parameters;
	}
};

// Conversions for the plug-in's video senders and receivers, run on the rendering thread with the
// immediate command list, outside a render pass. Each builds and executes a render graph of its
// own and returns false, having recorded nothing, when an input is missing.
class VELMORASHADERS_API FZYLMediaUtils
{
public:
	FZYLMediaUtils& operator=(const FZYLMediaUtils& Other);
	FZYLMediaUtils& operator=(FZYLMediaUtils&& Other);

	// Draws the whole of InTexture over the render-target texture of OutRenderTarget. With
	// bSrgbToLinear the input is decoded from sRGB, twice with bDoubleSRGBConversion.
	static bool InputFormatConvert_RenderThread(FRHICommandListImmediate& RHICmdList, const TRefCountPtr<FRHITexture>& InTexture, UTextureRenderTarget2D* OutRenderTarget,
		bool bSrgbToLinear, bool bDoubleSRGBConversion);

	// Fills DestinationTexture with the linear image of SourceRenderTarget encoded as sRGB, or for
	// ZPL_UYVY packed as UYVY after sRGB encoding (DestinationTexture half as wide as the source).
	// The result is drawn into a pooled target of DestinationTexture's size and OutputPixelFormat
	// (PF_Unknown: the source's format) and copied over, so DestinationTexture must have that format.
	static bool ConvertFormatAndLinearToSrgb_RenderThread(FRHICommandListImmediate& RHICmdList, UTextureRenderTarget2D* SourceRenderTarget, TRefCountPtr<FRHITexture>& DestinationTexture,
		EZYLPixelLayoutFormat PixelLayout, EPixelFormat OutputPixelFormat);
};
