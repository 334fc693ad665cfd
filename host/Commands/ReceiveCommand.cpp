#include "HostCommand.h"
#include "HostEngine.h"
#include "HostImages.h"
#include "HostOptions.h"
#include "HostRawFrame.h"

#include "Engine/TextureRenderTarget2D.h"
#include "ZYLNDIReceiverShader.h"

#include <cstdio>
#include <limits>
#include <string>

// velmora receive --format uyvy|bgra --size WxH [--stride N] IN.raw -o OUT.png: one received
// frame of raw bytes, rows Stride bytes apart (tight by default), as an image.
int RunReceiveCommand(FHostArgs& Args)
{
	const std::string Format = Args.Require("--format");
	const std::optional<FIntPoint> Size = Args.GetSize("--size", HostMaxImageSide);
	const int32 StrideOption = Args.GetInt("--stride", 0, 1, std::numeric_limits<int32>::max());
	const std::filesystem::path OutputPath = Args.RequirePath("-o");
	const std::filesystem::path InputPath = Args.RequirePositional("IN.raw");
	Args.Finish();
	if (!Size)
	{
		FailUsage("missing option --size");
	}
	if (Format != "uyvy" && Format != "bgra")
	{
		FailUsage("option --format: expected uyvy or bgra, got " + QuoteUserText(Format));
	}
	const bool bUyvy = Format == "uyvy";
	if (bUyvy && Size->X < 2)
	{
		FailUsage("option --size: a UYVY frame is at least 2 pixels wide");
	}
	CheckImageExtension(OutputPath);

	// UYVY holds a pixel pair in four bytes; an odd last column is dropped.
	const uint64 RowBytes = uint64(bUyvy ? Size->X / 2 : Size->X) * 4;
	const uint64 Stride = StrideOption > 0 ? uint64(StrideOption) : RowBytes;
	if (Stride < RowBytes)
	{
		FailUsage("option --stride: " + std::to_string(Stride) + " is below the " + std::to_string(RowBytes) + " bytes of a row");
	}
	FHostOutputFiles Outputs;
	Outputs.Add(OutputPath);
	Outputs.RefuseInput(InputPath);
	FHostInputFile File(InputPath);
	const uint64 Needed = uint64(Size->Y - 1) * Stride + RowBytes;
	const std::vector<uint8> Bytes = ReadRawFrame(File, Needed, "a " + std::to_string(Size->X) + "x" + std::to_string(Size->Y) + " " + Format + " frame");

	// The module draws frame pixel x into column x; UYVY carries no pixel for the odd last column,
	// so the image holds only the columns the frame carries.
	const FIntPoint ImageSize(bUyvy ? Size->X / 2 * 2 : Size->X, Size->Y);
	StartHostEngine();
	const EHostPixels Pixels = GetFilePixels(OutputPath);
	std::unique_ptr<UTextureRenderTarget2D> Target = MakeOutputRenderTarget(ImageSize, Pixels);
	bool bReceived = false;
	{
		// Made and destroyed here: its destructor waits for the rendering thread.
		FZYLNDIReceiverShader Receiver;
		RunOnRenderingThread([&](FRHICommandListImmediate& RHICmdList)
		{
			bReceived = Receiver.Apply_RenderThread(RHICmdList, Target.get(), uint32(Stride), Bytes.data(), *Size, bUyvy ? ZPX_UYVY : ZPX_BGRA);
		});
	}
	if (!bReceived)
	{
		FailInput(InputPath.string() + ": the frame was not received");
	}
	SaveRenderTarget(Outputs, OutputPath, Target.get());
	Outputs.Commit();
	std::printf("%s (%dx%d pixels", OutputPath.c_str(), ImageSize.X, ImageSize.Y);
	if (ImageSize.X != Size->X)
	{
		std::printf("; the last column of the %d-pixel-wide frame is left out: UYVY carries pixels in pairs", Size->X);
	}
	std::printf(")\n");
	return 0;
}
