/*
 * Feeds generated UYVY and BGRA frames to the NDI receiver shader and checks the resulting pixels,
 * the commands it records and the life of its upload buffer. Frame makers fill padded rows from a
 * seeded generator, so each run sees the same bytes; Apply_RenderThread draws a frame into a
 * render target, and the pixels read back are compared with the double-precision reference. The
 * path test compares the whole command trace for each format. The buffer tests apply several
 * frames in a row, because reuse depends on what the previous frame left behind.
 */
#include "RenderTestEnvironment.h"

#include "MediaReference.h"
#include "TraceMatchers.h"
#include "ZYLNDIReceiverShader.h"

#include <string>

namespace
{
using namespace VelmoraTest;
namespace Ref = MediaReference;

// Rows of RowBytes frame bytes, Stride bytes apart; the padding after each row is noise that a
// conversion reading past the row would show.
struct FFrame
{
	std::vector<uint8_t> Bytes;
	// Bytes from the start of one row to the start of the next, padding included.
	uint32 Stride = 0;
	FIntPoint Size;

	// Y must be below Size.Y. The product is taken in size_t so that large frames do not overflow
	// 32 bits.
	const uint8_t* Row(int32 Y) const { return Bytes.data() + size_t(Y) * Stride; }
};

// An odd width has no bytes for its last column. Width 5 with padding 12 gives 5 / 2 = 2 pairs, 8
// bytes of pixels and a stride of 20.
FFrame MakeUyvyFrame(int32 Width, int32 Height, uint32 Padding, uint32 Seed)
{
	Ref::Random Random(Seed);
	FFrame Frame;
	Frame.Size = FIntPoint(Width, Height);
	Frame.Stride = uint32(Width / 2) * 4 + Padding;
	Frame.Bytes.resize(size_t(Frame.Stride) * Height);
	for (size_t i = 0; i < Frame.Bytes.size(); ++i)
	{
		// The byte order is U, Y0, V, Y1, so luma sits at odd offsets. Taking the parity from the
		// offset in the whole buffer works only while the stride is even, as it is with the
		// paddings 12 and 4 used here.
		const bool bLuma = i % 2 == 1;
		// Mostly studio range, with some codes outside it that must clamp.
		Frame.Bytes[i] = uint8_t(Random.Int(0, 9) == 0 ? Random.Int(0, 255) : bLuma ? Random.Int(16, 235) : Random.Int(16, 240));
	}
	return Frame;
}

FFrame MakeBgraFrame(int32 Width, int32 Height, uint32 Padding, uint32 Seed)
{
	Ref::Random Random(Seed);
	FFrame Frame;
	Frame.Size = FIntPoint(Width, Height);
	Frame.Stride = uint32(Width) * 4 + Padding;
	Frame.Bytes.resize(size_t(Frame.Stride) * Height);
	for (uint8_t& Byte : Frame.Bytes)
	{
		Byte = uint8_t(Random.Int(0, 255));
	}
	return Frame;
}

std::unique_ptr<UTextureRenderTarget2D> MakeTarget(int32 Width, int32 Height, EPixelFormat Format, bool bSeparateShaderTexture)
{
	auto Target = std::make_unique<UTextureRenderTarget2D>();
	// Set before InitCustomFormat, which creates the target's textures according to it.
	Target->bSeparateShaderTexture = bSeparateShaderTexture;
	Target->InitCustomFormat(uint32(Width), uint32(Height), Format, true);
	return Target;
}

std::vector<ERHITraceCommand> CommandsOf(const TArray<FRHITraceEntry>& Trace)
{
	std::vector<ERHITraceCommand> Commands;
	for (const FRHITraceEntry& Entry : Trace)
	{
		Commands.push_back(Entry.Command);
	}
	return Commands;
}

class NDIReceiverTest : public FRenderTest
{
};

struct FReceiverUyvyCase
{
	FIntPoint Frame;
	FIntPoint Target;
};

class NDIReceiverUyvyTest : public FRenderTest, public testing::WithParamInterface<FReceiverUyvyCase>
{
};

// Odd widths carry no pixel for their last column, which repeats the one before it on every row.
// A target of another size gets the frame scaled to it.
INSTANTIATE_TEST_SUITE_P(Sizes, NDIReceiverUyvyTest,
	testing::Values(FReceiverUyvyCase{{16, 6}, {16, 6}}, FReceiverUyvyCase{{5, 2}, {5, 2}}, FReceiverUyvyCase{{17, 9}, {17, 9}}, FReceiverUyvyCase{{3, 4}, {3, 4}},
		FReceiverUyvyCase{{8, 4}, {4, 2}}, FReceiverUyvyCase{{8, 4}, {16, 8}}, FReceiverUyvyCase{{9, 4}, {4, 2}}),
	[](const testing::TestParamInfo<FReceiverUyvyCase>& Info)
	{
		const FReceiverUyvyCase& C = Info.param;
		return std::to_string(C.Frame.X) + "x" + std::to_string(C.Frame.Y) + "To" + std::to_string(C.Target.X) + "x" + std::to_string(C.Target.Y);
	});

TEST_P(NDIReceiverUyvyTest, FrameDecodesPixelForPixelAsStudioRangeBt601WithSrgbDecoding)
{
	const int32 W = GetParam().Frame.X, H = GetParam().Frame.Y, TW = GetParam().Target.X, TH = GetParam().Target.Y;
	// The even number of columns that the frame has bytes for: 17 becomes 16, 3 becomes 2.
	const int32 Decoded = W / 2 * 2;
	const FFrame Frame = MakeUyvyFrame(W, H, 12, 7);
	// A separate shader texture shows that the result is copied over to it.
	auto Target = MakeTarget(TW, TH, PF_A32B32G32R32F, true);
	FZYLNDIReceiverShader Receiver;
	ASSERT_TRUE(Receiver.Apply_RenderThread(CmdList(), Target.get(), Frame.Stride, Frame.Bytes.data(), Frame.Size, ZPX_UYVY));

	// The decoded pixels stretched, nearest, over the even part of the target's width and over its height.
	const int32 EvenTW = std::max(TW - TW % 2, 1);
	const TArray<FLinearColor> Pixels = ReadPixels(Target->GetRenderTargetResource()->TextureRHI);
	double Worst = 0;
	std::string WorstAt;
	for (int32 y = 0; y < TH; ++y)
	{
		for (int32 x = 0; x < TW; ++x)
		{
			// Maps the pixel's centre into the frame. Shrinking 8 to 4, x = 1 gives 1.5 * 8 / 4 =
			// 3; enlarging 8 to 16, x = 3 gives 1.75, so column 1. For width 5 the last x gives
			// 4.5, and the clamp to Decoded - 1 = 3 repeats the column before it.
			const int32 FrameX = std::min(int32(std::floor((x + 0.5) * Decoded / EvenTW)), Decoded - 1);
			// The same for rows, which have no even part: shrinking 4 rows to 2 reads rows 1 and
			// 3.
			const int32 FrameY = std::min(int32(std::floor((y + 0.5) * H / TH)), H - 1);
			const Ref::RGB E = Ref::ReceivedUyvyPixel(Frame.Row(FrameY), FrameX);
			const FLinearColor& G = Pixels[y * TW + x];
			const double Difference = std::max({std::abs(G.R - E.r), std::abs(G.G - E.g), std::abs(G.B - E.b), std::abs(G.A - 1.0)});
			// Keeping just the worst pixel gives one failure with a position in place of one for
			// every bad pixel.
			if (Difference > Worst)
			{
				Worst = Difference;
				WorstAt = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
			}
		}
	}
	// One step of an 8-bit channel, measured on the linear values.
	EXPECT_LE(Worst, 1.0 / 255.0) << WorstAt;
}

TEST_F(NDIReceiverTest, BgraFrameIsDecodedFromSrgbIntoTheRenderTargetTexture)
{
	constexpr int32 W = 7, H = 5;
	const FFrame Frame = MakeBgraFrame(W, H, 8, 11);
	auto Target = MakeTarget(W, H, PF_A32B32G32R32F, false);
	FZYLNDIReceiverShader Receiver;
	ASSERT_TRUE(Receiver.Apply_RenderThread(CmdList(), Target.get(), Frame.Stride, Frame.Bytes.data(), Frame.Size, ZPX_BGRA));

	const TArray<FLinearColor> Pixels = ReadPixels(Target->GetRenderTargetResource()->GetRenderTargetTexture());
	double Worst = 0;
	for (int32 y = 0; y < H; ++y)
	{
		for (int32 x = 0; x < W; ++x)
		{
			// Bytes are in the order B, G, R, A. Alpha is not sRGB-encoded, so it is compared
			// without decoding.
			const uint8_t* P = Frame.Row(y) + x * 4;
			const FLinearColor& G = Pixels[y * W + x];
			Worst = std::max({Worst, std::abs(G.R - Ref::SrgbToLinear(P[2] / 255.0)), std::abs(G.G - Ref::SrgbToLinear(P[1] / 255.0)),
				std::abs(G.B - Ref::SrgbToLinear(P[0] / 255.0)), std::abs(G.A - P[3] / 255.0)});
		}
	}
	EXPECT_LE(Worst, 1.0 / 255.0);
}

struct FPathCase
{
	const char* Name;
	EZYLOutputTextureFormat Format;
	bool bSeparateShaderTexture;
	// The complete sequence of commands, compared entry by entry, so an added or missing
	// transition fails as well.
	std::vector<ERHITraceCommand> Expected;
};

class NDIReceiverPathTest : public FRenderTest, public testing::WithParamInterface<FPathCase>
{
};

using C = ERHITraceCommand;

// The UYVY path draws in a pass of its own with the upload inside it and copies into the shader
// texture; every other format is drawn by the input conversion's graph and copied nowhere.
INSTANTIATE_TEST_SUITE_P(Formats, NDIReceiverPathTest,
	testing::Values(
		FPathCase{"UyvySeparateShaderTexture", ZPX_UYVY, true,
			{C::Transition, C::BeginRenderPass, C::PushBreadcrumb, C::PushEvent, C::SetGraphicsPipelineState, C::SetShaderParameter, C::SetShaderParameter,
				C::SetShaderParameter, C::SetShaderTexture, C::UpdateTexture, C::SetStreamSource, C::DrawPrimitive, C::EndRenderPass, C::Transition, C::Transition,
				C::Transition, C::CopyTexture, C::Transition, C::Transition, C::PopEvent, C::PopBreadcrumb}},
		FPathCase{"UyvyOneTexture", ZPX_UYVY, false,
			{C::Transition, C::BeginRenderPass, C::PushBreadcrumb, C::PushEvent, C::SetGraphicsPipelineState, C::SetShaderParameter, C::SetShaderParameter,
				C::SetShaderParameter, C::SetShaderTexture, C::UpdateTexture, C::SetStreamSource, C::DrawPrimitive, C::EndRenderPass, C::Transition, C::Transition,
				C::PopEvent, C::PopBreadcrumb}},
		FPathCase{"Bgra", ZPX_BGRA, true,
			{C::Transition, C::UpdateTexture, C::Transition, C::Transition, C::BeginRenderPass, C::SetViewport, C::SetGraphicsPipelineState, C::SetShaderParameter,
				C::SetShaderTexture, C::SetShaderSampler, C::SetStreamSource, C::DrawPrimitive, C::EndRenderPass, C::Transition}},
		FPathCase{"None", ZPX_None, false,
			{C::Transition, C::UpdateTexture, C::Transition, C::Transition, C::BeginRenderPass, C::SetViewport, C::SetGraphicsPipelineState, C::SetShaderParameter,
				C::SetShaderTexture, C::SetShaderSampler, C::SetStreamSource, C::DrawPrimitive, C::EndRenderPass, C::Transition}}),
	[](const testing::TestParamInfo<FPathCase>& Info) { return std::string(Info.param.Name); });

TEST_P(NDIReceiverPathTest, RecordsThePathOfItsFormat)
{
	const FPathCase& Case = GetParam();
	const bool bUyvy = Case.Format == ZPX_UYVY;
	// ZPX_None gets a BGRA frame, as it is expected to take the same path. The strides are 4 * 4 +
	// 4 = 20 bytes for UYVY and 8 * 4 + 4 = 36 for the others.
	const FFrame Frame = bUyvy ? MakeUyvyFrame(8, 4, 4, 3) : MakeBgraFrame(8, 4, 4, 3);
	auto Target = MakeTarget(8, 4, PF_B8G8R8A8, Case.bSeparateShaderTexture);
	FZYLNDIReceiverShader Receiver;
	// Cleared after the target exists, so that the trace begins with the receiver's own first
	// command.
	CmdList().GetTrace().Clear();
	ASSERT_TRUE(Receiver.Apply_RenderThread(CmdList(), Target.get(), Frame.Stride, Frame.Bytes.data(), Frame.Size, Case.Format));

	const TArray<FRHITraceEntry>& Trace = CmdList().GetTrace().GetEntries();
	ASSERT_EQ(CommandsOf(Trace), Case.Expected) << Describe(Trace);
	FRHITexture* RenderTargetTexture = Target->GetRenderTargetResource()->GetRenderTargetTexture();
	EXPECT_EQ(Trace[0].Resource, RenderTargetTexture);
	// The receiver makes no claim about the state in which the caller left the target.
	EXPECT_EQ(Trace[0].AccessBefore, ERHIAccess::Unknown);
	EXPECT_EQ(Trace[0].AccessAfter, ERHIAccess::RTV);
	for (int32 i = 0; i < Trace.Num(); ++i)
	{
		const FRHITraceEntry& Entry = Trace[i];
		if (Entry.Command == C::EndRenderPass)
		{
			// Both paths hand the target back to shaders as soon as the draw is done.
			ASSERT_LT(i + 1, Trace.Num());
			EXPECT_EQ(Trace[i + 1].Resource, RenderTargetTexture);
			EXPECT_EQ(Trace[i + 1].AccessBefore, ERHIAccess::RTV);
			EXPECT_EQ(Trace[i + 1].AccessAfter, ERHIAccess::SRVGraphics);
		}
		if (Entry.Command == C::BeginRenderPass)
		{
			EXPECT_EQ(Entry.Name, FString(bUyvy ? TEXT("ZYLNDIReceiverShader") : TEXT("ZYLFormatCopy")));
			EXPECT_EQ(Entry.Resource, RenderTargetTexture);
			EXPECT_EQ(Entry.Action, ERenderTargetActions::DontLoad_Store) << "the target's earlier content must not be loaded";
		}
		if (Entry.Command == C::UpdateTexture)
		{
			EXPECT_EQ(Entry.Resource, Receiver.ReceiverBuffer.GetReference());
			// Count is the source pitch of the upload. It has to be the frame's stride with its
			// padding, or rows would be read from the wrong offsets.
			EXPECT_EQ(Entry.Count, Frame.Stride);
		}
		if (Entry.Command == C::DrawPrimitive)
		{
			EXPECT_EQ(Entry.Count, bUyvy ? 2u : 1u);
		}
		if (Entry.Command == C::PushBreadcrumb || Entry.Command == C::PushEvent)
		{
			EXPECT_EQ(Entry.Name, FString(TEXT("ZYLNDIReceiverShader")));
		}
		if (Entry.Command == C::CopyTexture)
		{
			// The copy goes from Resource to Resource2, from the drawn texture to the one that
			// shaders read.
			EXPECT_EQ(Entry.Resource, RenderTargetTexture);
			EXPECT_EQ(Entry.Resource2, Target->GetRenderTargetResource()->TextureRHI.GetReference());
		}
	}
}

// The steps share one receiver, so their order matters: bNewBuffer tells whether the buffer left
// by the step before has to be replaced.
TEST_F(NDIReceiverTest, KeepsTheBufferWhileItFitsAndReplacesItWhenTheSizeChanges)
{
	struct FStep
	{
		EZYLOutputTextureFormat Format;
		FIntPoint FrameSize;
		// In texels. Four bytes hold two UYVY pixels, so a width of 1920 or 1921 needs 960 texels;
		// BGRA needs one texel per pixel.
		FIntPoint BufferSize;
		bool bNewBuffer;
	};
	const FStep Steps[] = {
		{ZPX_UYVY, {1920, 1080}, {960, 1080}, true},
		{ZPX_UYVY, {1920, 1080}, {960, 1080}, false},
		{ZPX_BGRA, {1920, 1080}, {1920, 1080}, true},
		// An odd width loses its last column.
		{ZPX_UYVY, {1921, 1080}, {960, 1080}, true},
		{ZPX_UYVY, {1920, 1080}, {960, 1080}, false},
	};
	// Large enough for the widest row of any step: BGRA at 1920 uses 7680 bytes and UYVY at 1921
	// uses 3844, against 7684 here.
	std::vector<uint8_t> Bytes(size_t(1921) * 4 * 1080, 128);
	auto Target = MakeTarget(1920, 1080, PF_B8G8R8A8, false);
	FZYLNDIReceiverShader Receiver;
	for (const FStep& Step : Steps)
	{
		// Null before the first step, so the first buffer counts as new.
		const FRHITexture* Before = Receiver.ReceiverBuffer.GetReference();
		const uint32 TexturesBefore = RHIGetStats().TexturesCreated;
		// A 1920 wide UYVY frame gets 3842 bytes a row, two more than its pixels fill, so the
		// stride is not simply four times the buffer's width.
		const uint32 Stride = Step.Format == ZPX_UYVY ? uint32(Step.FrameSize.X) * 2 + 2 : uint32(Step.FrameSize.X) * 4;
		ASSERT_TRUE(Receiver.Apply_RenderThread(CmdList(), Target.get(), Stride, Bytes.data(), Step.FrameSize, Step.Format));
		ASSERT_TRUE(Receiver.ReceiverBuffer.IsValid());
		const std::string Where = "frame " + std::to_string(Step.FrameSize.X) + (Step.Format == ZPX_UYVY ? " UYVY" : " BGRA");
		EXPECT_EQ(Receiver.ReceiverBuffer->GetSizeXY(), Step.BufferSize) << Where;
		EXPECT_EQ(Receiver.ReceiverBuffer.GetReference() != Before, Step.bNewBuffer) << Where;
		EXPECT_EQ(RHIGetStats().TexturesCreated - TexturesBefore, Step.bNewBuffer ? 1u : 0u) << Where;
		EXPECT_EQ(Receiver.ReceiverBuffer->GetFormat(), PF_B8G8R8A8);
		EXPECT_TRUE(EnumHasAnyFlags(Receiver.ReceiverBuffer->GetFlags(), TexCreate_Dynamic));
		EXPECT_EQ(Receiver.ReceiverBuffer->GetName(), FString(TEXT("ZYL Receiver Buffer")));
	}
}

TEST_F(NDIReceiverTest, CopiesShareTheBufferUntilOneReplacesIt)
{
	const FFrame Small = MakeBgraFrame(4, 4, 0, 1);
	const FFrame Large = MakeBgraFrame(8, 4, 0, 2);
	auto Target = MakeTarget(8, 4, PF_B8G8R8A8, false);
	FZYLNDIReceiverShader First;
	ASSERT_TRUE(First.Apply_RenderThread(CmdList(), Target.get(), Small.Stride, Small.Bytes.data(), Small.Size, ZPX_BGRA));
	FZYLNDIReceiverShader Copy(First);
	FZYLNDIReceiverShader Assigned;
	Assigned = First;
	EXPECT_EQ(Copy.ReceiverBuffer.GetReference(), First.ReceiverBuffer.GetReference());
	EXPECT_EQ(Assigned.ReceiverBuffer.GetReference(), First.ReceiverBuffer.GetReference());

	// The frame grows from 4x4 to 8x4, so Copy needs another buffer and drops its reference to the
	// shared one. First and Assigned must keep theirs, which therefore stays alive.
	ASSERT_TRUE(Copy.Apply_RenderThread(CmdList(), Target.get(), Large.Stride, Large.Bytes.data(), Large.Size, ZPX_BGRA));
	EXPECT_NE(Copy.ReceiverBuffer.GetReference(), First.ReceiverBuffer.GetReference());
	EXPECT_EQ(Assigned.ReceiverBuffer.GetReference(), First.ReceiverBuffer.GetReference());
	EXPECT_EQ(First.ReceiverBuffer->GetSizeXY(), FIntPoint(4, 4));
}
}
