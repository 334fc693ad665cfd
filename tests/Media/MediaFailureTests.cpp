/*
 * Calls the input, sender and receiver conversions with arguments they have to refuse, and checks
 * that each call returns false and leaves no trace of work. The fixture builds one set of usable
 * and unusable inputs, and each case is a named function that picks from that set. A single test
 * body runs them all, comparing the texture and pool counts from before and after the call and
 * requiring an empty command trace. A new case therefore needs only an entry in the list, plus a
 * field in FInputs if it needs a new kind of bad input.
 */
#include "RenderTestEnvironment.h"

#include "RenderTargetPool.h"
#include "ZYLMediaUtils.h"
#include "ZYLNDIReceiverShader.h"

#include <functional>
#include <string>

namespace
{
using namespace VelmoraTest;

// Inputs a routine cannot use: each call must return false before it creates or records anything.
struct FInputs
{
	FTextureRHIRef Texture;
	FTextureRHIRef NoFormatTexture;
	std::unique_ptr<UTextureRenderTarget2D> Target;
	// A bare object that is never given a render resource.
	std::unique_ptr<UTextureRenderTarget2D> TargetWithoutResource;
	std::unique_ptr<UTextureRenderTarget2D> TargetWithoutTexture;
	// Stays null; SetUp leaves it alone on purpose of the cases that pass no texture.
	FTextureRHIRef NullTexture;
	std::vector<uint8> Frame;
	FZYLNDIReceiverShader Receiver;
};

// The cases are built when the tests are registered, before any fixture exists, so Call receives
// the command list and the inputs as arguments and captures nothing.
struct FFailureCase
{
	const char* Name;
	std::function<bool(FRHICommandListImmediate&, FInputs&)> Call;
};

class MediaFailureTest : public FRenderTest, public testing::WithParamInterface<FFailureCase>
{
protected:
	void SetUp() override
	{
		FRenderTest::SetUp();
		// 64 floats: 4 by 4 pixels with four channels each.
		Inputs.Texture = MakeTexture(std::vector<float>(4 * 4 * 4, 0.5f), 4, 4);
		// Never given to the GPU: the routines must refuse it before they touch it.
		Inputs.NoFormatTexture = new FRHITexture(FRHITextureCreateDesc::Create2D(TEXT("NoFormat"), 4, 4, PF_Unknown));
		Inputs.Target = MakeRenderTarget(4, 4, PF_B8G8R8A8);
		Inputs.TargetWithoutResource = std::make_unique<UTextureRenderTarget2D>();
		Inputs.TargetWithoutTexture = MakeRenderTarget(4, 4, PF_B8G8R8A8);
		// Releasing drops the texture while the resource object remains, so this target passes a
		// test for a missing resource and is caught only by a test for the texture itself.
		Inputs.TargetWithoutTexture->GetRenderTargetResource()->ReleaseResource();
		// 64 bytes, exactly four BGRA rows of 16 bytes, so the frame is large enough and a refusal
		// has to come from the argument under test.
		Inputs.Frame.assign(4 * 4 * 4, 0);
	}

	FInputs Inputs;
};

using FList = FRHICommandListImmediate;

// Shortens the receiver cases and gives them the same (list, inputs) start as the others; the
// result is passed through unchanged.
bool Receive(FList& L, FInputs& In, UTextureRenderTarget2D* Target, uint32 Stride, const uint8* Data, FIntPoint Size, EZYLOutputTextureFormat Format)
{
	return In.Receiver.Apply_RenderThread(L, Target, Stride, Data, Size, Format);
}

// Each case spoils one argument and keeps the rest usable, so that a false result points to one
// check. The stride cases sit one byte below the limit: a row of 4 pixels takes 4 * 4 = 16 bytes
// in BGRA, so 15 is refused, and 4 * 2 = 8 bytes in UYVY, so 7 is refused. A UYVY frame one pixel
// wide is refused whatever its stride, because it does not hold a single pixel pair.
INSTANTIATE_TEST_SUITE_P(Inputs, MediaFailureTest,
	testing::Values(
		FFailureCase{"InputNoTexture", [](FList& L, FInputs& In) { return FZYLMediaUtils::InputFormatConvert_RenderThread(L, In.NullTexture, In.Target.get(), true, false); }},
		FFailureCase{"InputNoTarget", [](FList& L, FInputs& In) { return FZYLMediaUtils::InputFormatConvert_RenderThread(L, In.Texture, nullptr, true, false); }},
		FFailureCase{"InputTargetWithoutResource",
			[](FList& L, FInputs& In) { return FZYLMediaUtils::InputFormatConvert_RenderThread(L, In.Texture, In.TargetWithoutResource.get(), true, false); }},
		FFailureCase{"InputTargetWithoutTexture",
			[](FList& L, FInputs& In) { return FZYLMediaUtils::InputFormatConvert_RenderThread(L, In.Texture, In.TargetWithoutTexture.get(), false, false); }},
		FFailureCase{"InputWithoutFormat",
			[](FList& L, FInputs& In) { return FZYLMediaUtils::InputFormatConvert_RenderThread(L, In.NoFormatTexture, In.Target.get(), true, false); }},
		FFailureCase{"SendNoSource",
			[](FList& L, FInputs& In) { return FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(L, nullptr, In.Texture, ZPL_BGRA, PF_Unknown); }},
		FFailureCase{"SendSourceWithoutResource",
			[](FList& L, FInputs& In) { return FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(L, In.TargetWithoutResource.get(), In.Texture, ZPL_UYVY, PF_Unknown); }},
		FFailureCase{"SendSourceWithoutTexture",
			[](FList& L, FInputs& In) { return FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(L, In.TargetWithoutTexture.get(), In.Texture, ZPL_BGRA, PF_Unknown); }},
		FFailureCase{"SendNoDestination",
			[](FList& L, FInputs& In) { return FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(L, In.Target.get(), In.NullTexture, ZPL_BGRA, PF_B8G8R8A8); }},
		FFailureCase{"ReceiveNoTarget", [](FList& L, FInputs& In) { return Receive(L, In, nullptr, 16, In.Frame.data(), {4, 4}, ZPX_BGRA); }},
		FFailureCase{"ReceiveTargetWithoutResource",
			[](FList& L, FInputs& In) { return Receive(L, In, In.TargetWithoutResource.get(), 16, In.Frame.data(), {4, 4}, ZPX_BGRA); }},
		FFailureCase{"ReceiveTargetWithoutTexture",
			[](FList& L, FInputs& In) { return Receive(L, In, In.TargetWithoutTexture.get(), 8, In.Frame.data(), {4, 4}, ZPX_UYVY); }},
		// The frame checks guard the upload, which reads Size.Y rows of the buffer's width.
		FFailureCase{"ReceiveNoBytes", [](FList& L, FInputs& In) { return Receive(L, In, In.Target.get(), 16, nullptr, {4, 4}, ZPX_BGRA); }},
		FFailureCase{"ReceiveZeroWidth", [](FList& L, FInputs& In) { return Receive(L, In, In.Target.get(), 16, In.Frame.data(), {0, 4}, ZPX_BGRA); }},
		FFailureCase{"ReceiveNegativeHeight", [](FList& L, FInputs& In) { return Receive(L, In, In.Target.get(), 16, In.Frame.data(), {4, -1}, ZPX_BGRA); }},
		FFailureCase{"ReceiveUyvyOnePixelWide", [](FList& L, FInputs& In) { return Receive(L, In, In.Target.get(), 16, In.Frame.data(), {1, 4}, ZPX_UYVY); }},
		FFailureCase{"ReceiveBgraStrideBelowRow", [](FList& L, FInputs& In) { return Receive(L, In, In.Target.get(), 15, In.Frame.data(), {4, 4}, ZPX_BGRA); }},
		FFailureCase{"ReceiveUyvyStrideBelowRow", [](FList& L, FInputs& In) { return Receive(L, In, In.Target.get(), 7, In.Frame.data(), {4, 4}, ZPX_UYVY); }}),
	[](const testing::TestParamInfo<FFailureCase>& Info) { return std::string(Info.param.Name); });

TEST_P(MediaFailureTest, ReturnsFalseBeforeAnythingIsCreatedOrRecorded)
{
	// Taken after SetUp, so the fixture's own textures are already included in the count.
	const uint32 TexturesBefore = RHIGetStats().TexturesCreated;
	// The pool is global and may hold targets from earlier tests, which is why its size is
	// compared with this value and not with zero.
	const int32 PoolBefore = GRenderTargetPool.GetElementCount();
	// SetUp may have recorded uploads; the test below for an empty trace is about the call alone.
	CmdList().GetTrace().Clear();
	EXPECT_FALSE(GetParam().Call(CmdList(), Inputs));
	// On failure the message prints the recorded commands, which shows how far the routine got.
	EXPECT_EQ(CmdList().GetTrace().GetEntries().Num(), 0) << CmdList().GetTrace().ToString();
	EXPECT_EQ(RHIGetStats().TexturesCreated, TexturesBefore);
	EXPECT_EQ(GRenderTargetPool.GetElementCount(), PoolBefore);
	// Matters for the receiver cases, where a refused frame must not leave a buffer behind; the
	// other cases do not touch the receiver.
	EXPECT_FALSE(Inputs.Receiver.ReceiverBuffer.IsValid());
}
}
