#pragma once

// The engine as the host runs it: threaded rendering, the module loaded, render targets made
// from images and read back into images.

#include "HostImages.h"

#include "CoreMinimal.h"
#include "RHICommandList.h"

#include <filesystem>
#include <functional>
#include <future>
#include <memory>

class UTextureRenderTarget2D;

// The folder holding the running executable.
std::filesystem::path GetHostExecutableDirectory();

// Brings up the Vulkan device on a thread of its own, e.g. while the inputs decode, so that
// StartHostEngine finds it made. Quiet where it fails: bad input found meanwhile still fails with
// its own message, and a device that cannot start is reported by StartHostEngine. Wait for the
// future before StartHostEngine; it also waits when it goes.
std::future<void> PreloadHostEngine();
// Starts the engine with a rendering thread and loads VelmoraShaders; once per process.
void StartHostEngine();
// Stops the rendering thread; returns the number of Vulkan validation errors seen since start-up.
uint32 StopHostEngine();
bool IsHostEngineRunning();
// Ends the process at once after a successful run, without the engine's orderly teardown, which
// frees nothing that outlives the process. With the validation layer on it returns instead: the
// teardown is where the layer reports objects left alive.
void ExitSkippingHostEngineTeardown();

// Runs Work on the rendering thread and waits for it.
void RunOnRenderingThread(std::function<void(FRHICommandListImmediate&)> Work);

// The pixels a file of Path's extension holds: 8-bit sRGB for .png, linear float for .hdr.
EHostPixels GetFilePixels(const std::filesystem::path& Path);

// The pixels Target holds: 8-bit sRGB or linear float.
EHostPixels GetTargetPixels(const UTextureRenderTarget2D& Target);
// A render target holding Image, readable by shaders: 8-bit sRGB images in an sRGB target (so that
// sampling gives linear colour), float images in a float target.
std::unique_ptr<UTextureRenderTarget2D> MakeFaceRenderTarget(const FHostImage& Image);
std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> MakeFaceRenderTargets(const std::array<FHostImage, 6>& Faces);
// Decodes Files, starts the engine (its driver loading while the faces decode) and uploads them;
// the decoded pixels go once uploaded, before anything else is made.
std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> MakeFaceRenderTargets(FCubeFaceFiles& Files);
// A render target of Pixels to draw into, cleared to black. Shaders write linear colour either way;
// an 8-bit target stores it sRGB-encoded, as a PNG holds it.
std::unique_ptr<UTextureRenderTarget2D> MakeOutputRenderTarget(FIntPoint Size, EHostPixels Pixels);
// The same image as Source in a new target of Pixels, converted on the device.
std::unique_ptr<UTextureRenderTarget2D> CopyRenderTarget(UTextureRenderTarget2D* Source, EHostPixels Pixels);
// The render-target texture of Target as an image of Pixels: its texels as stored when the target
// holds Pixels, else converted on the device first.
FHostImage ReadRenderTarget(UTextureRenderTarget2D* Target, EHostPixels Pixels);
// Target's texels encoded by Path's extension (see EncodeHostPixels) straight from the texture.
std::vector<uint8> EncodeRenderTarget(UTextureRenderTarget2D* Target, const std::filesystem::path& Path);
// Encodes Target into Path, which must have been added to Outputs.
void SaveRenderTarget(FHostOutputFiles& Outputs, const std::filesystem::path& Path, UTextureRenderTarget2D* Target);
std::array<FHostImage, 6> ReadRenderTargets(const std::array<std::unique_ptr<UTextureRenderTarget2D>, 6>& Targets, EHostPixels Pixels);
