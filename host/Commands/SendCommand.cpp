#include "HostCommand.h"
#include "HostEngine.h"
#include "HostImages.h"
#include "HostOptions.h"

#include "Engine/TextureRenderTarget2D.h"
#include "RHI.h"
#include "ZYLMediaUtils.h"

#include <cstdio>
#include <string>

// velmora send --layout uyvy|bgra|rgba IN.png -o OUT.raw: the image as a sender's frame,
// sRGB-encoded 8-bit rows without padding; UYVY packs each pixel pair into four bytes U, Y0, V, Y1.
int RunSendCommand(FHostArgs& Args)
{
	const std::string Layout = Args.Require("--layout");
	const std::filesystem::path OutputPath = Args.RequirePath("-o");
	const std::filesystem::path InputPath = Args.RequirePositional("IN.png");
	Args.Finish();
	if (Layout != "uyvy" && Layout != "bgra" && Layout != "rgba")
	{
		FailUsage("option --layout: expected uyvy, bgra or rgba, got " + QuoteUserText(Layout));
	}

	FHostOutputFiles Outputs;
	Outputs.Add(OutputPath);
	Outputs.RefuseInput(InputPath);
	const FHostImage Image = LoadHostImage(InputPath);
	const bool bUyvy = Layout == "uyvy";
	if (bUyvy && Image.Width < 2)
	{
		FailInput(InputPath.string() + ": a UYVY frame needs an image at least 2 pixels wide");
	}
	// A UYVY texel holds a pixel pair and lands in memory as B, G, R, A = U, Y0, V, Y1.
	const EZYLPixelLayoutFormat PixelLayout = bUyvy ? ZPL_UYVY : Layout == "bgra" ? ZPL_BGRA : ZPL_RGBA;
	const EPixelFormat Format = Layout == "rgba" ? PF_R8G8B8A8 : PF_B8G8R8A8;
	const FIntPoint FrameSize(bUyvy ? Image.Width / 2 : Image.Width, Image.Height);

	StartHostEngine();
	std::unique_ptr<UTextureRenderTarget2D> Source = MakeFaceRenderTarget(Image);
	bool bSent = false;
	std::vector<uint8> Bytes;
	RunOnRenderingThread([&](FRHICommandListImmediate& RHICmdList)
	{
		TRefCountPtr<FRHITexture> Destination = RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("SendFrame"), FrameSize, Format).SetFlags(TexCreate_ShaderResource));
		bSent = FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(RHICmdList, Source.get(), Destination, PixelLayout, Format);
		if (bSent)
		{
			// The texels as stored are the frame's bytes; the frame's rows have no padding.
			uint32 Stride = 0;
			const uint8* Texels = static_cast<const uint8*>(RHILockTexture2D(Destination, 0, RLM_ReadOnly, Stride, false));
			const size_t RowBytes = size_t(FrameSize.X) * 4;
			for (int32 Y = 0; Y < FrameSize.Y; ++Y)
			{
				Bytes.insert(Bytes.end(), Texels + size_t(Y) * Stride, Texels + size_t(Y) * Stride + RowBytes);
			}
			RHIUnlockTexture2D(Destination, 0, false);
		}
	});
	if (!bSent)
	{
		FailInput(InputPath.string() + ": the frame was not converted");
	}
	Outputs.Write(OutputPath, std::move(Bytes));
	Outputs.Commit();
	// A UYVY texel packs pixels 2i and 2i + 1: an odd last column has no pair and is left out.
	const int32 SentWidth = bUyvy ? FrameSize.X * 2 : FrameSize.X;
	std::printf("%s (%s, %dx%d pixels, %d bytes a row", OutputPath.c_str(), Layout.c_str(), SentWidth, Image.Height, FrameSize.X * 4);
	if (SentWidth != Image.Width)
	{
		std::printf("; the last column of the %d-pixel-wide image is left out: UYVY carries pixels in pairs", Image.Width);
	}
	std::printf(")\n");
	return 0;
}
