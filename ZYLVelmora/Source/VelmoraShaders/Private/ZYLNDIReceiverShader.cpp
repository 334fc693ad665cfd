/*
 * Uploads a video frame from CPU memory into a dynamic texture and draws it into a render target
 * as linear colour. Apply_RenderThread validates the target and the frame, then recreates
 * ReceiverBuffer if it no longer fits. UYVY frames are drawn in a render pass set up here with the
 * engine's conversion shader, while other frames go through FZYLMediaUtils. ReceiverBuffer is the
 * only state carried from frame to frame, and the destructor waits for the rendering thread before
 * letting it go.
 */
#include "ZYLNDIReceiverShader.h"

#include "CommonRenderResources.h"
#include "Engine/TextureRenderTarget2D.h"
#include "GlobalShader.h"
#include "MediaShaders.h"
#include "PipelineStateCache.h"
#include "RenderingThread.h"
#include "RHIStaticStates.h"
#include "RHIUtilities.h"
#include "TextureResource.h"
#include "ZYLMediaUtils.h"

namespace
{
// BT.601 studio range, rows R, G, B over (Y, U, V) minus the 8-bit offsets.
const FMatrix YUVToRGBMatrix(
	FPlane(1.164383f, 0.000000f, 1.596027f, 0.000000f),
	FPlane(1.164383f, -0.391762f, -0.812968f, 0.000000f),
	FPlane(1.164383f, 2.017232f, 0.000000f, 0.000000f),
	FPlane(0.000000f, 0.000000f, 0.000000f, 0.000000f));

// A UYVY texel holds two pixels.
FIntPoint GetBufferSize(FIntPoint FrameSize, EZYLOutputTextureFormat FrameFormat)
{
	// Integer division drops an odd last column: a width of 1921 gives 960 texels, or 1920 pixels.
	return FrameFormat == ZPX_UYVY ? FIntPoint(FrameSize.X / 2, FrameSize.Y) : FrameSize;
}

bool IsFrameReadable(uint32 Stride, const uint8* FrameData, FIntPoint FrameSize, EZYLOutputTextureFormat FrameFormat)
{
	// A one-pixel UYVY frame would halve to a zero-width texture, so two is the least.
	const int32 MinWidth = FrameFormat == ZPX_UYVY ? 2 : 1;
	if (!FrameData || FrameSize.X < MinWidth || FrameSize.Y < 1)
	{
		return false;
	}
	// Four bytes per texel in both cases: a 1920-wide frame needs 3840 bytes as UYVY and 7680
	// otherwise. The 64-bit product cannot overflow, and a larger stride is accepted as row
	// padding. The caller must have FrameSize.Y such rows behind FrameData.
	const uint64 RowBytes = uint64(GetBufferSize(FrameSize, FrameFormat).X) * 4;
	return uint64(Stride) >= RowBytes;
}
}

FZYLNDIReceiverShader& FZYLNDIReceiverShader::operator=(const FZYLNDIReceiverShader& Other)
{
	// Shares the texture by reference count instead of duplicating it, so both objects upload into
	// the same image until one recreates its own.
	ReceiverBuffer = Other.ReceiverBuffer;
	return *this;
}

FZYLNDIReceiverShader::~FZYLNDIReceiverShader()
{
	// Blocks until render commands already queued have run, as they may still use this object.
	FlushRenderingCommands();
	ReceiverBuffer.SafeRelease();
}

bool FZYLNDIReceiverShader::Apply_RenderThread(FRHICommandListImmediate& RHICmdList, UTextureRenderTarget2D* OutRenderTarget, uint32 Stride, const uint8* FrameData,
	FIntPoint FrameSize, EZYLOutputTextureFormat FrameFormat)
{
	if (!OutRenderTarget || !OutRenderTarget->GetRenderTargetResource() || !OutRenderTarget->GetRenderTargetResource()->GetRenderTargetTexture())
	{
		return false;
	}
	// The upload reads FrameSize.Y rows of the buffer's width from the caller's bytes.
	if (!IsFrameReadable(Stride, FrameData, FrameSize, FrameFormat))
	{
		return false;
	}

	const FIntPoint BufferSize = GetBufferSize(FrameSize, FrameFormat);
	// Validity is tested first because the other conditions dereference the buffer. Going from
	// another format to UYVY at 1920x1080 narrows it from 1920 to 960 texels, so a new texture is
	// made.
	if (!ReceiverBuffer.IsValid() || ReceiverBuffer->GetSizeXY() != BufferSize || !EnumHasAnyFlags(ReceiverBuffer->GetFlags(), TexCreate_Dynamic))
	{
		// One format serves both layouts: for UYVY the four channels just carry the raw bytes.
		// There is no sRGB flag, so sampling does not decode and the shaders do it.
		const FRHITextureCreateDesc Desc = FRHITextureCreateDesc::Create2D(TEXT("ZYL Receiver Buffer"), BufferSize, PF_B8G8R8A8)
			.SetFlags(TexCreate_RenderTargetable | TexCreate_ShaderResource | TexCreate_Dynamic)
			.SetInitialState(ERHIAccess::SRVMask);
		ReceiverBuffer = RHICreateTexture(Desc);
	}

	FRHITexture* RenderTargetTexture = OutRenderTarget->GetRenderTargetResource()->GetRenderTargetTexture();
	if (!RenderTargetTexture)
	{
		return false;
	}

	// Measured in buffer texels, not frame pixels, so it is half the frame's width for UYVY.
	const FUpdateTextureRegion2D Region(0, 0, 0, 0, uint32(BufferSize.X), uint32(BufferSize.Y));
	if (FrameFormat != ZPX_UYVY)
	{
		RHICmdList.Transition(FRHITransitionInfo(RenderTargetTexture, ERHIAccess::Unknown, ERHIAccess::RTV));
		// Has to come before the conversion, which samples this buffer. Passing Stride lets the
		// upload skip padding at the end of each row.
		RHIUpdateTexture2D(ReceiverBuffer, 0, Region, Stride, FrameData);
		// Decodes sRGB once, without the second conversion.
		FZYLMediaUtils::InputFormatConvert_RenderThread(RHICmdList, ReceiverBuffer, OutRenderTarget, true, false);
		RHICmdList.Transition(FRHITransitionInfo(RenderTargetTexture, ERHIAccess::RTV, ERHIAccess::SRVGraphics));
		return true;
	}

	RHICmdList.Transition(FRHITransitionInfo(RenderTargetTexture, ERHIAccess::Unknown, ERHIAccess::RTV));
	FRHIRenderPassInfo RPInfo(RenderTargetTexture, ERenderTargetActions::DontLoad_Store, nullptr, 0, -1);
	RHICmdList.BeginRenderPass(RPInfo, TEXT("ZYLNDIReceiverShader"));
	{
		SCOPED_DRAW_EVENT(RHICmdList, ZYLNDIReceiverShader);

		FGlobalShaderMap* GlobalShaderMap = GetGlobalShaderMap(GShaderPlatformForFeatureLevel[GMaxRHIFeatureLevel]);
		TShaderMapRef<FMediaShadersVS> VertexShader(GlobalShaderMap);
		TShaderMapRef<FUYVYConvertPS> PixelShader(GlobalShaderMap);

		FGraphicsPipelineStateInitializer GraphicsPSOInit;
		// Copies the open pass's target formats into the pipeline state, so it must follow
		// BeginRenderPass.
		RHICmdList.ApplyCachedRenderTargets(GraphicsPSOInit);
		GraphicsPSOInit.RasterizerState = TStaticRasterizerState<>::GetRHI();
		GraphicsPSOInit.BlendState = TStaticBlendStateWriteMask<CW_RGBA>::GetRHI();
		GraphicsPSOInit.DepthStencilState = TStaticDepthStencilState<false, CF_Always>::GetRHI();
		GraphicsPSOInit.BoundShaderState.VertexDeclarationRHI = GFilterVertexDeclaration.VertexDeclarationRHI;
		GraphicsPSOInit.BoundShaderState.VertexShaderRHI = VertexShader.GetVertexShader();
		GraphicsPSOInit.BoundShaderState.PixelShaderRHI = PixelShader.GetPixelShader();
		GraphicsPSOInit.PrimitiveType = PT_TriangleStrip;
		SetGraphicsPipelineState(RHICmdList, GraphicsPSOInit, 0);

		// Writes to the bound pixel shader, so the pipeline state has to be set first. With the
		// offsets removed, 8-bit white at Y 235 becomes 219/255, and times 1.164383 that is 1.0.
		// The final true requests sRGB decoding, as in the other branch.
		PixelShader->SetParameters(RHICmdList, ReceiverBuffer, YUVToRGBMatrix, MediaShaders::YUVOffset8bits, true);

		// Recorded inside the pass, after the parameters and before the draw that reads it.
		RHIUpdateTexture2D(ReceiverBuffer, 0, Region, Stride, FrameData);

		FBufferRHIRef VertexBuffer = CreateTempMediaVertexBuffer(0.0f, 1.0f, 0.0f, 1.0f);
		RHICmdList.SetStreamSource(0, VertexBuffer, 0);
		// Two triangles from a four-vertex strip, drawn as one instance.
		RHICmdList.DrawPrimitive(0, 2, 1);
		// The pass must be closed first, since the transition and copy below are not allowed
		// inside one.
		RHICmdList.EndRenderPass();
		RHICmdList.Transition(FRHITransitionInfo(RenderTargetTexture, ERHIAccess::RTV, ERHIAccess::SRVGraphics));
		TransitionAndCopyTexture(RHICmdList, RenderTargetTexture, OutRenderTarget->GetRenderTargetResource()->TextureRHI->GetTexture2D(), FRHICopyTextureInfo());
		VertexBuffer.SafeRelease();
	}
	return true;
}
