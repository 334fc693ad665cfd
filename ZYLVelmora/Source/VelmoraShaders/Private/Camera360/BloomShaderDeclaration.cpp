/*
 * Adds bloom to six face render targets. ApplyBloom queues a render command; there a first pass
 * thresholds the faces into one 2:1 image, further passes shrink it level by level, blurs run from
 * the coarsest level back to level 0 while adding the coarser result, and a last pass composites
 * the sum with the faces and copies it back. Texture 0 of a level carries the image between passes
 * and FaceSize scales the blur radius, so the order of the passes matters. The shader classes bind
 * parameters by name, and their setters write to the currently bound pixel shader.
 */
#include "BloomShaderDeclaration.h"

#include "BloomDownsampleArrayResource.h"
#include "CommonRenderResources.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Modules/ModuleManager.h"
#include "PipelineStateCache.h"
#include "QuorvanePostProcess.h"
#include "RenderTargetPool.h"
#include "RendererInterface.h"
#include "RenderingThread.h"
#include "RHIStaticStates.h"
#include "ScreenRendering.h"
#include "TextureResource.h"

static const TCHAR* BloomShaderSourcePath = TEXT("/Plugin/ZYLVelmora/Private/ZYL360Shader.usf");

// Size of the local weight and offset arrays and the capacity given to the kernel. Offsets travel
// two to a vector, so it has to stay even. The kernel's radius limit of 127 goes with 128 taps.
static constexpr uint32 MaxBlurTaps = 128;
static constexpr int32 NumBloomLevels = 6;

// ---- Shader types ----

IMPLEMENT_SHADER_TYPE(, FQuorvaneDownSamplePS, BloomShaderSourcePath, TEXT("DownSamplePS"), SF_Pixel)
IMPLEMENT_SHADER_TYPE(template <>, FBaseBlurPS<true>, BloomShaderSourcePath, TEXT("BlurPS"), SF_Pixel)
IMPLEMENT_SHADER_TYPE(template <>, FBaseBlurPS<false>, BloomShaderSourcePath, TEXT("BlurPS"), SF_Pixel)
IMPLEMENT_SHADER_TYPE(, FHighestBrightnessThresholdPS, BloomShaderSourcePath, TEXT("HighestBrightnessThresholdPS"), SF_Pixel)
IMPLEMENT_SHADER_TYPE(, FCompositeAndAdditiveBlendPS, BloomShaderSourcePath, TEXT("AdditiveBlendPS"), SF_Pixel)

FQuorvaneDownSamplePS::FQuorvaneDownSamplePS() : EquiTextureParameter(), BilinearTextureSamplerParameter()
{
}

FQuorvaneDownSamplePS::FQuorvaneDownSamplePS(const ShaderMetaType::CompiledShaderInitializerType& Initializer)
	: FGlobalShader(Initializer), EquiTextureParameter(), BilinearTextureSamplerParameter()
{
	// SPF_Optional leaves a parameter unbound, without an error, when the compiled shader lacks
	// the name, so a uniform renamed in the shader file has to be renamed here too.
	EquiTextureParameter.Bind(Initializer.ParameterMap, TEXT("EquiTexture"), SPF_Optional);
	BilinearTextureSamplerParameter.Bind(Initializer.ParameterMap, TEXT("BilinearTextureSampler"), SPF_Optional);
}

template <bool bNeedsAdditive>
FBaseBlurPS<bNeedsAdditive>::FBaseBlurPS()
	: VerticalOnlyEquiTextureParameter(), BlurDirectionParameter(), SampleWeights(), SampleOffsets(), SampleCount()
{
}

template <bool bNeedsAdditive>
FBaseBlurPS<bNeedsAdditive>::FBaseBlurPS(const typename FGlobalShaderType::CompiledShaderInitializerType& Initializer)
	: FQuorvaneDownSamplePS(Initializer), VerticalOnlyEquiTextureParameter(), BlurDirectionParameter(), SampleWeights(), SampleOffsets(), SampleCount()
{
	// Both variants bind the same names. Where a compiled variant does not use a uniform, its
	// parameter stays unbound and the engine's setters skip it, which lets one
	// SetBaseBlurParameters serve both.
	VerticalOnlyEquiTextureParameter.Bind(Initializer.ParameterMap, TEXT("VerticalOnlyEquiTexture"), SPF_Optional);
	BlurDirectionParameter.Bind(Initializer.ParameterMap, TEXT("BlurDirection"), SPF_Optional);
	SampleWeights.Bind(Initializer.ParameterMap, TEXT("SampleWeights"), SPF_Optional);
	SampleOffsets.Bind(Initializer.ParameterMap, TEXT("SampleOffsets"), SPF_Optional);
	SampleCount.Bind(Initializer.ParameterMap, TEXT("SampleCount"), SPF_Optional);
}

FHighestBrightnessThresholdPS::FHighestBrightnessThresholdPS()
	: RightFaceParameter(), LeftFaceParameter(), UpFaceParameter(), DownFaceParameter(), FrontFaceParameter(), BackFaceParameter(),
	  BilinearTextureSamplerParameter(), BloomThresholdParameter(), BleedPercentParameter()
{
}

FHighestBrightnessThresholdPS::FHighestBrightnessThresholdPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer)
	: FGlobalShader(Initializer), RightFaceParameter(), LeftFaceParameter(), UpFaceParameter(), DownFaceParameter(), FrontFaceParameter(), BackFaceParameter(),
	  BilinearTextureSamplerParameter(), BloomThresholdParameter(), BleedPercentParameter()
{
	RightFaceParameter.Bind(Initializer.ParameterMap, TEXT("RightFace"), SPF_Optional);
	LeftFaceParameter.Bind(Initializer.ParameterMap, TEXT("LeftFace"), SPF_Optional);
	UpFaceParameter.Bind(Initializer.ParameterMap, TEXT("UpFace"), SPF_Optional);
	DownFaceParameter.Bind(Initializer.ParameterMap, TEXT("DownFace"), SPF_Optional);
	FrontFaceParameter.Bind(Initializer.ParameterMap, TEXT("FrontFace"), SPF_Optional);
	BackFaceParameter.Bind(Initializer.ParameterMap, TEXT("BackFace"), SPF_Optional);
	BilinearTextureSamplerParameter.Bind(Initializer.ParameterMap, TEXT("BilinearTextureSampler"), SPF_Optional);
	BloomThresholdParameter.Bind(Initializer.ParameterMap, TEXT("BloomThreshold"), SPF_Optional);
	BleedPercentParameter.Bind(Initializer.ParameterMap, TEXT("BleedPercent"), SPF_Optional);
}

FCompositeAndAdditiveBlendPS::FCompositeAndAdditiveBlendPS()
	: RightOriginalParameter(), LeftOriginalParameter(), UpOriginalParameter(), DownOriginalParameter(), FrontOriginalParameter(), BackOriginalParameter(),
	  BloomIntensityParameter(), BleedPercentParameter()
{
}

FCompositeAndAdditiveBlendPS::FCompositeAndAdditiveBlendPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer)
	: FQuorvaneDownSamplePS(Initializer), RightOriginalParameter(), LeftOriginalParameter(), UpOriginalParameter(), DownOriginalParameter(), FrontOriginalParameter(),
	  BackOriginalParameter(), BloomIntensityParameter(), BleedPercentParameter()
{
	RightOriginalParameter.Bind(Initializer.ParameterMap, TEXT("RightOriginal"), SPF_Optional);
	LeftOriginalParameter.Bind(Initializer.ParameterMap, TEXT("LeftOriginal"), SPF_Optional);
	UpOriginalParameter.Bind(Initializer.ParameterMap, TEXT("UpOriginal"), SPF_Optional);
	DownOriginalParameter.Bind(Initializer.ParameterMap, TEXT("DownOriginal"), SPF_Optional);
	FrontOriginalParameter.Bind(Initializer.ParameterMap, TEXT("FrontOriginal"), SPF_Optional);
	BackOriginalParameter.Bind(Initializer.ParameterMap, TEXT("BackOriginal"), SPF_Optional);
	BloomIntensityParameter.Bind(Initializer.ParameterMap, TEXT("BloomIntensity"), SPF_Optional);
	BleedPercentParameter.Bind(Initializer.ParameterMap, TEXT("BleedPercent"), SPF_Optional);
}

// ---- Parameter setters ----

// The 2:1 bloom images wrap around horizontally; the faces clamp at their edges.
static FRHISamplerState* BloomImageSampler()
{
	// Wrapping in U lets a blur tap past the left edge read from the right edge; V is clamped, so
	// nothing crosses from bottom to top.
	return TStaticSamplerState<SF_Bilinear, AM_Wrap, AM_Clamp, AM_Clamp>::GetRHI();
}

static FRHISamplerState* FaceSampler()
{
	return TStaticSamplerState<SF_Bilinear, AM_Clamp, AM_Clamp, AM_Clamp>::GetRHI();
}

// Binds the six faces in face order, each with the face sampler on the one shared sampler parameter.
static void SetFaceTextures(FRHICommandListImmediate& RHICmdList, const FShaderResourceParameter* const (&FaceParameters)[6],
	const FShaderResourceParameter& SamplerParameter, const TArray<TRefCountPtr<FRHITexture>>& Faces)
{
	// Faces needs six entries in the order right, left, up, down, front, back, the order of both
	// callers' parameter arrays. The sampler parameter is written six times with the same state.
	for (int32 k = 0; k < 6; ++k)
	{
		SetTextureParameter(RHICmdList, RHICmdList.GetBoundPixelShader(), *FaceParameters[k], SamplerParameter, FaceSampler(), Faces[k]);
	}
}

void FQuorvaneDownSamplePS::SetEquiTexture(FRHICommandListImmediate& RHICmdList, TRefCountPtr<FRHITexture> EquiTexture)
{
	// GetBoundPixelShader gives the shader of the current pipeline state, so that state has to be
	// set before this or any other setter here.
	SetTextureParameter(RHICmdList, RHICmdList.GetBoundPixelShader(), EquiTextureParameter, BilinearTextureSamplerParameter, BloomImageSampler(), EquiTexture);
}

// Turns the kernel into shader constants for one axis. X of an entry is a tap's offset in texels,
// Y its weight; OffsetScale converts texels to texture coordinates. In a horizontal draw on a
// 2048-wide level, an offset of 10 becomes (10 / 2048, 0), about (0.0049, 0).
template <bool bNeedsAdditive>
void FBaseBlurPS<bNeedsAdditive>::SetBaseBlurParameters(FRHICommandListImmediate& RHICmdList, TRefCountPtr<FRHITexture> EquiTexture,
	TRefCountPtr<FRHITexture> VerticalOnlyEquiTexture, bool bHorizontal, FLinearColor Tint, float OffsetScale, const FVector2f* OffsetAndWeight, uint32 NumSamples)
{
	this->SetEquiTexture(RHICmdList, EquiTexture);

	// The tint belongs to the vertical draw only, so a blur is tinted once.
	const FVector2f Direction = bHorizontal ? FVector2f(1.0f, 0.0f) : FVector2f(0.0f, 1.0f);
	const FLinearColor EffectiveTint = bHorizontal ? FLinearColor::White : Tint;
	// Keeps the loops inside the fixed arrays below, whatever count comes in.
	NumSamples = FMath::Min(NumSamples, MaxBlurTaps);

	FLinearColor Weights[MaxBlurTaps];
	FVector2f Offsets[MaxBlurTaps];
	for (uint32 i = 0; i < NumSamples; ++i)
	{
		const float Weight = OffsetAndWeight[i].Y;
		// Tint and weight are merged into one constant per tap: a red tint of 0.5 with a weight of
		// 0.2 gives a red factor of 0.1.
		Weights[i] = FLinearColor(EffectiveTint.R * Weight, EffectiveTint.G * Weight, EffectiveTint.B * Weight, EffectiveTint.A * Weight);
		Offsets[i] = (Direction * OffsetScale) * OffsetAndWeight[i].X;
	}

	// BlurXYRenderPass passes its coarser texture to both draws. It is dropped for the horizontal
	// one, so the coarser image enters once per level. On the coarsest level the reference is
	// empty and this is null for both.
	FRHITexture* Coarser = !bHorizontal && VerticalOnlyEquiTexture.IsValid() ? VerticalOnlyEquiTexture.GetReference() : nullptr;
	SetTextureParameter(RHICmdList, RHICmdList.GetBoundPixelShader(), VerticalOnlyEquiTextureParameter, this->BilinearTextureSamplerParameter, BloomImageSampler(), Coarser);
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), BlurDirectionParameter, Direction);
	SetShaderValueArray(RHICmdList, RHICmdList.GetBoundPixelShader(), SampleWeights, Weights, NumSamples);

	// Two taps to an element: tap 2k in x, y and tap 2k + 1 in z, w.
	FVector4f PackedOffsets[MaxBlurTaps / 2];
	// The whole array of 64 elements is uploaded, so each gets a value first. With 3 taps, element
	// 0 holds taps 0 and 1, element 1 holds tap 2 and keeps 0, 1 in z, w, and the rest keep the
	// fill.
	for (FVector4f& Packed : PackedOffsets)
	{
		Packed = FVector4f(0.0f, 0.0f, 0.0f, 1.0f);
	}
	for (uint32 i = 0; i < NumSamples; i += 2)
	{
		FVector4f& Packed = PackedOffsets[i / 2];
		Packed.X = Offsets[i].X;
		Packed.Y = Offsets[i].Y;
		// An odd count leaves the last tap without a partner; Offsets[i + 1] was not filled for
		// it.
		if (i + 1 < NumSamples)
		{
			Packed.Z = Offsets[i + 1].X;
			Packed.W = Offsets[i + 1].Y;
		}
	}
	SetShaderValueArray(RHICmdList, RHICmdList.GetBoundPixelShader(), SampleOffsets, PackedOffsets, MaxBlurTaps / 2);
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), SampleCount, NumSamples);
}

void FHighestBrightnessThresholdPS::SetHighestBrightnessParameters(FRHICommandListImmediate& RHICmdList, TArray<TRefCountPtr<FRHITexture>> Faces, float BloomThreshold, float BleedPercent)
{
	const FShaderResourceParameter* const FaceParameters[6] = {&RightFaceParameter, &LeftFaceParameter, &UpFaceParameter, &DownFaceParameter, &FrontFaceParameter, &BackFaceParameter};
	SetFaceTextures(RHICmdList, FaceParameters, BilinearTextureSamplerParameter, Faces);
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), BloomThresholdParameter, BloomThreshold);
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), BleedPercentParameter, BleedPercent);
}

void FCompositeAndAdditiveBlendPS::SetCompositeParameters(FRHICommandListImmediate& RHICmdList, TRefCountPtr<FRHITexture> EquiTexture, TArray<TRefCountPtr<FRHITexture>> Faces,
	float BloomIntensity, float BleedPercent)
{
	SetEquiTexture(RHICmdList, EquiTexture);
	// The faces share the bloom image's sampler parameter, so the face sampler written last is
	// the one the composite samples both with.
	const FShaderResourceParameter* const FaceParameters[6] = {&RightOriginalParameter, &LeftOriginalParameter, &UpOriginalParameter, &DownOriginalParameter, &FrontOriginalParameter, &BackOriginalParameter};
	SetFaceTextures(RHICmdList, FaceParameters, BilinearTextureSamplerParameter, Faces);
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), BloomIntensityParameter, BloomIntensity);
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), BleedPercentParameter, BleedPercent);
}

// The member bodies stand in this source file, so both variants are instantiated here for code
// elsewhere to link against.
template class FBaseBlurPS<true>;
template class FBaseBlurPS<false>;

// ---- The bloom pass frame ----

namespace
{
// The breadcrumb "SceneCapture" and, when draw events are on, the draw event of one bloom draw.
class FBloomPassMarkers
{
public:
	// Opens the breadcrumb first and the draw event within it. Format has to take a string and two
	// integers, in that order. The command list is held by reference and must outlive this object.
	FBloomPassMarkers(FRHICommandListImmediate& InRHICmdList, const TCHAR* Format, const FString& PassName, FIntPoint Size) : RHICmdList(InRHICmdList)
	{
		RHICmdList.GetBreadcrumbStack().PushBreadcrumb(RHICmdList, TEXT("SceneCapture"));
		if (GetEmitDrawEvents())
		{
			Event.Start(RHICmdList, FColor(0, 0, 0, 0), Format, *PassName, Size.X, Size.Y);
		}
	}
	// A copy would pop the breadcrumb a second time.
	FBloomPassMarkers(const FBloomPassMarkers&) = delete;
	~FBloomPassMarkers() { Close(); }

	// Ends the markers once: bOpen makes the destructor do nothing after an explicit call. The
	// event stops before the breadcrumb is popped, the reverse of the opening.
	void Close()
	{
		if (bOpen)
		{
			bOpen = false;
			Event.Stop();
			RHICmdList.GetBreadcrumbStack().PopBreadcrumb(RHICmdList);
		}
	}

private:
	FRHICommandListImmediate& RHICmdList;
	FDrawEvent Event;
	bool bOpen = true;
};

// Default blending overwrites the target, so the adding of levels has to happen in the pixel
// shader. Depth is neither tested nor written, as the passes bind no depth target.
FGraphicsPipelineStateInitializer MakeBloomPipelineState()
{
	FGraphicsPipelineStateInitializer GraphicsPSOInit;
	GraphicsPSOInit.BlendState = TStaticBlendState<>::GetRHI();
	GraphicsPSOInit.RasterizerState = TStaticRasterizerState<>::GetRHI();
	GraphicsPSOInit.DepthStencilState = TStaticDepthStencilState<false, CF_Always>::GetRHI();
	return GraphicsPSOInit;
}

// Takes the render-target layout of the latest render pass and sets the pipeline state.
template <typename PixelShaderType>
void SetBloomPipelineState(FRHICommandListImmediate& RHICmdList, FGraphicsPipelineStateInitializer& GraphicsPSOInit, FRHIVertexDeclaration* VertexDecl,
	const TShaderMapRef<FScreenVS>& VertexShader, const TShaderMapRef<PixelShaderType>& PixelShader)
{
	RHICmdList.ApplyCachedRenderTargets(GraphicsPSOInit);
	GraphicsPSOInit.BoundShaderState.VertexDeclarationRHI = VertexDecl;
	GraphicsPSOInit.BoundShaderState.VertexShaderRHI = VertexShader.GetVertexShader();
	GraphicsPSOInit.BoundShaderState.PixelShaderRHI = PixelShader.GetPixelShader();
	GraphicsPSOInit.PrimitiveType = PT_TriangleList;
	SetGraphicsPipelineState(RHICmdList, GraphicsPSOInit, 0);
}

void TransitionWholeTexture(FRHICommandListImmediate& RHICmdList, FRHITexture* Texture, ERHIAccess After)
{
	// Unknown as the state before lets callers pass a texture without tracking its last use.
	RHICmdList.Transition(FRHITransitionInfo(Texture, ERHIAccess::Unknown, After));
}

void DrawBloomRectangle(FRHICommandListImmediate& RHICmdList, FIntPoint Size, const TShaderMapRef<FScreenVS>& VertexShader)
{
	IRendererModule& RendererModule = FModuleManager::GetModuleChecked<IRendererModule>(FName(TEXT("Renderer")));
	// The quad covers Size with texture coordinates from 0 to 1: the source rectangle is 1x1
	// within a texture size of 1x1.
	RendererModule.DrawRectangle(RHICmdList, 0, 0, float(Size.X), float(Size.Y), 0, 0, 1, 1, FIntPoint(Size.X, Size.Y), FIntPoint(1, 1), VertexShader, EDRF_Default);
}

FRHIRenderPassInfo SingleTargetPass(FRHITexture* Target)
{
	return FRHIRenderPassInfo(Target, ERenderTargetActions::Clear_Store, nullptr, 0, -1);
}

// One full-target draw of a bloom pass. RecordTransitions records the pass's transitions and
// returns its render pass; SetParameters feeds the pixel shader; AfterPass records what follows
// the render pass inside the pass's markers. The caller has checked that no render pass is open.
template <typename PixelShaderType, typename TransitionsType, typename ParametersType, typename AfterPassType>
void RecordBloomPass(FRHICommandListImmediate& RHICmdList, const FString& PassName, FIntPoint Size, TransitionsType&& RecordTransitions, ParametersType&& SetParameters,
	AfterPassType&& AfterPass)
{
	FBloomPassMarkers Markers(RHICmdList, TEXT("%s, Output Resolution: %dx%d"), PassName, Size);

	FGlobalShaderMap* GlobalShaderMap = GetGlobalShaderMap(GMaxRHIFeatureLevel);
	TShaderMapRef<FScreenVS> VertexShader(GlobalShaderMap);
	TShaderMapRef<PixelShaderType> PixelShader(GlobalShaderMap);

	TRefCountPtr<FRHIVertexDeclaration> VertexDecl = GFilterVertexDeclaration.VertexDeclarationRHI;
	check(IsValidRef(VertexDecl));
	FGraphicsPipelineStateInitializer GraphicsPSOInit = MakeBloomPipelineState();

	// Runs before BeginRenderPass because transitions may not be recorded inside a render pass.
	const FRHIRenderPassInfo RPInfo = RecordTransitions();
	// Opened ahead of the pipeline state, because ApplyCachedRenderTargets copies the targets this
	// call records.
	RHICmdList.BeginRenderPass(RPInfo, *PassName);
	SetBloomPipelineState(RHICmdList, GraphicsPSOInit, VertexDecl, VertexShader, PixelShader);
	SetParameters(*PixelShader);
	DrawBloomRectangle(RHICmdList, Size, VertexShader);
	RHICmdList.EndRenderPass();

	// The render pass is closed by now, which the transitions and copies of the final pass need.
	AfterPass();
	VertexDecl.SafeRelease();
	Markers.Close();
}

// For passes whose target is simply read by a later pass; that later pass makes the transition to
// readable itself.
void NoWorkAfterPass()
{
}

// Face k's render-target texture, in face order.
TArray<TRefCountPtr<FRHITexture>> GetFaceTextures(const TArray<UTextureRenderTarget2D*>& Faces)
{
	TArray<TRefCountPtr<FRHITexture>> Textures;
	// Each entry is dereferenced, so Faces needs six non-null targets. The counted references keep
	// the textures alive through the passes.
	for (int32 i = 0; i < 6; ++i)
	{
		FRenderTarget* RenderTarget = Faces[i]->GetRenderTargetResource();
		Textures.Add(RenderTarget->GetRenderTargetTexture());
	}
	return Textures;
}
}

// ---- The post-process object ----

FQuorvanePostProcess::FQuorvanePostProcess() : BloomArrayResource(new FBloomDownsampleArrayResource(NumBloomLevels)), FaceSize(0)
{
	// Queues the initialisation; the textures wait for the first UpdateSize, when the face size is
	// known.
	BeginInitResource(BloomArrayResource);
}

FQuorvanePostProcess::~FQuorvanePostProcess()
{
	// Hands the resource over instead of deleting it here, as commands already queued may still
	// use its textures.
	FBloomDownsampleArrayResource::Cleanup(BloomArrayResource);
}

// Queues the work and returns without waiting for it. The face array is copied into the command,
// but this object and the two level arrays go in as bare pointers: they have to stay valid, and
// the arrays unchanged, until the command has run. Both arrays need six entries, indexed by level
// with 0 the finest.
void FQuorvanePostProcess::ApplyBloom(TArray<UTextureRenderTarget2D*> Faces, float BloomIntensity, float BloomThreshold, float BleedPercent, float Unused,
	FLinearColor* const LevelTints, float* const LevelBlurSizes)
{
	ENQUEUE_RENDER_COMMAND(CaptureCommand)(
		[this, Faces, BloomIntensity, BloomThreshold, BleedPercent, Unused, LevelTints, LevelBlurSizes](FRHICommandListImmediate& RHICmdList)
		{
			ApplyBloom_RenderThread(RHICmdList, Faces, BloomIntensity, BloomThreshold, BleedPercent, Unused, LevelTints, LevelBlurSizes);
		});
}

void FQuorvanePostProcess::ApplyBloom_RenderThread(FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> Faces, float BloomIntensity, float BloomThreshold,
	float BleedPercent, float Unused, FLinearColor* const LevelTints, float* const LevelBlurSizes)
{
	check(IsInRenderingThread());

	// Only the width of face 0 is read, so the faces are taken as square and alike.
	// BlurXYRenderPass uses this member too, so it is set ahead of the passes. A 1024 face gives a
	// full size of 4096x2048, twice the 2048x1024 of level 0.
	FaceSize = int32(Faces[0]->GetRenderTargetResource()->GetSizeX());
	const FIntPoint FullSize(4 * FaceSize, 2 * FaceSize);
	const EPixelFormat LevelFormat = Faces[0]->GetFormat();
	BloomArrayResource->UpdateSize(FullSize, LevelFormat);

	// Face textures first: a short face array stops at its index check before any level is fetched.
	TArray<TRefCountPtr<FRHITexture>> FaceTextures = GetFaceTextures(Faces);
	// BloomThreshold goes to this pass alone; the later ones work on what it let through.
	InitialRenderPass(RHICmdList, FString(TEXT("Dowsample Pass 0 and Threshold")), FaceTextures, BloomArrayResource->GetRenderTarget(0, 0), BloomThreshold, BleedPercent);

	// Fills texture 0 of levels 1 to 5, each from the level before it, so the order has to be
	// ascending.
	for (int32 i = 1; i < NumBloomLevels; ++i)
	{
		DownSamplePass(RHICmdList, BloomArrayResource->GetRenderTarget(i - 1, 0), BloomArrayResource->GetRenderTarget(i, 0), FString::Printf(TEXT("Downsample Pass %d"), i));
	}

	// Coarsest level first: each finer level's vertical draw adds the coarser finished result.
	constexpr float TintScale = 1.0f / 6.0f;
	// Texture 0 of level i + 1 is finished when level i reads it, so the sum builds up from 5 into
	// 4, 4 into 3 and so on, until level 0 holds the result for the final pass.
	for (int32 i = NumBloomLevels - 1; i >= 0; --i)
	{
		const bool bCoarsestLevel = i == NumBloomLevels - 1;
		const FLinearColor& LevelTint = LevelTints[i];
		// The factor is a literal of its own and does not follow NumBloomLevels. A tint channel of
		// 1.2 goes to the blur as 0.2.
		const FLinearColor Tint(LevelTint.R * TintScale, LevelTint.G * TintScale, LevelTint.B * TintScale, LevelTint.A * TintScale);
		BlurXYRenderPass(RHICmdList, FString::Printf(TEXT("Blur Pass %d"), i), BloomArrayResource->GetRenderTarget(i, 0),
			bCoarsestLevel ? TRefCountPtr<FRHITexture>() : BloomArrayResource->GetRenderTarget(i + 1, 0), BloomArrayResource->GetRenderTarget(i, 1), Tint,
			LevelBlurSizes[i], bCoarsestLevel);
	}

	FaceTextures = GetFaceTextures(Faces);
	FinalRenderPass(RHICmdList, FString(TEXT("Additive Blend")), BloomArrayResource->GetRenderTarget(0, 0), FaceTextures, BloomIntensity, BleedPercent);
}

void FQuorvanePostProcess::InitialRenderPass(FRHICommandListImmediate& RHICmdList, FString PassName, TArray<TRefCountPtr<FRHITexture>> Faces, TRefCountPtr<FRHITexture> TargetTexture,
	float BloomThreshold, float BleedPercent)
{
	check(RHICmdList.IsOutsideRenderPass());
	RecordBloomPass<FHighestBrightnessThresholdPS>(RHICmdList, PassName, TargetTexture->GetTexture2D()->GetSizeXY(),
		[&]
		{
			TransitionWholeTexture(RHICmdList, TargetTexture, ERHIAccess::WritableMask);
			for (int32 i = 0; i < 6; ++i)
			{
				TransitionWholeTexture(RHICmdList, Faces[i], ERHIAccess::ReadableMask);
			}
			return SingleTargetPass(TargetTexture);
		},
		[&](FHighestBrightnessThresholdPS& PixelShader) { PixelShader.SetHighestBrightnessParameters(RHICmdList, Faces, BloomThreshold, BleedPercent); },
		NoWorkAfterPass);
}

void FQuorvanePostProcess::DownSamplePass(FRHICommandListImmediate& RHICmdList, TRefCountPtr<FRHITexture> SourceTexture, TRefCountPtr<FRHITexture> TargetTexture, FString PassName)
{
	check(RHICmdList.IsOutsideRenderPass());
	RecordBloomPass<FQuorvaneDownSamplePS>(RHICmdList, PassName, TargetTexture->GetTexture2D()->GetSizeXY(),
		[&]
		{
			TransitionWholeTexture(RHICmdList, SourceTexture, ERHIAccess::ReadableMask);
			TransitionWholeTexture(RHICmdList, TargetTexture, ERHIAccess::WritableMask);
			return SingleTargetPass(TargetTexture);
		},
		[&](FQuorvaneDownSamplePS& PixelShader) { PixelShader.SetEquiTexture(RHICmdList, SourceTexture); },
		NoWorkAfterPass);
}

// Separable blur: one draw along each axis with the same kernel. The scratch texture is needed
// because LevelTexture, source and destination of the whole blur, cannot be read and written in
// one draw. Taps add up instead of multiplying: a radius of 40 takes 41 + 41 fetches rather than
// 41 * 41.
void FQuorvanePostProcess::BlurXYRenderPass(FRHICommandListImmediate& RHICmdList, FString PassName, TRefCountPtr<FRHITexture> LevelTexture, TRefCountPtr<FRHITexture> CoarserTexture,
	TRefCountPtr<FRHITexture> ScratchTexture, FLinearColor Tint, float BlurSize, bool bCoarsestLevel)
{
	check(RHICmdList.IsOutsideRenderPass());

	const FIntPoint Size = LevelTexture->GetSizeXY();
	// Taps are in texels of the blurred axis: a texel is 1/W across and 1/H down.
	const float HorizontalOffsetScale = 1.0f / float(Size.X);
	const float VerticalOffsetScale = 1.0f / float(Size.Y);
	// BlurSize is a percentage of the face width, and the result counts as texels of this level.
	// BlurSize 4 with 1024 faces gives 40.96, which the kernel rounds up to 41 and covers with 42
	// taps. The same texel radius spans more of the picture on coarser levels.
	float Radius = BlurSize * float(FaceSize) / 100.0f;
	// The cap matters on small levels: on a 64-wide one, 102.4 becomes 64. From a width of 127 up,
	// the kernel's own limit is the tighter one.
	if (Radius > float(Size.X))
	{
		Radius = float(Size.X);
	}
	FVector2f OffsetAndWeight[MaxBlurTaps];
	const uint32 NumSamples = Compute1DGaussianFilterKernel(Radius, OffsetAndWeight, MaxBlurTaps);

	FGlobalShaderMap* GlobalShaderMap = GetGlobalShaderMap(GMaxRHIFeatureLevel);
	TShaderMapRef<FScreenVS> VertexShader(GlobalShaderMap);
	TShaderMapRef<FBaseBlurPS<false>> BlurShader(GlobalShaderMap);
	TRefCountPtr<FRHIVertexDeclaration> VertexDecl = GFilterVertexDeclaration.VertexDeclarationRHI;
	check(IsValidRef(VertexDecl));

	// Horizontal: the level into its scratch texture.
	FGraphicsPipelineStateInitializer HorizontalPSOInit = MakeBloomPipelineState();
	SetBloomPipelineState(RHICmdList, HorizontalPSOInit, VertexDecl, VertexShader, BlurShader);
	{
		FBloomPassMarkers Markers(RHICmdList, TEXT("Horizontal %s, Output Resolution: %dx%d"), PassName, Size);
		TransitionWholeTexture(RHICmdList, LevelTexture, ERHIAccess::ReadableMask);
		TransitionWholeTexture(RHICmdList, ScratchTexture, ERHIAccess::WritableMask);
		RHICmdList.BeginRenderPass(SingleTargetPass(ScratchTexture), *PassName);
		BlurShader->SetBaseBlurParameters(RHICmdList, LevelTexture, CoarserTexture, true, Tint, HorizontalOffsetScale, OffsetAndWeight, NumSamples);
		DrawBloomRectangle(RHICmdList, Size, VertexShader);
		RHICmdList.EndRenderPass();
	}

	// Vertical: the scratch texture back into the level, adding the coarser result unless there is none.
	if (!bCoarsestLevel)
	{
		TShaderMapRef<FBaseBlurPS<true>> AdditiveBlurShader(GlobalShaderMap);
		FGraphicsPipelineStateInitializer VerticalPSOInit = MakeBloomPipelineState();
		SetBloomPipelineState(RHICmdList, VerticalPSOInit, VertexDecl, VertexShader, AdditiveBlurShader);
		FBloomPassMarkers Markers(RHICmdList, TEXT("Vertical %s, Output Resolution: %dx%d"), PassName, Size);
		// The coarser level was last a render target, in its own vertical draw. Scratch and level
		// swap the roles they had in the horizontal draw.
		TransitionWholeTexture(RHICmdList, CoarserTexture, ERHIAccess::ReadableMask);
		TransitionWholeTexture(RHICmdList, ScratchTexture, ERHIAccess::ReadableMask);
		TransitionWholeTexture(RHICmdList, LevelTexture, ERHIAccess::WritableMask);
		RHICmdList.BeginRenderPass(SingleTargetPass(LevelTexture), *PassName);
		AdditiveBlurShader->SetBaseBlurParameters(RHICmdList, ScratchTexture, CoarserTexture, false, Tint, VerticalOffsetScale, OffsetAndWeight, NumSamples);
		DrawBloomRectangle(RHICmdList, Size, VertexShader);
		RHICmdList.EndRenderPass();
	}
	else
	{
		// The horizontal state again: same shader, and its targets match the level's.
		SetGraphicsPipelineState(RHICmdList, HorizontalPSOInit, 0);
		FBloomPassMarkers Markers(RHICmdList, TEXT("Vertical %s, Output Resolution: %dx%d"), PassName, Size);
		TransitionWholeTexture(RHICmdList, ScratchTexture, ERHIAccess::ReadableMask);
		TransitionWholeTexture(RHICmdList, LevelTexture, ERHIAccess::WritableMask);
		RHICmdList.BeginRenderPass(SingleTargetPass(LevelTexture), *PassName);
		BlurShader->SetBaseBlurParameters(RHICmdList, ScratchTexture, CoarserTexture, false, Tint, VerticalOffsetScale, OffsetAndWeight, NumSamples);
		DrawBloomRectangle(RHICmdList, Size, VertexShader);
		Markers.Close();
		RHICmdList.EndRenderPass();
	}
}

void FQuorvanePostProcess::FinalRenderPass(FRHICommandListImmediate& RHICmdList, FString PassName, TRefCountPtr<FRHITexture> BloomTexture, TArray<TRefCountPtr<FRHITexture>> Faces,
	float BloomIntensity, float BleedPercent)
{
	check(RHICmdList.IsOutsideRenderPass());
	// Face 0 sets size, format and sRGB flag for the six targets, so the faces must agree in these
	// for the copies back.
	const FIntPoint Size = Faces[0]->GetSizeXY();

	// The composite reads the faces, so it cannot draw into them; it renders to pooled targets
	// that are then copied back. Holding a reference to each stops the pool from handing out one
	// texture twice.
	TRefCountPtr<IPooledRenderTarget> Targets[6];
	FRHITexture* TargetTextures[6] = {};
	// The pool keeps the name pointer: the names live until the call returns.
	FString TargetNames[6];

	RecordBloomPass<FCompositeAndAdditiveBlendPS>(RHICmdList, PassName, Size,
		[&]
		{
			TransitionWholeTexture(RHICmdList, BloomTexture, ERHIAccess::ReadableMask);
			for (int32 k = 0; k < 6; ++k)
			{
				// An sRGB face needs an sRGB target: the copy moves bytes, not colours.
				const ETextureCreateFlags Flags = Faces[0]->GetFlags() & ETextureCreateFlags::SRGB;
				const FPooledRenderTargetDesc Desc = FPooledRenderTargetDesc::Create2DDesc(Faces[0]->GetSizeXY(), Faces[0]->GetFormat(), FClearValueBinding::Black,
					Flags, ETextureCreateFlags::RenderTargetable | ETextureCreateFlags::ShaderResource, false, 1, true, false, false);
				TargetNames[k] = FString(TEXT("ZYLBloomFinalPass_")) + FString::FormatAsNumber(k);
				GRenderTargetPool.FindFreeElement(RHICmdList, Desc, Targets[k], *TargetNames[k]);
				TargetTextures[k] = Targets[k]->GetRHI();
				TransitionWholeTexture(RHICmdList, Faces[k], ERHIAccess::ReadableMask);
				TransitionWholeTexture(RHICmdList, TargetTextures[k], ERHIAccess::WritableMask);
			}
			// One draw writes the six targets together, target k for face k.
			FRHIRenderPassInfo RPInfo(6, TargetTextures, ERenderTargetActions::Clear_Store);
			return RPInfo;
		},
		[&](FCompositeAndAdditiveBlendPS& PixelShader) { PixelShader.SetCompositeParameters(RHICmdList, BloomTexture, Faces, BloomIntensity, BleedPercent); },
		[&]
		{
			for (int32 k = 0; k < 6; ++k)
			{
				// The state before is known here: the transition ahead of the render pass left the
				// targets writable.
				RHICmdList.Transition(FRHITransitionInfo(TargetTextures[k], ERHIAccess::WritableMask, ERHIAccess::ReadableMask));
				RHICmdList.CopyTexture(TargetTextures[k], Faces[k], FRHICopyTextureInfo());
			}
			// Dropped after the copies are recorded, so the pool can reuse the textures.
			for (TRefCountPtr<IPooledRenderTarget>& Target : Targets)
			{
				Target.SafeRelease();
			}
		});
}

// Writes (offset, weight) pairs for one axis and returns their number. A tap merges two
// neighbouring texels into one bilinear fetch, so a radius of n takes n + 1 taps instead of 2n +
// 1. Radius 2 gives roughly (-1, 0.015), (0.015, 0.985) and (2, 0), with weights adding up to 1.
uint32 FQuorvanePostProcess::Compute1DGaussianFilterKernel(float Radius, FVector2f* const OffsetAndWeight, uint32 TapCapacity)
{
	// Even the smallest radius needs two taps: it rounds up to 1, giving i = -1 and i = 1.
	if (TapCapacity < 2)
	{
		return 0;
	}
	// n + 1 taps for a radius rounded up to n: a smaller array gets a smaller radius.
	const float MaxRadius = FMath::Min(127.0f, float(TapCapacity - 1));
	// Written so that NaN takes the lower bound.
	const float ClampedRadius = Radius >= 1e-5f ? (Radius >= MaxRadius ? MaxRadius : Radius) : 1e-5f;
	const int32 IntegerRadius = FMath::CeilToInt(ClampedRadius);
	const float Scale = 1.0f / ClampedRadius;

	uint32 Count = 0;
	float Sum = 0.0f;
	// For a radius of 2.5, rounded up to 3, the pairs are (-3, -2), (-1, 0) and (1, 2), and 3
	// stands alone. Texel 0 is met for any radius, as i when the rounded radius is even and as i +
	// 1 when it is odd.
	for (int32 i = -IntegerRadius; i <= IntegerRadius; i += 2)
	{
		const float Weight0 = NormalDistributionUnscaled(float(i), Scale);
		// The last texel has no partner.
		const float Weight1 = i != IntegerRadius ? NormalDistributionUnscaled(float(i + 1), Scale) : 0.0f;
		const float Weight = Weight0 + Weight1;
		// A bilinear fetch at this offset mixes texels i and i + 1 in the ratio of their weights.
		const float Offset = Weight > 0.0f ? float(i) + Weight1 / Weight : float(i);
		// With tiny radii the outer weights underflow to 0; the test above then keeps the plain
		// texel offset instead of dividing by zero.
		OffsetAndWeight[Count] = FVector2f(Offset, Weight);
		Sum += Weight;
		++Count;
	}

	// Texel 0 contributes a weight of 1, so Sum is at least 1 and can be divided by. Scaling the
	// weights to a total of 1 keeps the kernel from changing overall brightness.
	const float InvSum = 1.0f / Sum;
	for (uint32 i = 0; i < Count; ++i)
	{
		OffsetAndWeight[i].Y *= InvSum;
	}
	return Count;
}

// A Gaussian without its normalising factor, which the kernel makes up for by dividing by the sum.
// Scale is 1 / radius, so X at the radius gives exp(-16.7), about 5.6e-8, and X at half of it
// gives exp(-4.175), about 0.015.
float FQuorvanePostProcess::NormalDistributionUnscaled(float X, float Scale)
{
	const float Distance = FMath::Abs(X) * Scale;
	return FMath::Exp(-16.7f * (Distance * Distance));
}
