/*
 * Checks on which thread, and when, ApplyBloom and the object's destructor do their work. A call
 * from the game thread with a rendering thread running, or from a worker, must be queued, while a
 * call already on the rendering thread must finish before it returns. The tests block the
 * rendering thread with a gate or leave it unstarted, look at FaceSize or a reference count while
 * the work is pending, then flush and look again. The fixture supplies the faces and the final
 * check that the composite reached them.
 */
#include "BloomFixture.h"

#include "BloomDownsampleArrayResource.h"
#include "RenderingThread.h"

#include <future>
#include <thread>

namespace
{
using namespace VelmoraTest;

constexpr int32 Size = 32;

class BloomThreadTest : public FBloomTest
{
protected:
	void SetUp() override
	{
		FBloomTest::SetUp();
		// The spot covers texels 16 to 19 in both directions on face 4, and is bright in red
		// alone; everything else is 0.1.
		MakeFaces(Size, [](int32 k, int32 x, int32 y) { return FLinearColor(k == 4 && x / 4 == 4 && y / 4 == 4 ? 6.0f : 0.1f, 0.1f, 0.1f, 1.0f); });
		FrontBefore = ReadPixels(FaceTexture(4));
		// Drops what the setup recorded, so that ExpectAllSixFacesWritten counts just the copies
		// made by the test.
		CmdList().GetTrace().Clear();
		Settings.BlurSizes.fill(10.0f);
	}

	void TearDown() override
	{
		// A failed ASSERT leaves a test early, possibly with the thread still running, so it is
		// stopped here before the base class tears down.
		StopRenderingThread();
		FBloomTest::TearDown();
	}

	// The composite copied into all six faces, in face order.
	void ExpectAllSixFacesWritten()
	{
		std::vector<const void*> Destinations;
		for (const FRHITraceEntry& Entry : CmdList().GetTrace().GetEntries())
		{
			if (Entry.Command == ERHITraceCommand::CopyTexture)
			{
				Destinations.push_back(Entry.Resource2);
			}
		}
		// An exact count: a face copied twice fails as well as one left out.
		ASSERT_EQ(Destinations.size(), 6u);
		for (int32 k = 0; k < 6; ++k)
		{
			EXPECT_EQ(Destinations[size_t(k)], FaceTexture(k));
		}
		const TArray<FLinearColor> FrontAfter = ReadPixels(FaceTexture(4));
		// Texel (14, 17) lies two columns left of the spot, in one of its rows, so any red it
		// gains is glow.
		EXPECT_GT(FrontAfter[17 * Size + 14].R, FrontBefore[17 * Size + 14].R + 0.05f) << "no glow beside the spot";
	}

	TArray<FLinearColor> FrontBefore;
	FBloomSettings Settings;
};

TEST_F(BloomThreadTest, GameThreadCallReturnsBeforeTheBloomAndKeepsItsFaces)
{
	FQuorvanePostProcess Bloom;
	// A value no bloom leaves behind: FaceSize turns into 32 once the bloom has run.
	Bloom.FaceSize = -1;
	const uint64 CommandsBefore = GetRenderCommandStat(TEXT("CaptureCommand")).Count;
	StartRenderingThread();

	// Hold the rendering thread until the caller has dropped its faces.
	std::promise<void> Release;
	std::shared_future<void> Gate = Release.get_future().share();
	ENQUEUE_RENDER_COMMAND(HoldRenderingThread)([Gate](FRHICommandListImmediate&) { Gate.wait(); });

	// A separate array, so that emptying it leaves the fixture's Faces intact for the last check.
	TArray<UTextureRenderTarget2D*> CallerFaces = Faces;
	Bloom.ApplyBloom(CallerFaces, Settings.Intensity, Settings.Threshold, Settings.BleedPercent, Settings.Unused, Settings.Tints.data(), Settings.BlurSizes.data());
	// The gate still holds the rendering thread, so the queued bloom cannot change FaceSize during
	// this read.
	EXPECT_EQ(Bloom.FaceSize, -1) << "the bloom ran before ApplyBloom returned";
	CallerFaces.Empty();
	Release.set_value();

	FlushRenderingCommands();
	StopRenderingThread();
	EXPECT_EQ(Bloom.FaceSize, Size);
	EXPECT_EQ(GetRenderCommandStat(TEXT("CaptureCommand")).Count, CommandsBefore + 1);
	ExpectAllSixFacesWritten();
}

TEST_F(BloomThreadTest, RenderingThreadCallHasRunOnReturn)
{
	FQuorvanePostProcess Bloom;
	StartRenderingThread();
	bool bRanOnReturn = false;
	ENQUEUE_RENDER_COMMAND(CallFromRenderingThread)([&](FRHICommandListImmediate&)
	{
		Bloom.ApplyBloom(Faces, Settings.Intensity, Settings.Threshold, Settings.BleedPercent, Settings.Unused, Settings.Tints.data(), Settings.BlurSizes.data());
		// Read inside the same command: had ApplyBloom queued its work instead, it could not have
		// run by this point.
		bRanOnReturn = Bloom.FaceSize == Size;
	});
	FlushRenderingCommands();
	StopRenderingThread();
	EXPECT_TRUE(bRanOnReturn);
	ExpectAllSixFacesWritten();
}

TEST_F(BloomThreadTest, OtherThreadCallWithoutARenderingThreadRunsAtTheGameThreadsFlush)
{
	FQuorvanePostProcess Bloom;
	Bloom.FaceSize = -1;
	std::thread Worker([&]
	{
		Bloom.ApplyBloom(Faces, Settings.Intensity, Settings.Threshold, Settings.BleedPercent, Settings.Unused, Settings.Tints.data(), Settings.BlurSizes.data());
	});
	// After the join the call has surely returned, so an unchanged FaceSize below means the work
	// is still waiting.
	Worker.join();
	EXPECT_EQ(Bloom.FaceSize, -1) << "ran on a thread that is not the rendering thread";
	FlushRenderingCommands();
	EXPECT_EQ(Bloom.FaceSize, Size);
	ExpectAllSixFacesWritten();
}

TEST_F(BloomThreadTest, ACallQueuedBeforeTheRenderingThreadStartsRunsThere)
{
	FQuorvanePostProcess Bloom;
	std::thread Worker([&]
	{
		Bloom.ApplyBloom(Faces, Settings.Intensity, Settings.Threshold, Settings.BleedPercent, Settings.Unused, Settings.Tints.data(), Settings.BlurSizes.data());
	});
	Worker.join();
	// The new thread takes the queued bloom at once; it must already count as the rendering thread.
	StartRenderingThread();
	FlushRenderingCommands();
	StopRenderingThread();
	EXPECT_EQ(Bloom.FaceSize, Size);
	ExpectAllSixFacesWritten();
}

TEST_F(BloomThreadTest, DestroyingTheObjectReleasesItsLevelsOnTheRenderingThread)
{
	auto* Bloom = new FQuorvanePostProcess;
	// Called before the rendering thread starts, so the bloom has run and its level textures exist
	// for the next line.
	Bloom->ApplyBloom(Faces, Settings.Intensity, Settings.Threshold, Settings.BleedPercent, Settings.Unused, Settings.Tints.data(), Settings.BlurSizes.data());
	// This reference keeps the texture alive past the delete, so its count can still be read at
	// the end.
	const TRefCountPtr<FRHITexture> Level0 = Bloom->BloomArrayResource->GetRenderTarget(0, 0);
	StartRenderingThread();
	std::promise<void> Release;
	std::shared_future<void> Gate = Release.get_future().share();
	ENQUEUE_RENDER_COMMAND(HoldRenderingThread)([Gate](FRHICommandListImmediate&) { Gate.wait(); });
	const uint32 HeldBefore = Level0.GetRefCount();
	delete Bloom;
	// The destructor only queued the release: the resource still holds the level texture.
	EXPECT_EQ(Level0.GetRefCount(), HeldBefore);
	Release.set_value();
	FlushRenderingCommands();
	StopRenderingThread();
	EXPECT_EQ(Level0.GetRefCount(), HeldBefore - 1);
}
}
