/*
 * Tells threads apart by kernel thread id, cached per thread, and compares it with the recorded
 * ids.
 */
#include "CoreGlobals.h"

#include <sys/syscall.h>
#include <unistd.h>

uint32 GetCurrentThreadIdValue()
{
	thread_local const uint32 Id = uint32(::syscall(SYS_gettid));
	return Id;
}

// Static initialisation sets this, so the thread that runs it counts as the game thread.
uint32 GGameThreadId = GetCurrentThreadIdValue();
std::atomic<uint32> GRenderThreadId{0};
std::atomic<bool> GIsThreadedRendering{false};

bool IsInGameThread()
{
	return GetCurrentThreadIdValue() == GGameThreadId;
}

bool IsInActualRenderingThread()
{
	return GetCurrentThreadIdValue() == GRenderThreadId.load();
}

bool IsInRenderingThread()
{
	// Without threaded rendering, the game thread does the rendering thread's work.
	return GIsThreadedRendering.load() ? IsInActualRenderingThread() : IsInGameThread();
}
