/*
 * Supplies the colour matrices, quad vertices and shader parameters for converting between UYVY
 * and RGB images. The two pixel shaders are fed differently. FUYVYConvertPS binds its parameters
 * by name when constructed and writes them straight to a command list, while FRGB8toUYVY8ConvertPS
 * fills a parameter struct for a render graph pass.
 */
#include "MediaShaders.h"

#include "RHIStaticStates.h"
#include "ShaderParameterUtils.h"

namespace MediaShaders
{
// Y' = Kr R + (1 - Kr - Kb) G + Kb B with Kr 0.2126, Kb 0.0722, scaled by 219/255; Cb and Cr the
// scaled colour differences, scaled by 224/255.
const FMatrix RgbToYuvRec709Scaled(
	FPlane(0.182586f, 0.614231f, 0.062007f, 0.0f),
	FPlane(-0.100644f, -0.338572f, 0.439216f, 0.0f),
	FPlane(0.439216f, -0.398942f, -0.040274f, 0.0f),
	FPlane(0.0f, 0.0f, 0.0f, 0.0f));

// The rows give R, G and B from Y', Cb and Cr once YUVOffset8bits has been subtracted. The first
// column is 255/219: white at Y' 235 becomes (235 - 16) / 255 * 1.164384 = 1.0.
const FMatrix YuvToRgbRec709Scaled(
	FPlane(1.164384f, 0.000000f, 1.792741f, 0.0f),
	FPlane(1.164384f, -0.213249f, -0.532909f, 0.0f),
	FPlane(1.164384f, 2.112402f, 0.000000f, 0.0f),
	FPlane(0.0f, 0.0f, 0.0f, 0.0f));

// Same layout with the Rec. 601 weights Kr 0.299 and Kb 0.114; for example 2 * (1 - 0.299) *
// 255/224 = 1.596027.
const FMatrix YuvToRgbRec601Scaled(
	FPlane(1.164383f, 0.000000f, 1.596027f, 0.0f),
	FPlane(1.164383f, -0.391762f, -0.812968f, 0.0f),
	FPlane(1.164383f, 2.017232f, 0.000000f, 0.0f),
	FPlane(0.0f, 0.0f, 0.0f, 0.0f));

// In 8-bit video range black luma sits at 16 and neutral chroma at 128.
const FVector YUVOffset8bits(16.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f);
}

FBufferRHIRef CreateTempMediaVertexBuffer(float ULeft, float URight, float VTop, float VBottom)
{
	FRHIResourceCreateInfo CreateInfo(TEXT("TempMediaVertexBuffer"));
	FBufferRHIRef VertexBuffer = RHICreateVertexBuffer(sizeof(FMediaElementVertex) * 4, EBufferUsageFlags::Volatile, CreateInfo);
	FMediaElementVertex* Vertices = static_cast<FMediaElementVertex*>(RHILockBuffer(VertexBuffer, 0, sizeof(FMediaElementVertex) * 4, RLM_WriteOnly));
	// The order suits a four-vertex triangle strip covering clip space. VTop goes with y = -1 and
	// VBottom with y = 1, so exchanging them flips the image vertically.
	Vertices[0] = {FVector4f(-1.0f, -1.0f, 0.0f, 1.0f), FVector2f(ULeft, VTop)};
	Vertices[1] = {FVector4f(1.0f, -1.0f, 0.0f, 1.0f), FVector2f(URight, VTop)};
	Vertices[2] = {FVector4f(-1.0f, 1.0f, 0.0f, 1.0f), FVector2f(ULeft, VBottom)};
	Vertices[3] = {FVector4f(1.0f, 1.0f, 0.0f, 1.0f), FVector2f(URight, VBottom)};
	RHIUnlockBuffer(VertexBuffer);
	return VertexBuffer;
}

IMPLEMENT_GLOBAL_SHADER(FMediaShadersVS, "/Engine/Private/MediaShaders.usf", "MainVertexShader", SF_Vertex)
IMPLEMENT_GLOBAL_SHADER(FUYVYConvertPS, "/Engine/Private/MediaShaders.usf", "UYVYConvertPS", SF_Pixel)
IMPLEMENT_GLOBAL_SHADER(FRGB8toUYVY8ConvertPS, "/Engine/Private/MediaShaders.usf", "RGB8toUYVY8ConvertPS", SF_Pixel)

FUYVYConvertPS::FUYVYConvertPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer) : FGlobalShader(Initializer)
{
	// These names must match the parameters in the shader source, since binding looks them up by
	// text.
	UYVYTextureParameter.Bind(Initializer.ParameterMap, TEXT("UYVYTexture"), SPF_Mandatory);
	ColorTransformParameter.Bind(Initializer.ParameterMap, TEXT("ColorTransform"), SPF_Mandatory);
	YUVOffsetParameter.Bind(Initializer.ParameterMap, TEXT("YUVOffset"), SPF_Mandatory);
	SrgbToLinearParameter.Bind(Initializer.ParameterMap, TEXT("DoSrgbToLinear"), SPF_Mandatory);
}

void FUYVYConvertPS::SetParameters(FRHICommandList& RHICmdList, TRefCountPtr<FRHITexture> UYVYTexture, const FMatrix& ColorTransform, const FVector& YUVOffset, bool SrgbToLinear)
{
	// Values go to whichever pixel shader is bound now, so the pipeline state with this shader
	// must be set before the call.
	FRHIPixelShader* ShaderRHI = RHICmdList.GetBoundPixelShader();
	SetShaderValue(RHICmdList, ShaderRHI, ColorTransformParameter, FMatrix44f(ColorTransform));
	SetShaderValue(RHICmdList, ShaderRHI, YUVOffsetParameter, FVector3f(YUVOffset));
	// Sent as a 32-bit integer because a C++ bool is smaller than a shader constant.
	SetShaderValue(RHICmdList, ShaderRHI, SrgbToLinearParameter, uint32(SrgbToLinear ? 1 : 0));
	if (UYVYTextureParameter.IsBound())
	{
		RHICmdList.SetShaderTexture(ShaderRHI, UYVYTextureParameter.GetBaseIndex(), UYVYTexture);
	}
}

FRGB8toUYVY8ConvertPS::FParameters* FRGB8toUYVY8ConvertPS::AllocateAndSetParameters(FRDGBuilder& GraphBuilder, FRDGTextureRef RGBTexture, const FMatrix& ColorTransform,
	const FVector& YUVOffset, bool bDoLinearToSrgb, FRDGTextureRef OutputTexture)
{
	// The struct belongs to the graph builder and must not be used after the builder is gone.
	FParameters* Parameters = GraphBuilder.AllocParameters<FParameters>();
	Parameters->ColorTransform = FMatrix44f(ColorTransform);
	Parameters->YUVOffset = FVector3f(YUVOffset);
	Parameters->DoLinearToSrgb = bDoLinearToSrgb ? 1 : 0;
	Parameters->InputTexture = RGBTexture;
	Parameters->InputSampler = TStaticSamplerState<SF_Point, AM_Clamp, AM_Clamp, AM_Clamp>::GetRHI();
	// The old contents of the output are not loaded, so the draw has to cover every pixel that is
	// read later.
	Parameters->RenderTargets[0] = FRenderTargetBinding(OutputTexture, ERenderTargetLoadAction::ENoAction);
	return Parameters;
}
