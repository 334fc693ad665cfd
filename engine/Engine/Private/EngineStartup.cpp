/*
 * Brings rendering up in dependency order, RHI first and rendering thread last, and on shutdown
 * drains queued commands before stopping that thread.
 */
#include "EngineStartup.h"
#include "GlobalShader.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "RenderingThread.h"
#include "RenderResource.h"
#include "RHI.h"
#include "ShaderCore.h"

#include <dlfcn.h>

void FEngineStartup::Init(const FEngineStartupOptions& Options)
{
	RHIInit();
	AddShaderSourceDirectoryMapping(FString(TEXT("/Engine")), FString(VELMORA_ENGINE_SHADERS_DIR));
	SetShaderCacheDirectory(Options.ShaderCacheDirectory);
	FRenderResource::InitPreRHIResources();
	// The engine's own module libraries sit beside this one.
	Dl_info Info{};
	if (dladdr(reinterpret_cast<void*>(&FEngineStartup::Init), &Info) && Info.dli_fname)
	{
		// dli_fname is the path of the library that holds Init; its folder must be registered
		// before the Renderer module is looked up below.
		FModuleManager::Get().AddBinariesDirectory(*FPaths::GetPath(FString(Info.dli_fname)), false);
	}
	FModuleManager::Get().LoadModuleChecked(FName(TEXT("Renderer")));
	if (Options.bThreadedRendering)
	{
		StartRenderingThread();
	}
}

void FEngineStartup::Shutdown()
{
	FlushRenderingCommands();
	StopRenderingThread();
	FRHICommandListExecutor::GetImmediateCommandList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
}
