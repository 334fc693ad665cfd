// When recorded work reaches the device: a render pass ended while the device has at most one batch
// to run goes to it at once, so that a chain of passes starts while the rest is still recorded.
#include "RenderTestEnvironment.h"

#include <memory>

namespace
{
using namespace VelmoraTest;

class SubmissionTest : public FRenderTest
{
protected:
	static void ClearPass(FRHITexture* Texture)
	{
		CmdList().Transition(FRHITransitionInfo(Texture, ERHIAccess::Unknown, ERHIAccess::RTV));
		CmdList().BeginRenderPass(FRHIRenderPassInfo(Texture, ERenderTargetActions::Clear_Store), TEXT("Clear"));
		CmdList().EndRenderPass();
	}
};

TEST_F(SubmissionTest, APassEndedOnAnIdleDeviceGoesToItAtOnce)
{
	const auto Target = std::make_unique<UTextureRenderTarget2D>();
	Target->ClearColor = FLinearColor(0.25f, 0.5f, 0.75f, 1.0f);
	Target->InitCustomFormat(64, 64, PF_A32B32G32R32F, true);
	const std::unique_ptr<UTextureRenderTarget2D> Other = MakeRenderTarget(64, 64);
	FRHITexture* Texture = Target->GetRenderTargetResource()->GetRenderTargetTexture();
	CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);

	const uint64 Before = RHIGetStats().Submissions;
	CmdList().Transition(FRHITransitionInfo(Texture, ERHIAccess::Unknown, ERHIAccess::RTV));
	CmdList().BeginRenderPass(FRHIRenderPassInfo(Texture, ERenderTargetActions::Clear_Store), TEXT("Clear"));
	EXPECT_EQ(RHIGetStats().Submissions, Before) << "submitted inside the pass";
	CmdList().EndRenderPass();
	EXPECT_EQ(RHIGetStats().Submissions, Before + 1);
	// One batch at most in flight: the next pass goes too.
	ClearPass(Other->GetRenderTargetResource()->GetRenderTargetTexture());
	EXPECT_EQ(RHIGetStats().Submissions, Before + 2);

	const TArray<FLinearColor> Pixels = ReadPixels(Texture);
	ASSERT_EQ(Pixels.Num(), 64 * 64);
	EXPECT_EQ(Pixels[0], FLinearColor(0.25f, 0.5f, 0.75f, 1.0f));
	EXPECT_EQ(Pixels[64 * 64 - 1], FLinearColor(0.25f, 0.5f, 0.75f, 1.0f));
}
}
