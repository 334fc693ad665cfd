#include "RenderingThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
struct FRenderingThread
{
	std::mutex Mutex;
	std::condition_variable Wake;
	std::condition_variable Drained;
	std::deque<std::function<void(FRHICommandListImmediate&)>> Queue;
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
			if (Queue.empty())
			{
				return;
			}
			std::function<void(FRHICommandListImmediate&)> Command = std::move(Queue.front());
			Queue.pop_front();
			Lock.unlock();
			Command(FRHICommandListExecutor::GetImmediateCommandList());
			Lock.lock();
			++Completed;
			Drained.notify_all();
		}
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
	RT.bStop = false;
	RT.Thread = std::thread([&RT] { RT.Run(); });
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
		RT.bStop = true;
	}
	RT.Wake.notify_all();
	RT.Thread.join();
	GIsThreadedRendering = false;
	GRenderThreadId = 0;
}

void EnqueueRenderCommand(const TCHAR* CommandName, std::function<void(FRHICommandListImmediate&)> Command)
{
	if (IsInRenderingThread())
	{
		Command(FRHICommandListExecutor::GetImmediateCommandList());
		return;
	}
	FRenderingThread& RT = RenderingThread();
	{
		std::lock_guard Lock(RT.Mutex);
		RT.Queue.push_back(std::move(Command));
		++RT.Enqueued;
	}
	RT.Wake.notify_one();
}

void FlushRenderingCommands()
{
	if (!GIsThreadedRendering || IsInActualRenderingThread())
	{
		return;
	}
	FRenderingThread& RT = RenderingThread();
	std::unique_lock Lock(RT.Mutex);
	const uint64 Target = RT.Enqueued;
	RT.Drained.wait(Lock, [&] { return RT.Completed >= Target; });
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
	Wait();
	delete State;
}

void FRenderCommandFence::BeginFence()
{
	{
		std::lock_guard Lock(State->Mutex);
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
