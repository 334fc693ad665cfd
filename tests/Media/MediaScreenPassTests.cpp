/*
 * Checks that a screen pass refuses to run when one of its pieces is left out, and that it runs
 * once when none is. A case says which pieces to supply and which assertion to expect;
 * AddAndExecuteScreenPass turns it into a small render graph, adds the pass and executes the
 * graph. The parameterized test runs that as a death test, and the last test reads the recorded
 * command trace.
 */
#include "RenderTestEnvironment.h"

#include "MediaShaders.h"
#include "RenderGraphUtils.h"
#include "SceneRendering.h"
#include "ScreenPass.h"

#include <string>

namespace
{
using namespace VelmoraTest;

// What a screen pass is given; each case leaves out one piece, and the pieces before it are checked first.
struct FScreenPassCase
{
	const char* Name;
	bool bVertexShader;
	bool bPixelShader;
	bool bParameters;
	bool bBlendState;
	// A regular expression for the death output, hence the escaped parentheses.
	const char* Message;
};

// GoogleTest runs suites whose name ends in DeathTest before the others. A TEST_F on this fixture
// has no parameter, so it must not call GetParam.
class ScreenPassDeathTest : public FRenderTest, public testing::WithParamInterface<FScreenPassCase>
{
};

// Execution is part of this function because a missing blend state gets through the adding of the
// pass and stops only the draw.
void AddAndExecuteScreenPass(const FScreenPassCase& Case)
{
	FTextureRHIRef Input = MakeTexture(std::vector<float>(8 * 4 * 4, 0.5f), 8, 4);
	auto Output = MakeRenderTarget(4, 4, PF_B8G8R8A8);

	FRDGBuilder GraphBuilder(FRHICommandListExecutor::GetImmediateCommandList());
	FRDGTextureRef InputTexture = GraphBuilder.RegisterExternalTexture(CreateRenderTarget(Input, TEXT("ScreenPassInput")));
	FRDGTextureRef OutputTexture = GraphBuilder.RegisterExternalTexture(CreateRenderTarget(Output->GetRenderTargetResource()->GetRenderTargetTexture(), TEXT("ScreenPassOutput")));

	const FSceneViewFamily ViewFamily(FSceneViewFamily::ConstructionValues(nullptr, nullptr, FEngineShowFlags(ESFIM_Game)));
	FSceneViewInitOptions Options;
	Options.ViewFamily = &ViewFamily;
	Options.SetViewRectangle(FIntRect(FIntPoint(0, 0), InputTexture->Desc.Extent));
	const FViewInfo View(Options);

	FGlobalShaderMap* GlobalShaderMap = GetGlobalShaderMap(GMaxRHIFeatureLevel);
	const TShaderRef<FShader> VertexShader = Case.bVertexShader ? TShaderRef<FShader>(TShaderMapRef<FScreenPassVS>(GlobalShaderMap)) : TShaderRef<FShader>();
	const TShaderRef<FRGB8toUYVY8ConvertPS> PixelShader =
		Case.bPixelShader ? TShaderRef<FRGB8toUYVY8ConvertPS>(TShaderMapRef<FRGB8toUYVY8ConvertPS>(GlobalShaderMap)) : TShaderRef<FRGB8toUYVY8ConvertPS>();
	FRGB8toUYVY8ConvertPS::FParameters* Parameters = nullptr;
	if (Case.bParameters)
	{
		Parameters = TShaderMapRef<FRGB8toUYVY8ConvertPS>(GlobalShaderMap)->AllocateAndSetParameters(GraphBuilder, InputTexture, MediaShaders::RgbToYuvRec709Scaled,
			MediaShaders::YUVOffset8bits, true, OutputTexture);
	}
	// The output is 4x4 for an 8x4 input: one UYVY texel holds two pixels of a row, so 8 / 2 = 4.
	AddDrawScreenPass(GraphBuilder, RDG_EVENT_NAME("ScreenPassCheck"), View, FScreenPassTextureViewport(FScreenPassTexture(OutputTexture)),
		FScreenPassTextureViewport(FScreenPassTexture(InputTexture)), VertexShader, PixelShader, Case.bBlendState ? TStaticBlendState<>::GetRHI() : nullptr,
		TStaticDepthStencilState<false, CF_Always>::GetRHI(), Parameters);
	GraphBuilder.Execute();
}

// Each row supplies one piece more than the row above, so the expected message moves on to the
// next check.
INSTANTIATE_TEST_SUITE_P(Pieces, ScreenPassDeathTest,
	testing::Values(FScreenPassCase{"NothingGiven", false, false, false, false, "Assertion failed: VertexShader.IsValid\\(\\)"},
		FScreenPassCase{"NoPixelShader", true, false, false, false, "Assertion failed: PixelShader.IsValid\\(\\)"},
		FScreenPassCase{"NoParameters", true, true, false, false, "Assertion failed: PixelShaderParameters"},
		// Only the pass's draw checks its pipeline state.
		FScreenPassCase{"NoBlendState", true, true, true, false, "Assertion failed: BlendState"}),
	[](const testing::TestParamInfo<FScreenPassCase>& Info) { return std::string(Info.param.Name); });

TEST_P(ScreenPassDeathTest, StopsAtTheFirstMissingPiece)
{
	EXPECT_DEATH(AddAndExecuteScreenPass(GetParam()), GetParam().Message);
}

// The complete case, so that the deaths above come from the missing piece alone.
TEST_F(ScreenPassDeathTest, RunsWhenEveryPieceIsGiven)
{
	CmdList().GetTrace().Clear();
	AddAndExecuteScreenPass(FScreenPassCase{"Complete", true, true, true, true, ""});
	int32 Passes = 0, Draws = 0;
	for (const FRHITraceEntry& Entry : CmdList().GetTrace().GetEntries())
	{
		// A bool adds 0 or 1 here. The name keeps other passes out of the count, while draws are
		// counted whatever pass they belong to.
		Passes += Entry.Command == ERHITraceCommand::BeginRenderPass && Entry.Name == FString(TEXT("ScreenPassCheck"));
		Draws += Entry.Command == ERHITraceCommand::DrawPrimitive;
	}
	EXPECT_EQ(Passes, 1);
	EXPECT_EQ(Draws, 1);
}
}
