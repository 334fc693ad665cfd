/*
 * Runs two full-texture conversions, each as a render graph of its own. One draws an input texture
 * into a render target, with or without sRGB decoding; the other encodes a render target as sRGB,
 * or packs it as UYVY, into a pooled intermediate and copies that to the destination. Both check
 * their inputs, register the textures with the graph, set up a minimal view for the screen-pass
 * helper, add one pass and execute the graph before returning. The class keeps no state between
 * calls.
 */
#include "ZYLMediaUtils.h"

#include "Engine/TextureRenderTarget2D.h"
#include "MediaShaders.h"
#include "RenderGraphUtils.h"
#include "RenderTargetPool.h"
#include "RHIUtilities.h"
#include "SceneRendering.h"
#include "ScreenPass.h"
#include "TextureResource.h"

static const TCHAR* MediaUtilsShaderSourcePath = TEXT("/Plugin/ZYLVelmora/Private/ZYLMediaUtils.usf");

// The two FInputTextureConvertPS instances below name the same entry point; the
// CONVERT_SRGB_TO_LINEAR define from their ModifyCompilationEnvironment is what sets them apart.
IMPLEMENT_SHADER_TYPE(, FLinearToSrgbPS, MediaUtilsShaderSourcePath, TEXT("LinearToSrgbPS"), SF_Pixel)
IMPLEMENT_SHADER_TYPE(template <>, FInputTextureConvertPS<true>, MediaUtilsShaderSourcePath, TEXT("InputTextureConvertPS"), SF_Pixel)
IMPLEMENT_SHADER_TYPE(template <>, FInputTextureConvertPS<false>, MediaUtilsShaderSourcePath, TEXT("InputTextureConvertPS"), SF_Pixel)

FLinearToSrgbPS::FParameters* FLinearToSrgbPS::AllocateAndSetParameters(FRDGBuilder& GraphBuilder, FRDGTexture* InputTexture, FRDGTexture* OutputTexture)
{
	// The graph builder owns this memory, so it must be neither freed by the caller nor kept past
	// the graph's lifetime.
	FParameters* Parameters = GraphBuilder.AllocParameters<FParameters>();
	Parameters->InputTexture = InputTexture;
	// Point filtering returns stored texels unblended, and clamping keeps coordinates at the
	// border from wrapping to the opposite edge.
	Parameters->InputSampler = TStaticSamplerState<SF_Point, AM_Clamp, AM_Clamp, AM_Clamp>::GetRHI();
	// ENoAction leaves the old content undefined, so the pass has to cover the whole target.
	Parameters->RenderTargets[0] = FRenderTargetBinding(OutputTexture, ERenderTargetLoadAction::ENoAction, 0, -1);
	return Parameters;
}

FZYLMediaUtils& FZYLMediaUtils::operator=(const FZYLMediaUtils& Other)
{
	// The class has no data members, so there is nothing to transfer.
	return *this;
}

// Declaring this operator makes the implicit copy constructor deleted: objects can be assigned but
// not copy-constructed.
FZYLMediaUtils& FZYLMediaUtils::operator=(FZYLMediaUtils&& Other)
{
	return *this;
}

namespace
{
// The view a media pass runs under: no scene, game show flags, zero time, no gamma, identity matrices.
struct FMediaPassView
{
	explicit FMediaPassView(FIntPoint ViewExtent)
		: ViewFamily(FSceneViewFamily::ConstructionValues(nullptr, nullptr, FEngineShowFlags(ESFIM_Game)).SetTime(FGameTime()).SetGammaCorrection(1.0f)),
		  View(MakeInitOptions(ViewFamily, ViewExtent))
	{
	}

	// Static because it runs in the constructor's initialiser list, before View exists. The
	// options keep the address of Family, so the caller must pass the member and not a temporary.
	static FSceneViewInitOptions MakeInitOptions(const FSceneViewFamily& Family, FIntPoint ViewExtent)
	{
		FSceneViewInitOptions Options;
		Options.ViewFamily = &Family;
		Options.SetViewRectangle(FIntRect(FIntPoint(0, 0), ViewExtent));
		Options.ViewOrigin = FVector::ZeroVector;
		Options.ViewRotationMatrix = FMatrix::Identity;
		Options.ProjectionMatrix = FMatrix::Identity;
		return Options;
	}

	// Must stay declared before View: members are initialised in declaration order, and View is
	// built from this one. View also keeps pointing at it, so a copied struct would still refer to
	// the original's family.
	FSceneViewFamily ViewFamily;
	FViewInfo View;
};

// The graph keeps its own reference to the wrapper.
FRDGTextureRef RegisterTexture(FRDGBuilder& GraphBuilder, FRHITexture* Texture, const TCHAR* Name)
{
	// CreateRenderTarget wraps the existing texture and allocates no new image, so passes write
	// straight into the caller's texture.
	return GraphBuilder.RegisterExternalTexture(CreateRenderTarget(Texture, Name));
}

// Both branches of the input conversion: one shader instance, one pass named "ZYLFormatCopy".
template <bool bSrgbToLinear>
void AddInputConvertPass(FRDGBuilder& GraphBuilder, FGlobalShaderMap* GlobalShaderMap, const FSceneView& View, const TShaderRef<FShader>& VertexShader,
	const FScreenPassTextureViewport& InputViewport, const FScreenPassTextureViewport& OutputViewport, FRDGTextureRef InputTexture, FRDGTextureRef OutputTexture,
	bool bDoubleSRGBConversion)
{
	TShaderMapRef<FInputTextureConvertPS<bSrgbToLinear>> PixelShader(GlobalShaderMap);
	typename FInputTextureConvertPS<bSrgbToLinear>::FParameters* Parameters = PixelShader->AllocateAndSetParameters(GraphBuilder, InputTexture, OutputTexture, bDoubleSRGBConversion);
	// AddDrawScreenPass takes the output viewport first, the reverse of this function's own
	// parameter order. Both have the same type, so a swap would still compile.
	AddDrawScreenPass(GraphBuilder, RDG_EVENT_NAME("ZYLFormatCopy"), View, OutputViewport, InputViewport, VertexShader, PixelShader, TStaticBlendState<>::GetRHI(),
		TStaticDepthStencilState<false, CF_Always>::GetRHI(), Parameters);
}
}

bool FZYLMediaUtils::InputFormatConvert_RenderThread(FRHICommandListImmediate& RHICmdList, const TRefCountPtr<FRHITexture>& InTexture, UTextureRenderTarget2D* OutRenderTarget,
	bool bSrgbToLinear, bool bDoubleSRGBConversion)
{
	// All the checks come before the graph builder exists, so a false return leaves the command
	// list untouched.
	if (!InTexture.IsValid() || !OutRenderTarget)
	{
		return false;
	}
	FTextureRenderTargetResource* Resource = OutRenderTarget->GetRenderTargetResource();
	if (!Resource)
	{
		return false;
	}
	FRHITexture* OutputTextureRHI = Resource->GetRenderTargetTexture();
	if (!OutputTextureRHI || InTexture->GetFormat() == PF_Unknown)
	{
		return false;
	}

	FRDGBuilder GraphBuilder(RHICmdList);
	FRDGTextureRef InputTexture = RegisterTexture(GraphBuilder, InTexture, TEXT("SrgbToLinearInputTextureParameter"));
	FRDGTextureRef OutputTexture = RegisterTexture(GraphBuilder, OutputTextureRHI, TEXT("SrgbToLinearOutputTextureParameter"));
	// Both viewports span their whole texture, so differing sizes scale the picture instead of
	// cropping it: a 1920x1080 input fills a 1280x720 output.
	const FScreenPassTextureViewport InputViewport{FScreenPassTexture(InputTexture)};
	const FScreenPassTextureViewport OutputViewport{FScreenPassTexture(OutputTexture)};

	FGlobalShaderMap* GlobalShaderMap = GetGlobalShaderMap(GShaderPlatformForFeatureLevel[GMaxRHIFeatureLevel]);
	TShaderMapRef<FScreenPassVS> VertexShader(GlobalShaderMap);
	// Must outlive Execute, since the pass added below runs only then and still uses the view.
	const FMediaPassView PassView(InputTexture->Desc.Extent);

	// The flag selects a shader type, which has to be known at compile time, hence a branch
	// instead of an argument.
	if (bSrgbToLinear)
	{
		AddInputConvertPass<true>(GraphBuilder, GlobalShaderMap, PassView.View, VertexShader, InputViewport, OutputViewport, InputTexture, OutputTexture, bDoubleSRGBConversion);
	}
	else
	{
		// Only the decoding instance has a double conversion.
		AddInputConvertPass<false>(GraphBuilder, GlobalShaderMap, PassView.View, VertexShader, InputViewport, OutputViewport, InputTexture, OutputTexture, false);
	}
	GraphBuilder.Execute();
	return true;
}

bool FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(FRHICommandListImmediate& RHICmdList, UTextureRenderTarget2D* SourceRenderTarget,
	TRefCountPtr<FRHITexture>& DestinationTexture, EZYLPixelLayoutFormat PixelLayout, EPixelFormat OutputPixelFormat)
{
	if (!SourceRenderTarget)
	{
		return false;
	}
	FTextureRenderTargetResource* Resource = SourceRenderTarget->GetRenderTargetResource();
	if (!Resource)
	{
		return false;
	}
	FRHITexture* SourceTextureRHI = Resource->GetRenderTargetTexture();
	if (!SourceTextureRHI || !DestinationTexture.IsValid())
	{
		return false;
	}

	// The source's override format when it has one, else that of its render-target format.
	const EPixelFormat PixelFormat = OutputPixelFormat != PF_Unknown ? OutputPixelFormat : SourceRenderTarget->GetFormat();
	// The size comes from the destination, not the source: for UYVY, a 1920-wide source goes with
	// a 960-wide destination and an equally narrow intermediate.
	const FPooledRenderTargetDesc Desc = FPooledRenderTargetDesc::Create2DDesc(DestinationTexture->GetSizeXY(), PixelFormat, FClearValueBinding::None, TexCreate_None,
		TexCreate_RenderTargetable | TexCreate_ShaderResource, false, 1);
	TRefCountPtr<IPooledRenderTarget> IntermediateTarget;
	GRenderTargetPool.FindFreeElement(RHICmdList, Desc, IntermediateTarget, TEXT("ZYLGammaCorrectSender"));

	FRDGBuilder GraphBuilder(RHICmdList);
	FRDGTextureRef InputTexture = RegisterTexture(GraphBuilder, SourceTextureRHI, TEXT("LinearToSrgbInputTextureParameter"));
	if (!IntermediateTarget.IsValid() || !IntermediateTarget->GetRHI())
	{
		// The graph goes unexecuted with the builder.
		return false;
	}
	FRDGTextureRef OutputTexture = GraphBuilder.RegisterExternalTexture(IntermediateTarget);

	const FMediaPassView PassView(InputTexture->Desc.Extent);
	FGlobalShaderMap* GlobalShaderMap = GetGlobalShaderMap(GShaderPlatformForFeatureLevel[GMaxRHIFeatureLevel]);
	TShaderMapRef<FScreenPassVS> VertexShader(GlobalShaderMap);
	// The view rectangle was built from this texture's extent, so the viewport covers all of it.
	const FScreenPassTextureViewport InputViewport(InputTexture, PassView.View.ViewRect);
	const FScreenPassTextureViewport OutputViewport{FScreenPassTexture(OutputTexture)};

	if (PixelLayout == ZPL_UYVY)
	{
		TShaderMapRef<FRGB8toUYVY8ConvertPS> PixelShader(GlobalShaderMap);
		// The true argument requests sRGB encoding before the YUV conversion, so both branches
		// deliver encoded colour.
		FRGB8toUYVY8ConvertPS::FParameters* Parameters =
			PixelShader->AllocateAndSetParameters(GraphBuilder, InputTexture, MediaShaders::RgbToYuvRec709Scaled, MediaShaders::YUVOffset8bits, true, OutputTexture);
		AddDrawScreenPass(GraphBuilder, RDG_EVENT_NAME("RGB8toUYVY8Convert_withSRGB"), PassView.View, OutputViewport, InputViewport, VertexShader, PixelShader,
			TStaticBlendState<>::GetRHI(), TStaticDepthStencilState<false, CF_Always>::GetRHI(), Parameters);
	}
	else
	{
		// Every layout other than ZPL_UYVY lands here and is only encoded; the channel order in
		// memory follows from the target's pixel format.
		TShaderMapRef<FLinearToSrgbPS> PixelShader(GlobalShaderMap);
		FLinearToSrgbPS::FParameters* Parameters = PixelShader->AllocateAndSetParameters(GraphBuilder, InputTexture, OutputTexture);
		AddDrawScreenPass(GraphBuilder, RDG_EVENT_NAME("LinearToSrgb"), PassView.View, OutputViewport, InputViewport, VertexShader, PixelShader, TStaticBlendState<>::GetRHI(),
			TStaticDepthStencilState<false, CF_Always>::GetRHI(), Parameters);
	}
	// Adding a pass only queues it. Without executing here, the copy below would read the
	// intermediate before anything was drawn into it.
	GraphBuilder.Execute();

	// The default copy info means the whole texture. IntermediateTarget still holds its reference
	// here, which keeps the pool from handing the target to another user before the copy is
	// recorded.
	TransitionAndCopyTexture(RHICmdList, IntermediateTarget->GetRHI(), DestinationTexture, FRHICopyTextureInfo());
	return true;
}
