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

// Runs the command at once on the rendering thread, or on the game thread while rendering is
// not threaded. Anything else queues it for the rendering thread: the thread when one runs,
// else the game thread at its next FlushRenderingCommands.
RENDERCORE_API void EnqueueRenderCommand(const TCHAR* CommandName, std::function<void(FRHICommandListImmediate&)> Command);

// Waits until every render command queued so far has run. On the game thread while rendering is
// not threaded, runs the queued commands itself.
RENDERCORE_API void FlushRenderingCommands();

// The command list a render command body records on.
inline FRHICommandListImmediate& GetImmediateCommandList_ForRenderCommand()
{
	return FRHICommandListExecutor::GetImmediateCommandList();
}

// Render commands run so far under one name (the type name given to ENQUEUE_RENDER_COMMAND), in
// the stat group "STATGROUP_RenderThreadCommands", with the time spent in them.
struct FRenderCommandStat
{
	uint64 Count = 0;
	double Seconds = 0;
};
RENDERCORE_API FRenderCommandStat GetRenderCommandStat(const TCHAR* CommandName);

// An object the rendering thread may still use: BeginCleanup deletes it once the render commands
// enqueued before the call have run.
class RENDERCORE_API FDeferredCleanupInterface
{
public:
	virtual ~FDeferredCleanupInterface() = default;
};

RENDERCORE_API void BeginCleanup(FDeferredCleanupInterface* CleanupObject);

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
