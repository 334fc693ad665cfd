#pragma once

// The engine's media shaders: conversions between RGB and packed 8-bit UYVY, with the standard
// colour transforms. A UYVY texel holds one pixel pair; in a B8G8R8A8 texture B = U, G = Y0,
// R = V, A = Y1, which is the byte order U, Y0, V, Y1 of a UYVY frame.

#include "GlobalShader.h"
#include "RenderGraphBuilder.h"
#include "ShaderParameterStruct.h"

namespace MediaShaders
{
// RGB to Y'CbCr, ITU-R BT.709, studio range (Y' 16..235, Cb and Cr 16..240 of 255); rows Y, U, V.
extern RENDERCORE_API const FMatrix RgbToYuvRec709Scaled;
// The inverses for studio-range input, BT.709 and BT.601; rows R, G, B, applied to YUV minus the offset.
extern RENDERCORE_API const FMatrix YuvToRgbRec709Scaled;
extern RENDERCORE_API const FMatrix YuvToRgbRec601Scaled;
// Black level and zero chroma of 8-bit studio range: 16/255, 128/255, 128/255.
extern RENDERCORE_API const FVector YUVOffset8bits;
}

struct FMediaElementVertex
{
	FVector4f Position;
	FVector2f TextureCoordinate;
};

// Four vertices of a triangle strip covering the whole target (top left, top right, bottom left,
// bottom right, clip y = -1 on the top row) with the given texture coordinates.
RENDERCORE_API FBufferRHIRef CreateTempMediaVertexBuffer(float ULeft = 0.0f, float URight = 1.0f, float VTop = 0.0f, float VBottom = 1.0f);

class RENDERCORE_API FMediaShadersVS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FMediaShadersVS);

public:
	FMediaShadersVS() = default;
	explicit FMediaShadersVS(const ShaderMetaType::CompiledShaderInitializerType& Initializer) : FGlobalShader(Initializer) {}

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters)
	{
		return GetMaxSupportedFeatureLevel(Parameters.Platform) >= ERHIFeatureLevel::ES3_1;
	}
};

// Expands a half-width UYVY texture to RGB over the whole target, on the bound pixel shader.
class RENDERCORE_API FUYVYConvertPS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FUYVYConvertPS);

public:
	FUYVYConvertPS() = default;
	explicit FUYVYConvertPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer);

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters)
	{
		return GetMaxSupportedFeatureLevel(Parameters.Platform) >= ERHIFeatureLevel::ES3_1;
	}

	// With SrgbToLinear the decoded colour is taken as sRGB-encoded and written linear.
	void SetParameters(FRHICommandList& RHICmdList, TRefCountPtr<FRHITexture> UYVYTexture, const FMatrix& ColorTransform, const FVector& YUVOffset, bool SrgbToLinear);

	LAYOUT_FIELD(FShaderResourceParameter, UYVYTextureParameter);
	LAYOUT_FIELD(FShaderParameter, ColorTransformParameter);
	LAYOUT_FIELD(FShaderParameter, YUVOffsetParameter);
	LAYOUT_FIELD(FShaderParameter, SrgbToLinearParameter);
};

// Packs RGB into a UYVY target half as wide: one texel per pixel pair, the pair's chroma averaged.
class RENDERCORE_API FRGB8toUYVY8ConvertPS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FRGB8toUYVY8ConvertPS);
	SHADER_USE_PARAMETER_STRUCT(FRGB8toUYVY8ConvertPS, FGlobalShader);

public:
	BEGIN_SHADER_PARAMETER_STRUCT(FParameters, RENDERCORE_API)
		SHADER_PARAMETER(FMatrix44f, ColorTransform)
		SHADER_PARAMETER(FVector3f, YUVOffset)
		SHADER_PARAMETER(uint32, DoLinearToSrgb)
		SHADER_PARAMETER_RDG_TEXTURE(Texture2D, InputTexture)
		SHADER_PARAMETER_SAMPLER(SamplerState, InputSampler)
		RENDER_TARGET_BINDING_SLOTS()
	END_SHADER_PARAMETER_STRUCT()

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters)
	{
		return GetMaxSupportedFeatureLevel(Parameters.Platform) >= ERHIFeatureLevel::ES3_1;
	}

	// With bDoLinearToSrgb the input is taken as linear and sRGB-encoded before the transform.
	FParameters* AllocateAndSetParameters(FRDGBuilder& GraphBuilder, FRDGTextureRef RGBTexture, const FMatrix& ColorTransform, const FVector& YUVOffset, bool bDoLinearToSrgb,
		FRDGTextureRef OutputTexture);
};
