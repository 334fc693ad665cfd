/*
 * Brings the engine up and down and moves images between CPU memory and render targets. Target
 * objects are made on the calling thread, while uploads, conversion draws and read-backs go
 * through RunOnRenderingThread, which waits for the work; the lambdas given to it can therefore
 * capture locals by reference. StartHostEngine has to come before any of that, and GEngineRunning
 * records that it did. Reading goes through WithTargetPixels, which converts a target of another
 * kind first and then hands over the locked texels, to be copied into an image or encoded on the
 * spot.
 */
#include "HostEngine.h"

#include "HostCommand.h"

#include "EngineStartup.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Interfaces/IPluginManager.h"
#include "Modules/ModuleManager.h"
#include "RenderingThread.h"
#include "RHI.h"
#include "TextureResource.h"
#include "ZYLMediaUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// A plain bool without a lock: starting, stopping and asking belong on one thread.
bool GEngineRunning = false;
}

fs::path GetHostExecutableDirectory()
{
	std::error_code Error;
	// The kernel's link names the real file whatever the working directory or argv[0]. For
	// /b/bin/velmora the result is /b/bin, and StartHostEngine goes one folder up to /b to find
	// /b/lib and /b/ShaderCache.
	const fs::path Executable = fs::read_symlink("/proc/self/exe", Error);
	if (Error)
	{
		FailInput("cannot find the running executable: " + Error.message());
	}
	return Executable.parent_path();
}

std::future<void> PreloadHostEngine()
{
	// launch::async forces a thread of its own; the default policy may put the call off until the
	// wait, and then nothing would overlap with the decoding.
	return std::async(std::launch::async, [] { RHITryInitEarly(); });
}

void StartHostEngine()
{
	if (GEngineRunning)
	{
		return;
	}
	// The build puts programs in bin/, libraries in lib/ and the shader cache beside them.
	const fs::path BuildDirectory = GetHostExecutableDirectory().parent_path();
	FEngineStartupOptions Options;
	Options.bThreadedRendering = true;
	Options.ShaderCacheDirectory = FString((BuildDirectory / "ShaderCache").string().c_str());
	FEngineStartup::Init(Options);
	// Set before the module loads, so that StopHostEngine still shuts the engine down when the
	// load below fails.
	GEngineRunning = true;
	// The command trace is for tests and tools; the host records without keeping one.
	ENQUEUE_RENDER_COMMAND(DisableTrace)([](FRHICommandListImmediate& RHICmdList) { RHICmdList.GetTrace().SetEnabled(false); });

	IPluginManager::Get().AddPluginSearchPath(FString(VELMORA_PLUGINS_DIR));
	FModuleManager::Get().AddBinariesDirectory(*FString((BuildDirectory / "lib").string().c_str()), false);
	if (!FModuleManager::Get().LoadModule(FName(TEXT("VelmoraShaders"))))
	{
		FailInput("the module VelmoraShaders could not be loaded from " + (BuildDirectory / "lib").string());
	}
}

uint32 StopHostEngine()
{
	if (!GEngineRunning)
	{
		return 0;
	}
	FEngineStartup::Shutdown();
	GEngineRunning = false;
	// Read after the shutdown, so that errors the validation layer reports during the teardown are
	// counted too.
	return RHIGetStats().ValidationErrors;
}

bool IsHostEngineRunning()
{
	return GEngineRunning;
}

void ExitSkippingHostEngineTeardown()
{
	if (GEngineRunning && !RHIGetStats().bValidationEnabled)
	{
		// _Exit runs no destructors or exit handlers and need not flush stdio, so buffered output
		// is written out first or it could be lost.
		std::fflush(nullptr);
		std::_Exit(0);
	}
}

void RunOnRenderingThread(std::function<void(FRHICommandListImmediate&)> Work)
{
	// Work moves into the queued command, and the flush returns only once that command has run.
	// Callers rely on this: results written through captured references are ready when the call
	// returns, and captured locals are still alive while Work runs.
	ENQUEUE_RENDER_COMMAND(VelmoraHostWork)([Work = std::move(Work)](FRHICommandListImmediate& RHICmdList) { Work(RHICmdList); });
	FlushRenderingCommands();
}

EHostPixels GetFilePixels(const fs::path& Path)
{
	// Anything but .hdr, in any case, counts as 8-bit here; unknown extensions are refused later
	// by EncodeHostPixels.
	return strcasecmp(Path.extension().c_str(), ".hdr") == 0 ? EHostPixels::LinearFloat : EHostPixels::Srgb8;
}

EHostPixels GetTargetPixels(const UTextureRenderTarget2D& Target)
{
	// Both the format and the sRGB flag have to match, the pair that InitRenderTarget sets for an
	// 8-bit target.
	return Target.GetFormat() == PF_R8G8B8A8 && Target.IsSRGB() ? EHostPixels::Srgb8 : EHostPixels::LinearFloat;
}

namespace
{
// One texture serves both drawing and sampling: nothing is copied between two.
void InitRenderTarget(UTextureRenderTarget2D& Target, FIntPoint Size, EHostPixels Pixels)
{
	const bool bSrgb = Pixels == EHostPixels::Srgb8;
	// The last argument forces linear gamma, so it is the opposite of bSrgb. The float format has
	// four 32-bit channels, 16 bytes a pixel, the same layout as an FHostImage's floats, so rows
	// can be copied without converting them.
	Target.InitCustomFormat(uint32(Size.X), uint32(Size.Y), bSrgb ? PF_R8G8B8A8 : PF_A32B32G32R32F, !bSrgb);
}


void UploadImage(FRHICommandListImmediate& RHICmdList, UTextureRenderTarget2D* Target, const FHostImage& Image)
{
	FRHITexture* Texture = Target->GetRenderTargetResource()->GetRenderTargetTexture();
	const bool bSrgb = Image.Kind == EHostPixels::Srgb8;
	// Image rows are tight: a face 512 pixels wide has a pitch of 2048 bytes as sRGB and 8192 as
	// float.
	const uint32 Pitch = uint32(Image.Width) * (bSrgb ? 4u : 16u);
	const uint8* Data = bSrgb ? Image.Bytes.data() : reinterpret_cast<const uint8*>(Image.Floats.data());
	RHIUpdateTexture2D(Texture, 0, FUpdateTextureRegion2D(0, 0, 0, 0, uint32(Image.Width), uint32(Image.Height)), Pitch, Data);
	// Leaves the texture readable by shaders, since the next use of a face is to be sampled.
	RHICmdList.Transition(FRHITransitionInfo(Texture, ERHIAccess::Unknown, ERHIAccess::SRVMask));
}
}

std::unique_ptr<UTextureRenderTarget2D> MakeFaceRenderTarget(const FHostImage& Image)
{
	auto Target = std::make_unique<UTextureRenderTarget2D>();
	InitRenderTarget(*Target, FIntPoint(Image.Width, Image.Height), Image.Kind);
	RunOnRenderingThread([&Target, &Image](FRHICommandListImmediate& RHICmdList) { UploadImage(RHICmdList, Target.get(), Image); });
	return Target;
}

std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> MakeFaceRenderTargets(const std::array<FHostImage, 6>& Faces)
{
	std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> Targets;
	for (size_t i = 0; i < Faces.size(); ++i)
	{
		Targets[i] = std::make_unique<UTextureRenderTarget2D>();
		InitRenderTarget(*Targets[i], FIntPoint(Faces[i].Width, Faces[i].Height), Faces[i].Kind);
	}
	// One command uploads all six, so the calling thread waits once instead of six times. Faces
	// must stay alive until then, which the flush ensures.
	RunOnRenderingThread([&Targets, &Faces](FRHICommandListImmediate& RHICmdList)
	{
		for (size_t i = 0; i < Faces.size(); ++i)
		{
			UploadImage(RHICmdList, Targets[i].get(), Faces[i]);
		}
	});
	return Targets;
}

std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> MakeFaceRenderTargets(FCubeFaceFiles& Files)
{
	// Started before the decoding so that the two overlap. If Decode throws, the future's
	// destructor still joins the thread before the error leaves this function.
	std::future<void> Preload = PreloadHostEngine();
	const std::array<FHostImage, 6> Faces = Files.Decode();
	// wait, not get: get would rethrow an exception from the preload, while here only its end
	// matters, so that StartHostEngine does not run beside it.
	Preload.wait();
	StartHostEngine();
	return MakeFaceRenderTargets(Faces);
}

std::unique_ptr<UTextureRenderTarget2D> MakeOutputRenderTarget(FIntPoint Size, EHostPixels Pixels)
{
	auto Target = std::make_unique<UTextureRenderTarget2D>();
	// Set before InitRenderTarget makes the resource, so that the resource is created with this
	// clear colour.
	Target->ClearColor = FLinearColor::Black;
	InitRenderTarget(*Target, Size, Pixels);
	return Target;
}

std::unique_ptr<UTextureRenderTarget2D> CopyRenderTarget(UTextureRenderTarget2D* Source, EHostPixels Pixels)
{
	std::unique_ptr<UTextureRenderTarget2D> Target = MakeOutputRenderTarget(FIntPoint(Source->SizeX, Source->SizeY), Pixels);
	// Written on the rendering thread and read here only after RunOnRenderingThread has returned,
	// so it needs no lock.
	bool bCopied = false;
	RunOnRenderingThread([Source, &Target, &bCopied](FRHICommandListImmediate& RHICmdList)
	{
		// A plain copy draw: sampling decodes an sRGB source, an sRGB target encodes what is written.
		bCopied = FZYLMediaUtils::InputFormatConvert_RenderThread(RHICmdList, Source->GetRenderTargetResource()->GetRenderTargetTexture(), Target.get(), false, false);
		RHICmdList.Transition(FRHITransitionInfo(Target->GetRenderTargetResource()->GetRenderTargetTexture(), ERHIAccess::Unknown, ERHIAccess::SRVMask));
	});
	if (!bCopied)
	{
		FailInput("an image could not be converted on the device");
	}
	return Target;
}

namespace
{
// Runs Work on the rendering thread with Target's texels as Pixels, where they are: converted on
// the device first when the target holds another kind.
void WithTargetPixels(UTextureRenderTarget2D* Target, EHostPixels Pixels, const std::function<void(const FHostPixelView&)>& Work)
{
	if (GetTargetPixels(*Target) != Pixels)
	{
		checkf(Pixels == EHostPixels::Srgb8, TEXT("Only float render targets are read as another kind"));
		// The copy already holds Pixels, so the inner call goes straight to the read and the
		// recursion is one level deep. The temporary target lives until the end of this statement,
		// after Work is done.
		WithTargetPixels(CopyRenderTarget(Target, Pixels).get(), Pixels, Work);
		return;
	}
	RunOnRenderingThread([Target, Pixels, &Work](FRHICommandListImmediate& RHICmdList)
	{
		FRHITexture* Texture = Target->GetRenderTargetResource()->GetRenderTargetTexture();
		uint32 Stride = 0;
		const void* Texels = RHILockTexture2D(Texture, 0, RLM_ReadOnly, Stride, false);
		// The view points into the locked texture and is valid only until the unlock below, so
		// Work has to copy or encode the texels and must not keep the view.
		Work(FHostPixelView(Target->SizeX, Target->SizeY, Pixels, Texels, Stride));
		RHIUnlockTexture2D(Texture, 0, false);
	});
}
}

namespace
{
// An image of Target's size holding Pixels, all zero: its memory is touched already, so that the
// copy into it is not slowed by page faults.
FHostImage MakeImageFor(const UTextureRenderTarget2D& Target, EHostPixels Pixels)
{
	FHostImage Image;
	Image.Width = Target.SizeX;
	Image.Height = Target.SizeY;
	Image.Kind = Pixels;
	// Four values a pixel, bytes or floats alike: 512 x 512 gives 1048576. The sides are widened
	// to size_t before they are multiplied.
	const size_t Values = size_t(Image.Width) * size_t(Image.Height) * 4;
	if (Pixels == EHostPixels::Srgb8)
	{
		Image.Bytes.resize(Values);
	}
	else
	{
		Image.Floats.resize(Values);
	}
	return Image;
}

// Image must already have Target's size and its buffer for Image.Kind, as MakeImageFor gives it;
// nothing is resized here.
void CopyRenderTargetInto(UTextureRenderTarget2D* Target, FHostImage& Image)
{
	WithTargetPixels(Target, Image.Kind, [&Image](const FHostPixelView& Texels)
	{
		uint8* Out = Image.Kind == EHostPixels::Srgb8 ? Image.Bytes.data() : reinterpret_cast<uint8*>(Image.Floats.data());
		const size_t RowBytes = size_t(Image.Width) * (Image.Kind == EHostPixels::Srgb8 ? 4 : 16);
		for (int32 Y = 0; Y < Image.Height; ++Y)
		{
			// Copied row by row because the locked texture's stride may be larger than RowBytes,
			// while the image's rows are tight.
			std::memcpy(Out + size_t(Y) * RowBytes, Texels.Row(Y), RowBytes);
		}
	});
}
}

FHostImage ReadRenderTarget(UTextureRenderTarget2D* Target, EHostPixels Pixels)
{
	FHostImage Image = MakeImageFor(*Target, Pixels);
	CopyRenderTargetInto(Target, Image);
	return Image;
}

std::vector<uint8> EncodeRenderTarget(UTextureRenderTarget2D* Target, const fs::path& Path)
{
	std::vector<uint8> Encoded;
	// The encoder runs on the rendering thread while the texture is locked, which saves an
	// image-sized copy; other rendering commands wait meanwhile.
	WithTargetPixels(Target, GetFilePixels(Path), [&](const FHostPixelView& Texels) { Encoded = EncodeHostPixels(Path, Texels); });
	return Encoded;
}

void SaveRenderTarget(FHostOutputFiles& Outputs, const fs::path& Path, UTextureRenderTarget2D* Target)
{
	Outputs.Write(Path, EncodeRenderTarget(Target, Path));
}

std::array<FHostImage, 6> ReadRenderTargets(const std::array<std::unique_ptr<UTextureRenderTarget2D>, 6>& Targets, EHostPixels Pixels)
{
	// Every conversion is recorded before the first read-back waits, so that the six run in one
	// submission and the later read-backs wait for nothing.
	std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> Converted;
	for (size_t i = 0; i < Targets.size(); ++i)
	{
		// Targets that already hold Pixels keep a null entry in Converted and are read directly
		// below.
		if (GetTargetPixels(*Targets[i]) != Pixels)
		{
			Converted[i] = CopyRenderTarget(Targets[i].get(), Pixels);
		}
	}
	// The images' memory is touched on six threads while the device works, rather than by six
	// copies one after another.
	std::array<std::future<FHostImage>, 6> Made;
	for (size_t i = 0; i < Targets.size(); ++i)
	{
		// Each thread only reads its own target's size. The futures join when they are destroyed,
		// so an exception in the loop below cannot leave a thread using Targets after this
		// function has ended.
		Made[i] = std::async(std::launch::async, [&Targets, Pixels, i] { return MakeImageFor(*Targets[i], Pixels); });
	}
	std::array<FHostImage, 6> Images;
	for (size_t i = 0; i < Targets.size(); ++i)
	{
		Images[i] = Made[i].get();
		// Either source now holds Pixels, so WithTargetPixels does not convert a second time.
		CopyRenderTargetInto(Converted[i] ? Converted[i].get() : Targets[i].get(), Images[i]);
	}
	return Images;
}
