#pragma once

#include "CoreTypes.h"
#include <atomic>

// The thread that started the process (or that called MarkGameThread) is the game thread.
extern CORE_API uint32 GGameThreadId;
// Zero while no rendering thread runs.
extern CORE_API std::atomic<uint32> GRenderThreadId;
// True while a separate rendering thread runs the render commands.
extern CORE_API std::atomic<bool> GIsThreadedRendering;

CORE_API uint32 GetCurrentThreadIdValue();
CORE_API bool IsInGameThread();
// On the rendering thread, or on the game thread while rendering is not threaded.
CORE_API bool IsInRenderingThread();
CORE_API bool IsInActualRenderingThread();
