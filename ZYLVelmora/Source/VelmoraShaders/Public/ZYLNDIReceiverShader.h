#pragma once

#include "CoreMinimal.h"
#include "RHICommandList.h"
#include "ZYLTextureFormats.h"

class UTextureRenderTarget2D;

// Turns the bytes of received NDI video frames into the image of a render target, keeping one
// upload texture from frame to frame.
class VELMORASHADERS_API FZYLNDIReceiverShader
{
public:
	FZYLNDIReceiverShader() = default;
	FZYLNDIReceiverShader(const FZYLNDIReceiverShader& Other) = default;
	FZYLNDIReceiverShader& operator=(const FZYLNDIReceiverShader& Other);
	// Waits for the rendering commands queued so far: never destroy this on the rendering thread.
	~FZYLNDIReceiverShader();

	// Rendering thread, outside a render pass. Row r of the frame starts at FrameData + r * Stride.
	// ZPX_UYVY frames hold U, Y0, V, Y1 per pixel pair (an odd last column is dropped); every other
	// format is taken as four bytes per pixel, B, G, R, A. Returns false, having created and
	// recorded nothing, when the target has no render-target texture or when the frame is not one:
	// no bytes, a size below one pixel (two for UYVY) or a stride shorter than a row.
	bool Apply_RenderThread(FRHICommandListImmediate& RHICmdList, UTextureRenderTarget2D* OutRenderTarget, uint32 Stride, const uint8* FrameData, FIntPoint FrameSize,
		EZYLOutputTextureFormat FrameFormat);

	// The upload texture: null until the first frame, replaced when the frame no longer fits it.
	TRefCountPtr<FRHITexture> ReceiverBuffer;
};
