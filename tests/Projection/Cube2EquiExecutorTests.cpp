/*
 * Tests the executor that draws six cube faces into one equirectangular target. SetTextures stores
 * the target and the faces and flags the faces whose texture changed; ExecuteShaderRHI then makes
 * a new view for each flagged face, draws, and clears the flags. The tests follow that state
 * between calls, count created views, compare the trace of one draw entry by entry, read pixels
 * back and provoke the assertions. The executor's fields are read and set directly, so a test can
 * put it into a state such as busy or destroyed by hand.
 */
#include "RenderTestEnvironment.h"
#include "TraceMatchers.h"

#include "Cube2EquiExecutor.h"
#include "GlobalShader.h"
#include "ProjectionReference.h"
#include "ScreenRendering.h"
#include "TextureVertexDeclaration.h"

#include <functional>
#include <thread>

namespace
{
using namespace VelmoraTest;

class Cube2EquiExecutorTest : public FRenderTest
{
protected:
	void SetUp() override
	{
		FRenderTest::SetUp();
		for (int32 k = 0; k < 6; ++k)
		{
			Faces.Add(MakeFace());
		}
		Target = MakeRenderTarget(64, 32);
	}

	// Each face holds the same grey, 0.5 in every channel of 8x8 texels, so tests on these faces
	// tell them apart by pointer and not by colour.
	static TRefCountPtr<FRHITexture> MakeFace() { return MakeTexture(std::vector<float>(8 * 8 * 4, 0.5f), 8, 8); }

	TArray<TRefCountPtr<FRHITexture>> Faces;
	std::unique_ptr<UTextureRenderTarget2D> Target;
};

TEST_F(Cube2EquiExecutorTest, ANewExecutorHoldsSixEmptyFacesAndCannotExecute)
{
	FCube2EquiExecutor Executor;
	EXPECT_FALSE(Executor.CanExecute());
	ASSERT_EQ(Executor.FaceChanged.Num(), 6);
	ASSERT_EQ(Executor.FaceTextures.Num(), 6);
	ASSERT_EQ(Executor.FaceSRVs.Num(), 6);
	for (int32 i = 0; i < 6; ++i)
	{
		EXPECT_FALSE(Executor.FaceChanged[i]);
		EXPECT_FALSE(Executor.FaceTextures[i].IsValid());
		EXPECT_FALSE(Executor.FaceSRVs[i].IsValid());
	}
}

TEST_F(Cube2EquiExecutorTest, StateFollowsSetTexturesBusyAndNullTargets)
{
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Target.get(), Faces);
	EXPECT_TRUE(Executor.CanExecute());
	for (int32 i = 0; i < 6; ++i)
	{
		EXPECT_TRUE(Executor.FaceChanged[i]) << i;
	}

	// Busy: nothing is stored.
	Executor.bIsExecuting = true;
	EXPECT_FALSE(Executor.CanExecute());
	TRefCountPtr<FRHITexture> Other = MakeFace();
	Executor.SetTextures(Target.get(), {Other});
	EXPECT_EQ(Executor.FaceTextures[0].GetReference(), Faces[0].GetReference());

	// A completed draw clears the flag and every change flag.
	Executor.ExecuteShaderRHI(CmdList(), false);
	EXPECT_FALSE(Executor.bIsExecuting);
	EXPECT_TRUE(Executor.CanExecute());
	for (int32 i = 0; i < 6; ++i)
	{
		EXPECT_FALSE(Executor.FaceChanged[i]) << i;
	}

	// Three textures touch faces 0 to 2 only; an unchanged pointer sets no flag.
	Executor.SetTextures(Target.get(), {Faces[0], Other, Faces[2]});
	EXPECT_FALSE(Executor.FaceChanged[0]);
	EXPECT_TRUE(Executor.FaceChanged[1]);
	EXPECT_FALSE(Executor.FaceChanged[2]);
	EXPECT_EQ(Executor.FaceTextures[3].GetReference(), Faces[3].GetReference());

	// A null target only clears readiness; the stored target stays.
	Executor.SetTextures(nullptr, {});
	EXPECT_FALSE(Executor.CanExecute());
	EXPECT_EQ(Executor.OutputRenderTarget, Target.get());
	// The flag from the replacement of face 1 is still pending, because no draw has run since.
	EXPECT_TRUE(Executor.FaceChanged[1]);

	// An empty array with a target changes only the target and readiness.
	Executor.SetTextures(Target.get(), {});
	EXPECT_TRUE(Executor.CanExecute());
	EXPECT_EQ(Executor.FaceTextures[1].GetReference(), Other.GetReference());
}

TEST_F(Cube2EquiExecutorTest, ReplacingAFaceRecreatesOnlyItsView)
{
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Target.get(), Faces);
	const uint32 ViewsBefore = RHIGetStats().ShaderResourceViewsCreated;
	Executor.ExecuteShaderRHI(CmdList(), false);
	// ViewsBefore is read after SetTextures, so the six views are made by the draw and not when
	// the textures are stored.
	EXPECT_EQ(RHIGetStats().ShaderResourceViewsCreated - ViewsBefore, 6u);

	// A steady stream of draws on the same six textures creates no view.
	TArray<FRHIShaderResourceView*> Views;
	// Raw pointers hold no reference, so this list does not keep a replaced view alive.
	for (const TRefCountPtr<FRHIShaderResourceView>& View : Executor.FaceSRVs)
	{
		Views.Add(View.GetReference());
	}
	const uint32 PipelinesBefore = RHIGetStats().GraphicsPipelinesCreated;
	for (int32 Frame = 0; Frame < 3; ++Frame)
	{
		Executor.SetTextures(Target.get(), Faces);
		Executor.ExecuteShaderRHI(CmdList(), false);
	}
	EXPECT_EQ(RHIGetStats().ShaderResourceViewsCreated - ViewsBefore, 6u);
	EXPECT_EQ(RHIGetStats().GraphicsPipelinesCreated, PipelinesBefore) << "one pipeline serves every draw of the same state";

	// Replaced, then given back before any draw: the flag stays and the view is made again.
	TArray<TRefCountPtr<FRHITexture>> Changed = Faces;
	Changed[4] = MakeFace();
	Executor.SetTextures(Target.get(), Changed);
	// The second call finds another pointer than the one stored by the first, so face 4 counts as
	// changed although its texture is the one last drawn.
	Executor.SetTextures(Target.get(), Faces);
	EXPECT_TRUE(Executor.FaceChanged[4]);
	Executor.ExecuteShaderRHI(CmdList(), false);
	EXPECT_EQ(RHIGetStats().ShaderResourceViewsCreated - ViewsBefore, 7u);
	// The old view of face 4 is freed, so only the untouched faces are compared by identity.
	for (int32 i : {0, 1, 2, 3, 5})
	{
		EXPECT_EQ(Executor.FaceSRVs[i].GetReference(), Views[i]) << "face " << i;
	}
	EXPECT_EQ(Executor.FaceSRVs[4]->GetTexture(), Faces[4].GetReference());
}

TEST_F(Cube2EquiExecutorTest, ATargetWithoutTextureRefreshesViewsAndDrawsNothing)
{
	FCube2EquiExecutor Executor;
	Target->GetRenderTargetResource()->ReleaseResource();
	ASSERT_FALSE(Target->GetRenderTargetResource()->GetRenderTargetTexture().IsValid());
	Executor.SetTextures(Target.get(), Faces);
	// Set by hand to show below that a call that draws nothing leaves it alone.
	Executor.bIsExecuting = true;
	CmdList().GetTrace().Clear();
	Executor.ExecuteShaderRHI(CmdList(), false);
	for (const FRHITraceEntry& Entry : CmdList().GetTrace().GetEntries())
	{
		EXPECT_EQ(Entry.Command, ERHITraceCommand::CreateShaderResourceView) << Entry.ToString();
	}
	// One view for each flagged face: views are refreshed even though nothing can be drawn.
	EXPECT_EQ(CmdList().GetTrace().GetEntries().Num(), 6);
	EXPECT_TRUE(Executor.bIsExecuting);
}

TEST_F(Cube2EquiExecutorTest, ADestroyedExecutorReleasesItsViewsAndDrawsNothing)
{
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Target.get(), Faces);
	Executor.ExecuteShaderRHI(CmdList(), false);
	// A reference of the test's own keeps the view alive, so that its count can still be read
	// after the executor lets go.
	TRefCountPtr<FRHIShaderResourceView> View = Executor.FaceSRVs[0];
	const uint32 Refs = View.GetRefCount();

	Executor.bIsDestroyed = true;
	EXPECT_FALSE(Executor.CanExecute());
	Executor.SetTextures(Target.get(), {MakeFace()});
	EXPECT_EQ(Executor.FaceTextures[0].GetReference(), Faces[0].GetReference());
	CmdList().GetTrace().Clear();
	Executor.ExecuteShaderRHI(CmdList(), false);
	EXPECT_EQ(CmdList().GetTrace().GetEntries().Num(), 0);
	// One less: the executor has dropped its reference while View still holds its own.
	EXPECT_EQ(View.GetRefCount(), Refs - 1);
	for (const TRefCountPtr<FRHIShaderResourceView>& Released : Executor.FaceSRVs)
	{
		EXPECT_FALSE(Released.IsValid());
	}
	Executor.bIsDestroyed = false;
}

TEST_F(Cube2EquiExecutorTest, ACopySharesTexturesAndViews)
{
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Target.get(), Faces);
	Executor.ExecuteShaderRHI(CmdList(), false);
	const uint32 ViewRefs = Executor.FaceSRVs[2].GetRefCount();
	const uint32 TextureRefs = Faces[2].GetRefCount();
	{
		// The block ends the copy's life before the last two checks, where the counts must be back
		// at their first values.
		FCube2EquiExecutor Copy(Executor);
		EXPECT_EQ(Copy.FaceSRVs[2].GetReference(), Executor.FaceSRVs[2].GetReference());
		EXPECT_EQ(Executor.FaceSRVs[2].GetRefCount(), ViewRefs + 1);
		EXPECT_EQ(Faces[2].GetRefCount(), TextureRefs + 1);
	}
	EXPECT_EQ(Executor.FaceSRVs[2].GetRefCount(), ViewRefs);
	EXPECT_EQ(Faces[2].GetRefCount(), TextureRefs);
}

// One draw's commands, in order, for both ways a target holds its shader texture.
class Cube2EquiTraceTest : public Cube2EquiExecutorTest, public testing::WithParamInterface<bool>
{
};

TEST_P(Cube2EquiTraceTest, OneDrawRecordsThePassTheWritesTheRectangleAndTheHandOver)
{
	const bool bSeparateShaderTexture = GetParam();
	auto Output = std::make_unique<UTextureRenderTarget2D>();
	Output->bSeparateShaderTexture = bSeparateShaderTexture;
	Output->InitCustomFormat(128, 64, PF_A32B32G32R32F, true);
	FRHITexture* RenderTexture = Output->GetRenderTargetResource()->GetRenderTargetTexture();
	FRHITexture* ShaderTexture = Output->GetRenderTargetResource()->TextureRHI;
	ASSERT_EQ(RenderTexture == ShaderTexture, !bSeparateShaderTexture);

	FCube2EquiExecutor Executor;
	Executor.SetTextures(Output.get(), Faces);
	// A first draw creates the six views, so the recorded draw starts at its render pass and not
	// with view creation.
	Executor.ExecuteShaderRHI(CmdList(), false);
	CmdList().GetTrace().Clear();
	Executor.ExecuteShaderRHI(CmdList(), true);
	const TArray<FRHITraceEntry>& Trace = CmdList().GetTrace().GetEntries();
	SCOPED_TRACE(Describe(Trace));
	int32 i = 0;
	// Checks the command at the cursor and moves on, so the test body reads the trace in order. It
	// uses EXPECT because GoogleTest's fatal checks need a function that returns void. The
	// returned reference points into the trace, which stays valid as nothing is recorded
	// meanwhile.
	auto Next = [&](ERHITraceCommand Command) -> const FRHITraceEntry&
	{
		EXPECT_LT(i, Trace.Num());
		const FRHITraceEntry& Entry = Trace[FMath::Min(i, Trace.Num() - 1)];
		EXPECT_EQ(Entry.Command, Command) << "entry " << i;
		++i;
		return Entry;
	};

	const FRHITraceEntry& Begin = Next(ERHITraceCommand::BeginRenderPass);
	EXPECT_EQ(Begin.Name, FString(TEXT("Cube2EquiPass")));
	EXPECT_EQ(Begin.Action, ERenderTargetActions::Load_Store);
	EXPECT_EQ(Begin.Resource, RenderTexture);
	EXPECT_EQ(Begin.Count, 1u);
	const FRHITraceEntry& Pipeline = Next(ERHITraceCommand::SetGraphicsPipelineState);
	ASSERT_NE(Pipeline.Shader, nullptr);
	EXPECT_EQ(Pipeline.Resource2, GTextureVertexDeclaration.VertexDeclarationRHI.GetReference());
	EXPECT_EQ(Pipeline.Index, 0u) << "stencil reference";
	ASSERT_NE(Pipeline.Resource, nullptr);
	const FGraphicsPipelineStateInitializer& State = static_cast<const FRHIGraphicsPipelineState*>(Pipeline.Resource)->Initializer;
	EXPECT_EQ(State.BoundShaderState.VertexShaderRHI, TShaderMapRef<FScreenVS>(GetGlobalShaderMap(GMaxRHIFeatureLevel)).GetVertexShader());
	ExpectOpaqueSingleTargetPipeline(State, RenderTexture->GetFormat());

	// Per face in face order: its view, then its texture into the same slot, then the sampler.
	const FSamplerStateInitializerRHI FaceSampler{SF_Bilinear, AM_Clamp, AM_Clamp, AM_Clamp, 0.0f, 1, 0, SCF_Never};
	const void* FirstSampler = nullptr;
	// The slots are not known in advance, so they are remembered here to check that they differ
	// and that the same ones are emptied after the draw.
	uint32 FaceSlots[6];
	for (int32 Face = 0; Face < 6; ++Face)
	{
		const FRHITraceEntry& View = Next(ERHITraceCommand::SetShaderResourceViewParameter);
		const FRHITraceEntry& Texture = Next(ERHITraceCommand::SetShaderTexture);
		const FRHITraceEntry& Sampler = Next(ERHITraceCommand::SetShaderSampler);
		EXPECT_EQ(View.Resource, Executor.FaceSRVs[Face].GetReference());
		EXPECT_EQ(Texture.Resource, Faces[Face].GetReference());
		EXPECT_EQ(View.Index, Texture.Index);
		EXPECT_EQ(View.Shader, Pipeline.Shader);
		ASSERT_NE(Sampler.Resource, nullptr);
		EXPECT_TRUE(static_cast<const FRHISamplerState*>(Sampler.Resource)->Initializer == FaceSampler) << "not the bilinear clamping sampler";
		// For the first face the sampler is compared with itself, as FirstSampler is still null;
		// the next five are compared with the one before.
		EXPECT_EQ(Sampler.Resource, FirstSampler ? FirstSampler : Sampler.Resource) << "one sampler state serves all six faces";
		FirstSampler = Sampler.Resource;
		FaceSlots[Face] = View.Index;
		// Compares with every earlier face, 0 + 1 + 2 + 3 + 4 + 5 = 15 pairs in all, so no two
		// faces can share a slot.
		for (int32 Earlier = 0; Earlier < Face; ++Earlier)
		{
			EXPECT_NE(FaceSlots[Earlier], FaceSlots[Face]);
		}
	}
	// The second argument of ExecuteShaderRHI, true, arrives as a 32-bit integer: four bytes with
	// the value 1.
	const FRHITraceEntry& InvertAlpha = Next(ERHITraceCommand::SetShaderParameter);
	ASSERT_EQ(InvertAlpha.Bytes.Num(), 4);
	uint32 Value = 0;
	std::memcpy(&Value, InvertAlpha.Bytes.GetData(), 4);
	EXPECT_EQ(Value, 1u);

	// One rectangle over the whole target with UV 0 to 1, in the module's 32-byte vertices.
	const FRHITraceEntry& Stream = Next(ERHITraceCommand::SetStreamSource);
	ExpectFullTargetRectangle(Stream, 32, 16);
	const FRHITraceEntry& Draw = Next(ERHITraceCommand::DrawPrimitive);
	EXPECT_EQ(Draw.Count, 2u);

	// Null views in the order Up, Down, Front, Back, Right, Left.
	for (int32 Face : {2, 3, 4, 5, 0, 1})
	{
		// Together with the order above this gives the face indices: 0 Right, 1 Left, 2 Up, 3
		// Down, 4 Front, 5 Back. The slots emptied must be those filled before the draw.
		const FRHITraceEntry& Unbind = Next(ERHITraceCommand::SetShaderResourceViewParameter);
		EXPECT_EQ(Unbind.Index, FaceSlots[Face]);
		EXPECT_EQ(Unbind.Resource, nullptr);
	}
	Next(ERHITraceCommand::EndRenderPass);

	struct FExpectedTransition
	{
		FRHITexture* Texture;
		ERHIAccess After;
	};
	// With one shared texture a single transition makes the result readable. With two, the drawn
	// one becomes the copy source and the other the destination, and after the copy both go to
	// SRVMask.
	std::vector<FExpectedTransition> HandOver;
	if (bSeparateShaderTexture)
	{
		HandOver = {{RenderTexture, ERHIAccess::CopySrc}, {ShaderTexture, ERHIAccess::CopyDest}};
	}
	else
	{
		HandOver = {{RenderTexture, ERHIAccess::SRVMask}};
	}
	for (const FExpectedTransition& Expected : HandOver)
	{
		const FRHITraceEntry& Transition = Next(ERHITraceCommand::Transition);
		EXPECT_EQ(Transition.Resource, Expected.Texture);
		EXPECT_EQ(Transition.AccessBefore, ERHIAccess::Unknown);
		EXPECT_EQ(Transition.AccessAfter, Expected.After);
	}
	if (bSeparateShaderTexture)
	{
		const FRHITraceEntry& Copy = Next(ERHITraceCommand::CopyTexture);
		EXPECT_EQ(Copy.Resource, RenderTexture);
		EXPECT_EQ(Copy.Resource2, ShaderTexture);
		for (FRHITexture* Texture : {RenderTexture, ShaderTexture})
		{
			const FRHITraceEntry& Transition = Next(ERHITraceCommand::Transition);
			EXPECT_EQ(Transition.Resource, Texture);
			EXPECT_EQ(Transition.AccessAfter, ERHIAccess::SRVMask);
		}
	}
	// The expected total is 30 entries from BeginRenderPass to EndRenderPass, 18 of them binding
	// the faces. A shared texture adds 1 transition, which makes 31; a separate one adds 4
	// transitions and a copy, which makes 35.
	EXPECT_EQ(i, Trace.Num()) << "nothing more is recorded";
}

INSTANTIATE_TEST_SUITE_P(ShaderTexture, Cube2EquiTraceTest, testing::Values(false, true),
	[](const testing::TestParamInfo<bool>& Info) { return Info.param ? std::string("Separate") : std::string("Shared"); });

TEST_F(Cube2EquiExecutorTest, TheSeparateShaderTextureReceivesTheImage)
{
	auto Output = std::make_unique<UTextureRenderTarget2D>();
	Output->bSeparateShaderTexture = true;
	Output->InitCustomFormat(64, 32, PF_A32B32G32R32F, true);
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Output.get(), Faces);
	Executor.ExecuteShaderRHI(CmdList(), false);
	const TArray<FLinearColor> Drawn = ReadPixels(Output->GetRenderTargetResource()->GetRenderTargetTexture());
	const TArray<FLinearColor> Shown = ReadPixels(Output->GetRenderTargetResource()->TextureRHI);
	ASSERT_EQ(Drawn.Num(), Shown.Num());
	// Pixel 100 is column 36 of row 1. Testing its value first shows that the loop does not merely
	// compare two blank textures.
	EXPECT_NEAR(Shown[100].R, 0.5f, 1e-6f);
	for (int32 i = 0; i < Drawn.Num(); ++i)
	{
		// A copy changes no values, so equality is exact. The fatal check stops at the first
		// difference instead of reporting up to 2048.
		ASSERT_EQ(Drawn[i], Shown[i]) << i;
	}
}

// A face that nothing has written yet still reads as its clear colour when the pass samples it
// without a transition first: its creation clear is recorded around the draw.
TEST_F(Cube2EquiExecutorTest, FacesNothingHasWrittenShowTheirClearColours)
{
	TArray<TRefCountPtr<FRHITexture>> FreshFaces;
	for (int32 k = 0; k < 6; ++k)
	{
		// Red runs from 0.1 to 0.6 and green from 1.0 down to 0.5, so each face has its own pair.
		// Blue and alpha are the same for all six and are not compared below.
		const FLinearColor Clear(0.1f * float(k + 1), 1.0f - 0.1f * float(k), 0.25f, 1.0f);
		FreshFaces.Add(RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("FreshFace"), 8, 8, PF_A32B32G32R32F)
				.SetFlags(TexCreate_ShaderResource)
				.SetClearValue(FClearValueBinding(Clear))));
	}
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Target.get(), FreshFaces);
	Executor.ExecuteShaderRHI(CmdList(), false);
	const TArray<FLinearColor> Pixels = ReadPixels(Target->GetRenderTargetResource()->GetRenderTargetTexture());
	// Longitude across (back at the edges, left, front, right), latitude down.
	const struct
	{
		// A pixel of the 64x32 target and the index of the face it must show. For example, (32,
		// 16) is the centre of the image and looks to the front, face 4, while the first and last
		// rows look up, face 2, and down, face 3.
		int32 X, Y, Face;
	} Samples[] = {{1, 16, 5}, {16, 16, 1}, {32, 16, 4}, {48, 16, 0}, {32, 0, 2}, {32, 31, 3}};
	for (const auto& Sample : Samples)
	{
		const FLinearColor& Got = Pixels[Sample.Y * 64 + Sample.X];
		const FLinearColor& Want = FreshFaces[Sample.Face]->GetClearBinding().Color;
		EXPECT_NEAR(Got.R, Want.R, 1e-5f) << "pixel (" << Sample.X << ", " << Sample.Y << ") of face " << Sample.Face;
		EXPECT_NEAR(Got.G, Want.G, 1e-5f) << "pixel (" << Sample.X << ", " << Sample.Y << ") of face " << Sample.Face;
	}
}

TEST_F(Cube2EquiExecutorTest, DeathOffTheRenderingThreadInsideAPassAndOnMoreThanSixFaces)
{
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Target.get(), Faces);
	// The join keeps the child process waiting until the assertion on the other thread ends it.
	EXPECT_DEATH(std::thread([&] { Executor.ExecuteShaderRHI(CmdList(), false); }).join(), "Assertion failed: IsInRenderingThread\\(\\)");
	// The pass is opened inside the statement, so it stays open only in the child process, and the
	// parent's command list remains outside any pass.
	EXPECT_DEATH(
		{
			CmdList().BeginRenderPass(FRHIRenderPassInfo(Target->GetRenderTargetResource()->GetRenderTargetTexture(), ERenderTargetActions::Load_Store), TEXT("CallerPass"));
			Executor.ExecuteShaderRHI(CmdList(), false);
		},
		"Assertion failed: !IsInsideRenderPass\\(\\)");
	TArray<TRefCountPtr<FRHITexture>> Seven = Faces;
	Seven.Add(MakeFace());
	// Indices 0 to 5 match the stored faces; the seventh texture asks for index 6, one past the
	// last entry.
	EXPECT_DEATH(Executor.SetTextures(Target.get(), Seven), "Array index out of bounds: 6 from an array of size 6");
}

// The shader's setter takes exactly six views and six textures, views checked first. The arrays
// are the executor's own members, so a caller that resizes them reaches the checks.
TEST_F(Cube2EquiExecutorTest, DeathOnAnythingButSixViewsAndSixTextures)
{
	const struct
	{
		const char* Name;
		std::function<void(FCube2EquiExecutor&)> Resize;
		// A regular expression. Ending it with the file marker pins the whole assertion text, so
		// nothing may follow the 6 but the place of the failure.
		const char* Message;
	} Cases[] = {
		{"five views", [](FCube2EquiExecutor& E) { E.FaceSRVs.Pop(); }, "Assertion failed: TextureParametersSRV\\.Num\\(\\) == 6 \\[File:"},
		{"seven views",
			[](FCube2EquiExecutor& E)
			{
				// The flags grow together with the views, and the new one is false, so no view is
				// requested for a face that has no texture.
				E.FaceSRVs.Add(nullptr);
				E.FaceChanged.Add(false);
			},
			"Assertion failed: TextureParametersSRV\\.Num\\(\\) == 6 \\[File:"},
		{"six views, five textures", [](FCube2EquiExecutor& E) { E.FaceTextures.Pop(); }, "Assertion failed: InTextures\\.Num\\(\\) == 6 \\[File:"},
		{"five of each",
			[](FCube2EquiExecutor& E)
			{
				// Both counts are wrong here, so the message shows which of them is checked first.
				E.FaceSRVs.Pop();
				E.FaceTextures.Pop();
			},
			"Assertion failed: TextureParametersSRV\\.Num\\(\\) == 6 \\[File:"},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FCube2EquiExecutor Executor;
		Executor.SetTextures(Target.get(), Faces);
		// A first draw makes the six views and clears the change flags.
		Executor.ExecuteShaderRHI(CmdList(), false);
		// No flag is set at this point, so the view refresh has nothing to do for the resized
		// arrays and the call gets as far as the setter's checks.
		Case.Resize(Executor);
		EXPECT_DEATH(Executor.ExecuteShaderRHI(CmdList(), false), Case.Message);
	}
}
}
