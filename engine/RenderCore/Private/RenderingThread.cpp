/*
 * Runs render commands in the order they were queued, on a dedicated thread when one is started.
 * EnqueueRenderCommand runs the command directly if the caller is on the rendering thread;
 * otherwise it goes through the queue to Run, or to a flush on the game thread when there is no
 * rendering thread. FlushRenderingCommands waits on the Enqueued and Completed counters. Fences
 * and deferred deletion are ordinary commands and depend on the queue order.
 */
#include "RenderingThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace
{
struct FRenderCommandStats
{
	std::mutex Mutex;
	std::map<FString, FRenderCommandStat> ByName;
};

FRenderCommandStats& RenderCommandStats()
{
	// Never destroyed: render commands may still be queued by exit-time destructors.
	static FRenderCommandStats& Instance = *new FRenderCommandStats;
	return Instance;
}

void RunRenderCommand(const TCHAR* CommandName, const std::function<void(FRHICommandListImmediate&)>& Command)
{
	const auto Start = std::chrono::steady_clock::now();
	Command(GetImmediateCommandList_ForRenderCommand());
	// Measured before the statistics lock is taken, so waiting for it isn't counted. A command run
	// inline by another one counts towards both.
	const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
	FRenderCommandStats& Stats = RenderCommandStats();
	std::lock_guard Lock(Stats.Mutex);
	FRenderCommandStat& Stat = Stats.ByName[FString(CommandName)];
	++Stat.Count;
	Stat.Seconds += Seconds;
}

struct FRenderingThread
{
	std::mutex Mutex;
	std::condition_variable Wake;
	std::condition_variable Drained;
	struct FQueuedCommand
	{
		FString Name;
		std::function<void(FRHICommandListImmediate&)> Body;
	};
	std::deque<FQueuedCommand> Queue;
	uint64 Enqueued = 0;
	uint64 Completed = 0;
	bool bStop = false;
	std::thread Thread;

	void Run()
	{
		GRenderThreadId = GetCurrentThreadIdValue();
		std::unique_lock Lock(Mutex);
		for (;;)
		{
			Wake.wait(Lock, [&] { return bStop || !Queue.empty(); });
			// The queue is tested rather than bStop, so a stop request ends the thread only after
			// the remaining commands have run.
			if (Queue.empty())
			{
				return;
			}
			RunFront(Lock);
		}
	}

	// Runs the oldest queued command without holding the lock.
	void RunFront(std::unique_lock<std::mutex>& Lock)
	{
		FQueuedCommand Command = std::move(Queue.front());
		Queue.pop_front();
		Lock.unlock();
		RunRenderCommand(*Command.Name, Command.Body);
		Lock.lock();
		// Counted only after the body has returned, so a flush never wakes for a command still
		// running.
		++Completed;
		Drained.notify_all();
	}
};

FRenderingThread& RenderingThread()
{
	static FRenderingThread Instance;
	return Instance;
}
}

void StartRenderingThread()
{
	FRenderingThread& RT = RenderingThread();
	if (GIsThreadedRendering)
	{
		return;
	}
	// Held until rendering counts as threaded, so that the first command the new thread takes
	// already finds itself on the rendering thread.
	std::lock_guard Lock(RT.Mutex);
	RT.bStop = false;
	RT.Thread = std::thread([&RT] { RT.Run(); });
	// Run publishes its thread id before asking for the mutex held here, so this wait ends.
	while (GRenderThreadId.load() == 0)
	{
		std::this_thread::yield();
	}
	GIsThreadedRendering = true;
}

void StopRenderingThread()
{
	FRenderingThread& RT = RenderingThread();
	if (!GIsThreadedRendering)
	{
		return;
	}
	{
		std::lock_guard Lock(RT.Mutex);
		// Changed under the mutex so that the thread can't miss it between testing its condition
		// and going to sleep.
		RT.bStop = true;
	}
	RT.Wake.notify_all();
	RT.Thread.join();
	GIsThreadedRendering = false;
	// Cleared after the join, because the next start waits for this id to become non-zero.
	GRenderThreadId = 0;
}

void EnqueueRenderCommand(const TCHAR* CommandName, std::function<void(FRHICommandListImmediate&)> Command)
{
	if (IsInRenderingThread())
	{
		RunRenderCommand(CommandName, Command);
		return;
	}
	FRenderingThread& RT = RenderingThread();
	{
		std::lock_guard Lock(RT.Mutex);
		RT.Queue.push_back({FString(CommandName), std::move(Command)});
		++RT.Enqueued;
	}
	RT.Wake.notify_one();
}

void FlushRenderingCommands()
{
	// The rendering thread would be waiting for its own current command to finish.
	if (IsInActualRenderingThread())
	{
		return;
	}
	FRenderingThread& RT = RenderingThread();
	std::unique_lock Lock(RT.Mutex);
	if (!GIsThreadedRendering)
	{
		// Without a rendering thread the game thread runs what other threads queued.
		if (IsInGameThread())
		{
			// RunFront drops the lock during each command, so commands queued meanwhile are run
			// here too.
			while (!RT.Queue.empty())
			{
				RT.RunFront(Lock);
			}
		}
		return;
	}
	// With 12 enqueued and 9 completed this waits for three more; commands queued later do not
	// prolong it.
	const uint64 Target = RT.Enqueued;
	RT.Drained.wait(Lock, [&] { return RT.Completed >= Target; });
}

FRenderCommandStat GetRenderCommandStat(const TCHAR* CommandName)
{
	FRenderCommandStats& Stats = RenderCommandStats();
	std::lock_guard Lock(Stats.Mutex);
	const auto Found = Stats.ByName.find(FString(CommandName));
	return Found == Stats.ByName.end() ? FRenderCommandStat() : Found->second;
}

void BeginCleanup(FDeferredCleanupInterface* CleanupObject)
{
	// Queued deletion comes after the commands queued earlier, so those can still use the object.
	ENQUEUE_RENDER_COMMAND(DeferredCleanup)([CleanupObject](FRHICommandListImmediate&) { delete CleanupObject; });
}

struct FRenderCommandFence::FState
{
	std::mutex Mutex;
	std::condition_variable Done;
	bool bPending = false;
};

FRenderCommandFence::FRenderCommandFence() : State(new FState) {}

FRenderCommandFence::~FRenderCommandFence()
{
	// A pending fence command holds the raw State pointer, so State can't be freed before it has
	// run.
	Wait();
	delete State;
}

void FRenderCommandFence::BeginFence()
{
	{
		std::lock_guard Lock(State->Mutex);
		// Set before enqueuing, since on the rendering thread the command runs inside that call.
		// The lock is already released by then because the command takes it too.
		State->bPending = true;
	}
	FState* Target = State;
	EnqueueRenderCommand(TEXT("FenceCommand"), [Target](FRHICommandListImmediate&)
	{
		std::lock_guard Lock(Target->Mutex);
		Target->bPending = false;
		Target->Done.notify_all();
	});
}

bool FRenderCommandFence::IsFenceComplete() const
{
	std::lock_guard Lock(State->Mutex);
	return !State->bPending;
}

void FRenderCommandFence::Wait() const
{
	std::unique_lock Lock(State->Mutex);
	State->Done.wait(Lock, [&] { return !State->bPending; });
}
