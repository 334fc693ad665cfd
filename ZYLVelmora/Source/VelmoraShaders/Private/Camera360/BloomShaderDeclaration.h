/*
 * Pixel shaders for a bloom chain over a 360-degree image stored as six cube faces. The threshold
 * shader turns the faces into one 2:1 image, the down-sample shader shrinks it level by level, the
 * blur smooths each level in two draws, and the composite returns the result to the faces. Because
 * the additive blur reads the finished result of the coarser level, blurring has to run from the
 * smallest level upwards. Blur and composite inherit the image and sampler slots of the
 * down-sample class, so a change to those two fields reaches them too.
 */
#pragma once

#include "CoreMinimal.h"
#include "GlobalShader.h"
#include "ShaderParameterUtils.h"

// Halves one 2:1 bloom level into the next; also the base of the blur and composite shaders,
// which read their bloom image through the same two parameters.
class FQuorvaneDownSamplePS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FQuorvaneDownSamplePS);

public:
	// The engine creates a shader through the default constructor when it loads a stored one; the
	// initializer overload serves a freshly compiled shader, whose parameter map it carries.
	FQuorvaneDownSamplePS();
	explicit FQuorvaneDownSamplePS(const ShaderMetaType::CompiledShaderInitializerType& Initializer);

	// No feature-level filter: the shader is compiled for each platform that global shaders are
	// built for.
	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters) { return true; }
	static void ModifyCompilationEnvironment(const FGlobalShaderPermutationParameters& Parameters, FShaderCompilerEnvironment& OutEnvironment) {}

	void SetEquiTexture(FRHICommandListImmediate& RHICmdList, TRefCountPtr<FRHITexture> EquiTexture);

	// Holds a binding slot, not a texture, so one shader object can serve each level in turn.
	// LAYOUT_FIELD makes the slot part of the stored shader; a plain member would not be saved
	// with it.
	LAYOUT_FIELD(FShaderResourceParameter, EquiTextureParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BilinearTextureSamplerParameter);
};

// One direction of the separable Gaussian. The true instance also adds the coarser level's
// finished result in its vertical draw.
template <bool bNeedsAdditive>
class FBaseBlurPS : public FQuorvaneDownSamplePS
{
	DECLARE_GLOBAL_SHADER(FBaseBlurPS);

public:
	FBaseBlurPS();
	explicit FBaseBlurPS(const typename FGlobalShaderType::CompiledShaderInitializerType& Initializer);

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters) { return true; }
	static void ModifyCompilationEnvironment(const FGlobalShaderPermutationParameters& Parameters, FShaderCompilerEnvironment& OutEnvironment)
	{
		// Both instances get the define, as 1 or 0, so shader code has to test its value with #if;
		// #ifdef would be true for the false instance as well.
		OutEnvironment.SetDefine(TEXT("NEEDS_ADDITIVE"), bNeedsAdditive);
	}

	// OffsetAndWeight: NumSamples taps (offset along the blur axis, weight), at most 128.
	void SetBaseBlurParameters(FRHICommandListImmediate& RHICmdList, TRefCountPtr<FRHITexture> EquiTexture, TRefCountPtr<FRHITexture> VerticalOnlyEquiTexture,
		bool bHorizontal, FLinearColor Tint, float OffsetScale, const FVector2f* OffsetAndWeight, uint32 NumSamples);

	// Declared in both instances, since the member does not depend on bNeedsAdditive.
	LAYOUT_FIELD(FShaderResourceParameter, VerticalOnlyEquiTextureParameter);
	// The direction is a run-time value, so the horizontal and the vertical draw share one
	// compiled shader.
	LAYOUT_FIELD(FShaderParameter, BlurDirectionParameter);
	// Taps arrive as pairs but weights and offsets are separate parameters, so entry i of both has
	// to describe the same tap.
	LAYOUT_FIELD(FShaderParameter, SampleWeights);
	LAYOUT_FIELD(FShaderParameter, SampleOffsets);
	// OffsetAndWeight is a bare pointer without a length; the caller's NumSamples must not exceed
	// the entries behind it.
	LAYOUT_FIELD(FShaderParameter, SampleCount);
};

// Cuts the six faces down to their bright parts, mapped into one 2:1 equirectangular image.
class FHighestBrightnessThresholdPS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FHighestBrightnessThresholdPS);

public:
	FHighestBrightnessThresholdPS();
	explicit FHighestBrightnessThresholdPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer);

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters) { return true; }
	static void ModifyCompilationEnvironment(const FGlobalShaderPermutationParameters& Parameters, FShaderCompilerEnvironment& OutEnvironment)
	{
		// The composite shader sets the same define. Changing it in one class alone would compile
		// the two against different settings.
		OutEnvironment.SetDefine(TEXT("HAS_USER_BLEED_PERCENT"), true);
	}

	void SetHighestBrightnessParameters(FRHICommandListImmediate& RHICmdList, TArray<TRefCountPtr<FRHITexture>> Faces, float BloomThreshold, float BleedPercent);

	LAYOUT_FIELD(FShaderResourceParameter, RightFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, LeftFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, UpFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, DownFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, FrontFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BackFaceParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BilinearTextureSamplerParameter);
	LAYOUT_FIELD(FShaderParameter, BloomThresholdParameter);
	LAYOUT_FIELD(FShaderParameter, BleedPercentParameter);
};

// Adds the blurred 2:1 bloom back onto the six faces, one colour output per face.
class FCompositeAndAdditiveBlendPS : public FQuorvaneDownSamplePS
{
	DECLARE_GLOBAL_SHADER(FCompositeAndAdditiveBlendPS);

public:
	FCompositeAndAdditiveBlendPS();
	explicit FCompositeAndAdditiveBlendPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer);

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters) { return true; }
	static void ModifyCompilationEnvironment(const FGlobalShaderPermutationParameters& Parameters, FShaderCompilerEnvironment& OutEnvironment)
	{
		OutEnvironment.SetDefine(TEXT("HAS_USER_BLEED_PERCENT"), true);
	}

	void SetCompositeParameters(FRHICommandListImmediate& RHICmdList, TRefCountPtr<FRHITexture> EquiTexture, TArray<TRefCountPtr<FRHITexture>> Faces, float BloomIntensity, float BleedPercent);

	LAYOUT_FIELD(FShaderResourceParameter, RightOriginalParameter);
	LAYOUT_FIELD(FShaderResourceParameter, LeftOriginalParameter);
	LAYOUT_FIELD(FShaderResourceParameter, UpOriginalParameter);
	LAYOUT_FIELD(FShaderResourceParameter, DownOriginalParameter);
	LAYOUT_FIELD(FShaderResourceParameter, FrontOriginalParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BackOriginalParameter);
	LAYOUT_FIELD(FShaderParameter, BloomIntensityParameter);
	LAYOUT_FIELD(FShaderParameter, BleedPercentParameter);
};
