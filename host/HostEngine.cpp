#include "HostEngine.h"

#include "HostCommand.h"

#include "EngineStartup.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Interfaces/IPluginManager.h"
#include "Modules/ModuleManager.h"
#include "RenderingThread.h"
#include "RHI.h"
#include "TextureResource.h"

#include <system_error>

namespace fs = std::filesystem;

namespace
{
bool GEngineRunning = false;
}

fs::path GetHostExecutableDirectory()
{
	std::error_code Error;
	const fs::path Executable = fs::read_symlink("/proc/self/exe", Error);
	if (Error)
	{
		FailInput("cannot find the running executable: " + Error.message());
	}
	return Executable.parent_path();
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
	return RHIGetStats().ValidationErrors;
}

bool IsHostEngineRunning()
{
	return GEngineRunning;
}

void RunOnRenderingThread(std::function<void(FRHICommandListImmediate&)> Work)
{
	ENQUEUE_RENDER_COMMAND(VelmoraHostWork)([Work = std::move(Work)](FRHICommandListImmediate& RHICmdList) { Work(RHICmdList); });
	FlushRenderingCommands();
}

std::unique_ptr<UTextureRenderTarget2D> MakeFaceRenderTarget(const FHostImage& Image)
{
	auto Target = std::make_unique<UTextureRenderTarget2D>();
	const bool bSrgb = Image.Kind == EHostPixels::Srgb8;
	Target->InitCustomFormat(uint32(Image.Width), uint32(Image.Height), bSrgb ? PF_R8G8B8A8 : PF_A32B32G32R32F, !bSrgb);
	UTextureRenderTarget2D* Raw = Target.get();
	RunOnRenderingThread([Raw, &Image, bSrgb](FRHICommandListImmediate& RHICmdList)
	{
		FRHITexture* Texture = Raw->GetRenderTargetResource()->GetRenderTargetTexture();
		const uint32 Pitch = uint32(Image.Width) * (bSrgb ? 4u : 16u);
		const uint8* Data = bSrgb ? Image.Bytes.data() : reinterpret_cast<const uint8*>(Image.Floats.data());
		RHIUpdateTexture2D(Texture, 0, FUpdateTextureRegion2D(0, 0, 0, 0, uint32(Image.Width), uint32(Image.Height)), Pitch, Data);
		RHICmdList.Transition(FRHITransitionInfo(Texture, ERHIAccess::Unknown, ERHIAccess::SRVMask));
	});
	return Target;
}

std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> MakeFaceRenderTargets(const std::array<FHostImage, 6>& Faces)
{
	std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> Targets;
	for (size_t i = 0; i < Faces.size(); ++i)
	{
		Targets[i] = MakeFaceRenderTarget(Faces[i]);
	}
	return Targets;
}

std::unique_ptr<UTextureRenderTarget2D> MakeOutputRenderTarget(FIntPoint Size, bool bSeparateShaderTexture)
{
	auto Target = std::make_unique<UTextureRenderTarget2D>();
	Target->ClearColor = FLinearColor::Black;
	Target->bSeparateShaderTexture = bSeparateShaderTexture;
	Target->InitCustomFormat(uint32(Size.X), uint32(Size.Y), PF_A32B32G32R32F, true);
	return Target;
}

FHostImage ReadRenderTarget(UTextureRenderTarget2D* Target)
{
	TArray<FLinearColor> Pixels;
	FIntPoint Size(0, 0);
	RunOnRenderingThread([Target, &Pixels, &Size](FRHICommandListImmediate& RHICmdList)
	{
		FRHITexture* Texture = Target->GetRenderTargetResource()->TextureRHI;
		Size = FIntPoint(int32(Texture->GetSizeX()), int32(Texture->GetSizeY()));
		RHICmdList.ReadSurfaceFloatData(Texture, FIntRect(0, 0, Size.X, Size.Y), Pixels);
	});
	FHostImage Image = FHostImage::MakeLinear(Size.X, Size.Y);
	for (int32 Y = 0; Y < Size.Y; ++Y)
	{
		for (int32 X = 0; X < Size.X; ++X)
		{
			Image.SetLinear(X, Y, Pixels[Y * Size.X + X]);
		}
	}
	return Image;
}
