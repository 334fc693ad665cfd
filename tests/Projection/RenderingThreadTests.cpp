/*
 * Checks which thread render commands run on, in what order, and when the caller may rely on their
 * results. Each test starts the rendering thread, queues work that writes to the test's own
 * locals, flushes before reading them, and stops the thread at the end.
 */
#include "RenderTestEnvironment.h"

#include "RenderingThread.h"

#include <atomic>

namespace
{
using namespace VelmoraTest;
using FRenderingThreadTest = FRenderTest;

TEST_F(FRenderingThreadTest, CommandsRunOnTheRenderingThreadInOrderAndFlushWaitsForThem)
{
	EXPECT_TRUE(IsInRenderingThread()) << "without a rendering thread the game thread renders";
	StartRenderingThread();
	EXPECT_TRUE(GIsThreadedRendering);
	EXPECT_FALSE(IsInRenderingThread());

	// A plain vector is enough: only the queued commands write it, one after another, and the test
	// reads it after the flush.
	std::vector<int32> Order;
	std::atomic<bool> bOnRenderingThread{true};
	for (int32 i = 0; i < 50; ++i)
	{
		// i is captured by value because the loop may have moved on before the command runs.
		ENQUEUE_RENDER_COMMAND(TestCommand)([&, i](FRHICommandListImmediate&)
		{
			bOnRenderingThread = bOnRenderingThread && IsInRenderingThread() && !IsInGameThread();
			Order.push_back(i);
		});
	}
	FlushRenderingCommands();
	EXPECT_EQ(Order.size(), 50u);
	EXPECT_TRUE(std::is_sorted(Order.begin(), Order.end()));
	EXPECT_TRUE(bOnRenderingThread);

	StopRenderingThread();
	EXPECT_FALSE(GIsThreadedRendering);
	bool bRanInline = false;
	ENQUEUE_RENDER_COMMAND(InlineCommand)([&](FRHICommandListImmediate&) { bRanInline = true; });
	EXPECT_TRUE(bRanInline) << "with rendering not threaded a command runs at once";
}

TEST_F(FRenderingThreadTest, AGlobalResourceMadeOffTheRenderingThreadInitialisesThere)
{
	struct FProbe : FRenderResource
	{
		std::atomic<bool> bInitialisedOnRenderingThread{false};
		void InitRHI() override { bInitialisedOnRenderingThread = IsInRenderingThread() && !IsInGameThread(); }
	};
	StartRenderingThread();
	{
		// The inner scope destroys Probe and Fence while the rendering thread is still running.
		TGlobalResource<FProbe> Probe;
		FlushRenderingCommands();
		EXPECT_TRUE(Probe.IsInitialized());
		EXPECT_TRUE(Probe.bInitialisedOnRenderingThread);
		FRenderCommandFence Fence;
		Fence.BeginFence();
		Fence.Wait();
		EXPECT_TRUE(Fence.IsFenceComplete());
	}
	StopRenderingThread();
}
}
