#pragma once

#include "CoreMinimal.h"

#ifndef ENGINE_API
#define ENGINE_API DLLEXPORT
#endif

struct FEngineStartupOptions
{
	// Render commands run on their own thread; otherwise the game thread renders.
	bool bThreadedRendering = false;
	// Where compiled shaders are kept between runs; empty keeps none.
	FString ShaderCacheDirectory;
};

// What the engine does before it loads plug-in modules: the RHI, the engine's shader directory,
// the renderer module and, when asked, the rendering thread.
struct ENGINE_API FEngineStartup
{
	static void Init(const FEngineStartupOptions& Options);
	static void Shutdown();
};
