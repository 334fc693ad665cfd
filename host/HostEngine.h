#pragma once

// The engine as the host runs it: threaded rendering, the module loaded, render targets made
// from images and read back into images.

#include "HostImages.h"

#include "CoreMinimal.h"
#include "RHICommandList.h"

#include <filesystem>
#include <functional>
#include <memory>

class UTextureRenderTarget2D;

// The folder holding the running executable.
std::filesystem::path GetHostExecutableDirectory();

// Starts the engine with a rendering thread and loads VelmoraShaders; once per process.
void StartHostEngine();
// Stops the rendering thread; returns the number of Vulkan validation errors seen since start-up.
uint32 StopHostEngine();
bool IsHostEngineRunning();

// Runs Work on the rendering thread and waits for it.
void RunOnRenderingThread(std::function<void(FRHICommandListImmediate&)> Work);

// A render target holding Image, readable by shaders: 8-bit sRGB images in an sRGB target (so that
// sampling gives linear colour), float images in a float target.
std::unique_ptr<UTextureRenderTarget2D> MakeFaceRenderTarget(const FHostImage& Image);
std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> MakeFaceRenderTargets(const std::array<FHostImage, 6>& Faces);
// A float render target to draw into, cleared to black.
std::unique_ptr<UTextureRenderTarget2D> MakeOutputRenderTarget(FIntPoint Size, bool bSeparateShaderTexture);
// The shader-readable texture of Target, as a linear float image.
FHostImage ReadRenderTarget(UTextureRenderTarget2D* Target);
