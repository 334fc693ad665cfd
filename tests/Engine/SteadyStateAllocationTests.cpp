// A steady stream of frames on the same targets makes no Vulkan object: every entry point is
// driven for N and for 2N frames, and the objects created must be the same for both.
#include "RenderTestEnvironment.h"

#include "Cube2EquiExecutor.h"
#include "CubeMapOutputDeclaration.h"
#include "DomeShaderDeclaration.h"
#include "MirrorDomeShaderDeclaration.h"
#include "QuorvanePostProcess.h"
#include "ZYLMediaUtils.h"
#include "ZYLNDIReceiverShader.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace VelmoraTest;

// Compares the RHI's creation counters over two equal runs of frames, for a table of rendering
// entry points. Each row has a function that builds the targets and helper objects once and
// returns a closure that keeps them alive; the test calls that closure once per frame. The
// counters are read before the first run, between the runs and after the second. Objects created
// in the first run are accepted, as first use may need them, while a single one created in the
// second fails the test with a breakdown by kind.
constexpr int32 FaceSize = 32;
constexpr int32 FramesPerRun = 4;

// What one test case keeps alive between its frames.
struct FScene
{
	std::vector<std::unique_ptr<UTextureRenderTarget2D>> Faces;
	std::unique_ptr<UTextureRenderTarget2D> Output;
	// The array holds raw pointers that this scene owns, so it must not outlive the scene.
	TArray<UTextureRenderTarget2D*> FaceArray() const
	{
		TArray<UTextureRenderTarget2D*> Array;
		for (const auto& Face : Faces)
		{
			Array.Add(Face.get());
		}
		return Array;
	}
};

std::unique_ptr<UTextureRenderTarget2D> MakeTarget(int32 Width, int32 Height, EPixelFormat Format)
{
	auto Target = std::make_unique<UTextureRenderTarget2D>();
	// The last argument forces linear gamma; only the PF_R8G8B8A8 targets go without it.
	Target->InitCustomFormat(uint32(Width), uint32(Height), Format, Format != PF_R8G8B8A8);
	return Target;
}

FScene MakeScene(FIntPoint OutputSize, EPixelFormat OutputFormat)
{
	FScene Scene;
	for (int32 k = 0; k < 6; ++k)
	{
		Scene.Faces.push_back(MakeTarget(FaceSize, FaceSize, PF_A32B32G32R32F));
		// All four channels of a face share one value: 0, 0.25, 0.5 and 0.75 for faces 0 to 3,
		// then 0 and 0.25 again for faces 4 and 5.
		std::vector<float> Pixels(size_t(FaceSize) * FaceSize * 4, 0.25f * float(k % 4));
		RHIUpdateTexture2D(Scene.Faces.back()->GetRenderTargetResource()->GetRenderTargetTexture(), 0,
			FUpdateTextureRegion2D(0, 0, 0, 0, uint32(FaceSize), uint32(FaceSize)), uint32(FaceSize) * 16, reinterpret_cast<const uint8*>(Pixels.data()));
	}
	Scene.Output = MakeTarget(OutputSize.X, OutputSize.Y, OutputFormat);
	return Scene;
}

std::vector<uint8> MakeFrameBytes(size_t Size)
{
	std::vector<uint8> Bytes(Size);
	for (size_t i = 0; i < Size; ++i)
	{
		// Wraps modulo 256, so byte 36 is 255 and byte 37 is 262 - 256 = 6.
		Bytes[i] = uint8(i * 7 + 3);
	}
	return Bytes;
}

// Each frame is recorded, submitted without waiting, and read back where a caller would read it.
using FFrame = std::function<void(FRHICommandListImmediate&)>;

// A 1080p frame received into a float target, as a real-time receiver does sixty times a second.
FFrame ReceiveFrames(EZYLOutputTextureFormat Format)
{
	const FIntPoint Size(1920, 1080);
	// UYVY packs two pixels into four bytes, so a row takes 1920 / 2 * 4 = 3840 bytes; the other
	// format takes four bytes per pixel, 7680 a row.
	const uint32 Stride = uint32(Format == ZPX_UYVY ? Size.X / 2 : Size.X) * 4;
	// Shared ownership is needed because std::function requires a copyable closure, which a
	// captured unique_ptr would prevent.
	auto Output = std::shared_ptr<UTextureRenderTarget2D>(MakeTarget(Size.X, Size.Y, PF_A32B32G32R32F));
	auto Receiver = std::make_shared<FZYLNDIReceiverShader>();
	auto Bytes = std::make_shared<std::vector<uint8>>(MakeFrameBytes(size_t(Stride) * Size.Y));
	// ASSERT_TRUE returns from the closure only, so a failed frame is recorded and the run goes on
	// with the next one.
	return [Output, Receiver, Bytes, Stride, Size, Format](FRHICommandListImmediate& RHICmdList)
	{ ASSERT_TRUE(Receiver->Apply_RenderThread(RHICmdList, Output.get(), Stride, Bytes->data(), Size, Format)); };
}

struct FAllocationCase
{
	const char* Name;
	// Called from the test body, not while the table is initialised: the table is built at program
	// start, before the fixture has started the engine, when no target could be made.
	std::function<FFrame()> Prepare;
};

const FAllocationCase GCases[] = {
	{"Equirect", []
		{
			auto Scene = std::make_shared<FScene>(MakeScene(FIntPoint(128, 64), PF_R8G8B8A8));
			// Created once and captured, so whatever the executor keeps carries over from frame to
			// frame. One made inside the frame would start afresh each time.
			auto Executor = std::make_shared<FCube2EquiExecutor>();
			return FFrame([Scene, Executor](FRHICommandListImmediate& RHICmdList)
				{
					TArray<TRefCountPtr<FRHITexture>> Textures;
					for (const auto& Face : Scene->Faces)
					{
						Textures.Add(Face->GetRenderTargetResource()->GetRenderTargetTexture());
					}
					Executor->SetTextures(Scene->Output.get(), Textures);
					Executor->ExecuteShaderRHI(RHICmdList, false);
				});
		}},
	{"CubeMap", []
		{
			// 96 by 64 is three by two cells of FaceSize 32, one for each face.
			auto Scene = std::make_shared<FScene>(MakeScene(FIntPoint(96, 64), PF_R8G8B8A8));
			return FFrame([Scene](FRHICommandListImmediate& RHICmdList) { CubeMapOutputShader::WriteCubeMap_RHI(RHICmdList, Scene->FaceArray(), Scene->Output.get(), false); });
		}},
	{"Dome", []
		{
			auto Scene = std::make_shared<FScene>(MakeScene(FIntPoint(64, 64), PF_A32B32G32R32F));
			return FFrame([Scene](FRHICommandListImmediate& RHICmdList)
				{ DomeOutputShader::WriteDomeMaster_RHI(RHICmdList, Scene->FaceArray(), Scene->Output.get(), 180, FRotator(90.0, 0.0, 0.0), false); });
		}},
	{"MirrorDome", []
		{
			// 64 by 36 matches the 16 / 9 aspect ratio passed below.
			auto Scene = std::make_shared<FScene>(MakeScene(FIntPoint(64, 36), PF_R8G8B8A8));
			return FFrame([Scene](FRHICommandListImmediate& RHICmdList)
				{
					MirrorDomeOutputShader::WriteMirrorDome_RHI(RHICmdList, Scene->FaceArray(), Scene->Output.get(), 0, FRotator(11.0, 0.0, 0.0), FVector(-2.25, 0.0, -0.45),
						FRotator(-90.0, 0.0, 0.0), 16.0f / 9.0f, false);
				});
		}},
	{"Bloom", []
		{
			// The bloom call takes only the faces, so the output MakeScene asks for is kept to one
			// pixel.
			auto Scene = std::make_shared<FScene>(MakeScene(FIntPoint(1, 1), PF_A32B32G32R32F));
			auto Bloom = std::make_shared<FQuorvanePostProcess>();
			return FFrame([Scene, Bloom](FRHICommandListImmediate& RHICmdList)
				{
					FLinearColor Tints[6] = {FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1),
						FLinearColor(1, 1, 1, 1)};
					float BlurSizes[6] = {4, 4, 4, 4, 4, 4};
					Bloom->ApplyBloom_RenderThread(RHICmdList, Scene->FaceArray(), 1.0f, 0.5f, 0.0f, 0.0f, Tints, BlurSizes);
				});
		}},
	{"ReceiveUyvy", [] { return ReceiveFrames(ZPX_UYVY); }},
	{"ReceiveBgra", [] { return ReceiveFrames(ZPX_BGRA); }},
	{"SendUyvy", []
		{
			auto Scene = std::make_shared<FScene>(MakeScene(FIntPoint(320, 180), PF_A32B32G32R32F));
			// 320 pixels of UYVY fit in 160 four-byte texels, hence half the source width at the
			// same height. The texture is created here, outside the frame, so that it is not
			// counted.
			auto Destination = std::make_shared<TRefCountPtr<FRHITexture>>(
				RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("SendFrame"), FIntPoint(160, 180), PF_B8G8R8A8).SetFlags(TexCreate_ShaderResource)));
			return FFrame([Scene, Destination](FRHICommandListImmediate& RHICmdList)
				{
					ASSERT_TRUE(FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(RHICmdList, Scene->Output.get(), *Destination, ZPL_UYVY, PF_B8G8R8A8));
					TArray<FColor> Texels;
					// Being part of the frame, the read-back has its own object creation counted
					// as well.
					RHICmdList.ReadSurfaceData(*Destination, FIntRect(0, 0, 160, 180), Texels, FReadSurfaceDataFlags());
				});
		}},
};

void PrintTo(const FAllocationCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class SteadyStateAllocationTest : public FRenderTest, public testing::WithParamInterface<FAllocationCase>
{
};

std::string Describe(const FRHIStats& Before, const FRHIStats& After)
{
	// The five kinds with their own counter are taken out of the total, and the rest is reported
	// as other objects: a total of 5 with 2 buffers and 1 memory allocation leaves 2. The total
	// must include all five kinds, or the unsigned subtraction would wrap.
	const uint64 Listed = (After.BuffersCreated - Before.BuffersCreated) + (After.MemoryAllocations - Before.MemoryAllocations) + (After.ImagesCreated - Before.ImagesCreated) +
		(After.ImageViewsCreated - Before.ImageViewsCreated) + (After.DescriptorSetsAllocated - Before.DescriptorSetsAllocated);
	return "other objects " + std::to_string(After.DeviceObjectsCreated - Before.DeviceObjectsCreated - Listed) + ", buffers " + std::to_string(After.BuffersCreated - Before.BuffersCreated) + ", memory " + std::to_string(After.MemoryAllocations - Before.MemoryAllocations) +
		", images " + std::to_string(After.ImagesCreated - Before.ImagesCreated) + ", views " + std::to_string(After.ImageViewsCreated - Before.ImageViewsCreated) +
		", descriptor sets " + std::to_string(After.DescriptorSetsAllocated - Before.DescriptorSetsAllocated);
}

TEST_P(SteadyStateAllocationTest, FramesOnTheSameTargetsCreateNoVulkanObject)
{
	const FFrame Frame = GetParam().Prepare();
	// Finishes the uploads queued by Prepare, so that the work of setting up falls before the
	// Start snapshot.
	CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);

	const FRHIStats Start = RHIGetStats();
	auto Run = [&]
	{
		for (int32 i = 0; i < FramesPerRun; ++i)
		{
			Frame(CmdList());
			// Dispatching inside the loop hands over each frame separately instead of the whole
			// run as one batch.
			CmdList().ImmediateFlush(EImmediateFlushType::DispatchToRHIThread);
		}
	};
	Run();
	const FRHIStats AfterN = RHIGetStats();
	Run();
	const FRHIStats After2N = RHIGetStats();
	// Start cancels out, so this holds exactly when the second run creates nothing: 12 objects
	// after the first run must still be 12 after the second, and 13 fails.
	EXPECT_EQ(After2N.DeviceObjectsCreated - Start.DeviceObjectsCreated, AfterN.DeviceObjectsCreated - Start.DeviceObjectsCreated)
		<< FramesPerRun << " more frames created " << Describe(AfterN, After2N) << " (the first " << FramesPerRun << ": " << Describe(Start, AfterN) << ")";
}

// GoogleTest builds the test names from these strings, so each row's Name must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EntryPoints, SteadyStateAllocationTest, testing::ValuesIn(GCases),
	[](const testing::TestParamInfo<FAllocationCase>& Info) { return std::string(Info.param.Name); });
}
