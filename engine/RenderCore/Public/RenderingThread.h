#pragma once

#include "CoreMinimal.h"
#include "RHICommandList.h"

#include <functional>

#ifndef RENDERCORE_API
#define RENDERCORE_API DLLEXPORT
#endif

// Starts the thread that runs render commands; while it runs, IsInRenderingThread is true only there.
RENDERCORE_API void StartRenderingThread();
// Runs what is queued, then ends the thread; the game thread renders again.
RENDERCORE_API void StopRenderingThread();

// Runs the command at once on the rendering thread (or on the game thread while rendering is
// not threaded), else queues it for the rendering thread.
RENDERCORE_API void EnqueueRenderCommand(const TCHAR* CommandName, std::function<void(FRHICommandListImmediate&)> Command);

// Waits until every render command queued so far has run.
RENDERCORE_API void FlushRenderingCommands();

#define ENQUEUE_RENDER_COMMAND(Type) \
	[](auto&& Lambda) { EnqueueRenderCommand(TEXT(#Type), std::function<void(FRHICommandListImmediate&)>(std::forward<decltype(Lambda)>(Lambda))); }

// Lets the game thread wait for the render commands queued before BeginFence.
class RENDERCORE_API FRenderCommandFence
{
public:
	FRenderCommandFence();
	~FRenderCommandFence();
	void BeginFence();
	bool IsFenceComplete() const;
	void Wait() const;

private:
	struct FState;
	FState* State;
};
