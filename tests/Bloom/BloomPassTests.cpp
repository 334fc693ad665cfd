/*
 * Runs the bloom on six small faces and checks the commands it leaves in the command list's trace:
 * render passes, transitions, bindings, parameter bytes, draws and copies. The fixture fills the
 * faces and then empties the trace, so a test reads what its own calls recorded. A test either
 * runs the whole effect through RunBloom or calls single passes directly, then filters the trace
 * or turns it into tokens or structs to compare. Tests that look at several runs clear the trace
 * between them, because entries pile up otherwise. Textures are mostly identified by pointer, so
 * the bloom object stays alive until the comparison is done.
 */
#include "BloomFixture.h"

#include "BloomDownsampleArrayResource.h"
#include "RenderTargetPool.h"
#include "TraceMatchers.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace VelmoraTest;

// The expected numbers follow from this: level 0 is 2 x Size by Size, or 128x64, and a blur size
// is a percentage of it, so 5 gives a radius of 3.2 texels.
constexpr int32 Size = 64;

// The cast is unchecked, so pass only entries whose resource is a texture. For a render pass that
// is its first colour target.
const FRHITexture* TextureOf(const FRHITraceEntry& Entry) { return static_cast<const FRHITexture*>(Entry.Resource); }

// Keeps the recorded order, so an index into the result is the n-th command of that kind. The
// pointers lead into the trace itself and dangle once it is cleared.
std::vector<const FRHITraceEntry*> Only(const TArray<FRHITraceEntry>& Trace, ERHITraceCommand Command)
{
	std::vector<const FRHITraceEntry*> Out;
	for (const FRHITraceEntry& Entry : Trace)
	{
		if (Entry.Command == Command)
		{
			Out.push_back(&Entry);
		}
	}
	return Out;
}

class BloomPassTest : public FBloomTest
{
protected:
	void SetUp() override
	{
		FBloomTest::SetUp();
		// A bright red diagonal on a dim background: red is 3.0 where x equals y, everything else
		// is 0.2. The clear that follows drops whatever filling the faces recorded, so that index
		// 0 belongs to the bloom.
		MakeFaces(Size, [](int32, int32 x, int32 y) { return FLinearColor(x == y ? 3.0f : 0.2f, 0.2f, 0.2f, 1.0f); });
		CmdList().GetTrace().Clear();
	}
	const TArray<FRHITraceEntry>& Trace() { return CmdList().GetTrace().GetEntries(); }
	void RunBloomWithDrawEvents(FQuorvanePostProcess& Bloom, FBloomSettings& Settings, bool bDrawEvents = true)
	{
		// The switch is global, so the old value is put back afterwards and later tests see the
		// setting they started with.
		const bool bWasEmitting = GetEmitDrawEvents();
		SetEmitDrawEvents(bDrawEvents);
		RunBloom(Bloom, Settings);
		SetEmitDrawEvents(bWasEmitting);
	}
};

TEST_F(BloomPassTest, RecordsTheThirteenPassesInOrder)
{
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	RunBloom(Bloom, Settings);
	EXPECT_EQ(Bloom.FaceSize, Size);

	struct FExpected
	{
		std::string Name;
		FIntPoint Target;
	};
	// Nineteen entries in the end: the threshold, five downsamples, two blurs for each of six
	// levels, and the composite.
	std::vector<FExpected> Expected{{"Dowsample Pass 0 and Threshold", {128, 64}}};
	const FIntPoint Levels[6] = {{128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}};
	for (int32 i = 1; i <= 5; ++i)
	{
		Expected.push_back({"Downsample Pass " + std::to_string(i), Levels[i]});
	}
	// The blur goes from the coarsest level to the finest because a finer level adds the finished
	// result of the level below it.
	for (int32 i = 5; i >= 0; --i)
	{
		// Horizontal into the scratch texture, then vertical back into the level.
		Expected.push_back({"Blur Pass " + std::to_string(i), Levels[i]});
		Expected.push_back({"Blur Pass " + std::to_string(i), Levels[i]});
	}
	Expected.push_back({"Additive Blend", {Size, Size}});

	const auto Passes = Only(Trace(), ERHITraceCommand::BeginRenderPass);
	// A fatal check, since the loops below index both lists by position.
	ASSERT_EQ(Passes.size(), Expected.size()) << Describe(Trace());
	for (size_t i = 0; i < Passes.size(); ++i)
	{
		EXPECT_EQ(Passes[i]->Name.ToUtf8(), Expected[i].Name) << "pass " << i;
		EXPECT_EQ(TextureOf(*Passes[i])->GetSizeXY(), Expected[i].Target) << "pass " << i;
		EXPECT_EQ(Passes[i]->Action, ERenderTargetActions::Clear_Store);
	}
	// Each blur level reads its level texture, writes its scratch, and writes the level back.
	for (int32 i = 0; i < 6; ++i)
	{
		// Passes 0 to 5 are the threshold and the downsamples, then each level takes two, coarsest
		// first. Level 5 sits at 6 and 7, level 0 at 16 and 17, and the composite at 18.
		const size_t Horizontal = 6 + 2 * size_t(5 - i);
		EXPECT_EQ(TextureOf(*Passes[Horizontal + 1]), Bloom.BloomArrayResource->GetRenderTarget(i, 0).GetReference());
		EXPECT_EQ(TextureOf(*Passes[Horizontal]), Bloom.BloomArrayResource->GetRenderTarget(i, 1).GetReference());
	}
	EXPECT_EQ(Only(Trace(), ERHITraceCommand::DrawPrimitive).size(), Expected.size());
}

// One token per command: markers, transitions (texture, before > after), render passes, pipeline
// states, a run of parameter writes as "set", draws and copies. Textures are named L<level>.<index>,
// F<face>, P<pooled target> or "null".
std::vector<std::string> FrameTokens(const TArray<FRHITraceEntry>& Trace, FQuorvanePostProcess& Bloom, const FBloomTest& Test)
{
	// Names a texture by comparing its pointer with the bloom's levels, then with the faces, and
	// falls back on its debug name for pooled targets. The levels must exist by then, so the bloom
	// has to run before the tokens are made.
	auto Label = [&](const void* Texture) -> std::string
	{
		if (!Texture)
		{
			return "null";
		}
		for (int32 Level = 0; Level < 6; ++Level)
		{
			for (int32 Index = 0; Index < 2; ++Index)
			{
				if (Bloom.BloomArrayResource->GetRenderTarget(Level, Index).GetReference() == Texture)
				{
					return "L" + std::to_string(Level) + "." + std::to_string(Index);
				}
			}
		}
		for (int32 k = 0; k < 6; ++k)
		{
			if (Test.FaceTexture(k) == Texture)
			{
				return "F" + std::to_string(k);
			}
		}
		const std::string Name = static_cast<const FRHITexture*>(Texture)->GetName().ToUtf8();
		const std::string Pooled = "ZYLBloomFinalPass_";
		// rfind from position 0 is a starts-with test: "ZYLBloomFinalPass_3" becomes "P3".
		// Anything unrecognised keeps its name behind a question mark, so it can't match an
		// expected token and the failure shows which texture it was.
		return Name.rfind(Pooled, 0) == 0 ? "P" + Name.substr(Pooled.size()) : "?" + Name;
	};
	auto Access = [](ERHIAccess A) -> std::string
	{
		return A == ERHIAccess::Unknown ? "U" : A == ERHIAccess::ReadableMask ? "R" : A == ERHIAccess::WritableMask ? "W" : "other";
	};
	std::vector<std::string> Out;
	for (const FRHITraceEntry& E : Trace)
	{
		switch (E.Command)
		{
		case ERHITraceCommand::PushBreadcrumb: Out.push_back("crumb " + E.Name.ToUtf8()); break;
		case ERHITraceCommand::PopBreadcrumb: Out.push_back("/crumb"); break;
		case ERHITraceCommand::PushEvent: Out.push_back("event"); break;
		case ERHITraceCommand::PopEvent: Out.push_back("/event"); break;
		case ERHITraceCommand::Transition:
			// A transition whose count isn't zero gets the suffix " part". No expected token
			// carries it, so such a transition fails the comparison.
			Out.push_back("T " + Label(E.Resource) + " " + Access(E.AccessBefore) + ">" + Access(E.AccessAfter) + (E.Count == 0 ? "" : " part"));
			break;
		case ERHITraceCommand::BeginRenderPass: Out.push_back("begin " + Label(E.Resource) + (E.Count > 1 ? " x" + std::to_string(E.Count) : "")); break;
		case ERHITraceCommand::EndRenderPass: Out.push_back("end"); break;
		case ERHITraceCommand::SetGraphicsPipelineState: Out.push_back("pso"); break;
		case ERHITraceCommand::SetShaderTexture:
		case ERHITraceCommand::SetShaderSampler:
		case ERHITraceCommand::SetShaderParameter:
			// Adjacent writes fold into one "set", so the frame test doesn't depend on how many
			// taps a kernel has. Any other token in between starts a new "set".
			if (Out.empty() || Out.back() != "set")
			{
				Out.push_back("set");
			}
			break;
		case ERHITraceCommand::DrawPrimitive: Out.push_back("draw"); break;
		case ERHITraceCommand::CopyTexture: Out.push_back("copy " + Label(E.Resource) + ">" + Label(E.Resource2)); break;
		// Commands without a token are skipped and don't interrupt a run of writes either.
		default: break;
		}
	}
	return Out;
}

TEST_F(BloomPassTest, EveryPassRecordsItsFrameInOrder)
{
	// The expected tokens are built with the same spelling that FrameTokens uses; a change to one
	// has to be made in the other.
	auto L = [](int32 Level, int32 Index) { return "L" + std::to_string(Level) + "." + std::to_string(Index); };
	auto Read = [](const std::string& T) { return "T " + T + " U>R"; };
	auto Write = [](const std::string& T) { return "T " + T + " U>W"; };
	std::vector<std::string> Expected;
	auto Add = [&](std::initializer_list<std::string> Tokens) { Expected.insert(Expected.end(), Tokens); };
	// Markers, transitions, render pass, pipeline state, parameters, draw, end, markers closed.
	auto Frame = [&](std::vector<std::string> Transitions, const std::string& Target)
	{
		Add({"crumb SceneCapture", "event"});
		Expected.insert(Expected.end(), Transitions.begin(), Transitions.end());
		Add({"begin " + Target, "pso", "set", "draw", "end", "/event", "/crumb"});
	};

	// The level's write transition comes first and the six face reads follow in face order. The
	// comparison is exact, so a different order fails even if it has the same effect.
	std::vector<std::string> Threshold{Write(L(0, 0))};
	for (int32 k = 0; k < 6; ++k)
	{
		Threshold.push_back(Read("F" + std::to_string(k)));
	}
	Frame(Threshold, L(0, 0));
	for (int32 i = 1; i <= 5; ++i)
	{
		Frame({Read(L(i - 1, 0)), Write(L(i, 0))}, L(i, 0));
	}
	for (int32 i = 5; i >= 0; --i)
	{
		// The pipeline state comes before the draw's markers.
		Add({"pso", "crumb SceneCapture", "event", Read(L(i, 0)), Write(L(i, 1)), "begin " + L(i, 1), "set", "draw", "end", "/event", "/crumb"});
		if (i == 5)
		{
			// The coarsest level reuses the horizontal state and closes its markers before the pass ends.
			Add({"pso", "crumb SceneCapture", "event", Read(L(i, 1)), Write(L(i, 0)), "begin " + L(i, 0), "set", "draw", "/event", "/crumb", "end"});
		}
		else
		{
			// Unlike the coarsest level, this draw also reads the next coarser level, which the
			// previous turn of the loop finished: level 4 reads L5.0 as well as its own scratch
			// L4.1.
			Add({"pso", "crumb SceneCapture", "event", Read(L(i + 1, 0)), Read(L(i, 1)), Write(L(i, 0)), "begin " + L(i, 0), "set", "draw", "end", "/event", "/crumb"});
		}
	}
	Add({"crumb SceneCapture", "event", Read(L(0, 0))});
	for (int32 k = 0; k < 6; ++k)
	{
		Add({Read("F" + std::to_string(k)), Write("P" + std::to_string(k))});
	}
	// A single draw fills all six targets at once. The faces are inputs of that draw, so the
	// result goes to pooled targets and is copied back after the pass ends.
	Add({"begin P0 x6", "pso", "set", "draw", "end"});
	for (int32 k = 0; k < 6; ++k)
	{
		Add({"T P" + std::to_string(k) + " W>R", "copy P" + std::to_string(k) + ">F" + std::to_string(k)});
	}
	Add({"/event", "/crumb"});

	// Joined by lines so that a failure shows a diff.
	auto Lines = [](const std::vector<std::string>& Tokens)
	{
		std::string Out;
		for (const std::string& Token : Tokens)
		{
			Out += Token + "\n";
		}
		return Out;
	};
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	for (const bool bDrawEvents : {true, false})
	{
		SCOPED_TRACE(bDrawEvents ? "draw events on" : "draw events off");
		// Both turns share one bloom object, so the trace is emptied first or the second turn
		// would see the first one's frames as well. The second turn also shows that a repeated run
		// records the same order.
		CmdList().GetTrace().Clear();
		RunBloomWithDrawEvents(Bloom, Settings, bDrawEvents);
		// Without draw events the breadcrumbs stay where they were.
		std::vector<std::string> Wanted;
		// The filter matches whole tokens, so the "crumb" and "/crumb" entries pass through
		// untouched.
		std::copy_if(Expected.begin(), Expected.end(), std::back_inserter(Wanted),
			[&](const std::string& Token) { return bDrawEvents || (Token != "event" && Token != "/event"); });
		EXPECT_EQ(Lines(FrameTokens(Trace(), Bloom, *this)), Lines(Wanted));
	}
}

TEST_F(BloomPassTest, DrawEventsNameEachDrawWithItsTargetSize)
{
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	RunBloomWithDrawEvents(Bloom, Settings);

	std::vector<std::string> Events;
	for (const FRHITraceEntry* Entry : Only(Trace(), ERHITraceCommand::PushEvent))
	{
		Events.push_back(Entry->Name.ToUtf8());
	}
	// One event per draw. Here the two blur directions have names of their own, while the render
	// passes of a level share one name.
	ASSERT_EQ(Events.size(), 19u);
	EXPECT_EQ(Events[0], "Dowsample Pass 0 and Threshold, Output Resolution: 128x64");
	EXPECT_EQ(Events[5], "Downsample Pass 5, Output Resolution: 4x2");
	EXPECT_EQ(Events[6], "Horizontal Blur Pass 5, Output Resolution: 4x2");
	EXPECT_EQ(Events[7], "Vertical Blur Pass 5, Output Resolution: 4x2");
	EXPECT_EQ(Events[17], "Vertical Blur Pass 0, Output Resolution: 128x64");
	EXPECT_EQ(Events[18], "Additive Blend, Output Resolution: 64x64");
	EXPECT_EQ(Only(Trace(), ERHITraceCommand::PushBreadcrumb).size(), 19u);
	EXPECT_EQ(Only(Trace(), ERHITraceCommand::PopBreadcrumb).size(), 19u);
	EXPECT_EQ(Only(Trace(), ERHITraceCommand::PopEvent).size(), 19u);
}

TEST_F(BloomPassTest, CompositeRendersIntoSixPooledTargetsAndCopiesThemBack)
{
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	RunBloom(Bloom, Settings);

	// From the end of the last blur's render pass to the end: the composite.
	const TArray<FRHITraceEntry>& All = Trace();
	// The last render pass in the trace is the composite. Its transitions are recorded before it
	// begins, so the slice can't start there; the second loop finds the end of the pass before it,
	// and the slice starts just after that.
	int32 LastBegin = 0;
	for (int32 i = 0; i < All.Num(); ++i)
	{
		if (All[i].Command == ERHITraceCommand::BeginRenderPass)
		{
			LastBegin = i;
		}
	}
	int32 BlurEnd = 0;
	for (int32 i = 0; i < LastBegin; ++i)
	{
		if (All[i].Command == ERHITraceCommand::EndRenderPass)
		{
			BlurEnd = i;
		}
	}
	std::vector<const FRHITraceEntry*> Composite;
	// Markers, bindings and the draw are left out, so the remaining entries have fixed positions:
	// 0 is the bloom image, 1 to 12 the face and target pairs, 13 and 14 the render pass, 15 to 26
	// the transition and copy pairs.
	for (int32 i = BlurEnd + 1; i < All.Num(); ++i)
	{
		const ERHITraceCommand C = All[i].Command;
		if (C == ERHITraceCommand::Transition || C == ERHITraceCommand::CopyTexture || C == ERHITraceCommand::BeginRenderPass || C == ERHITraceCommand::EndRenderPass)
		{
			Composite.push_back(&All[i]);
		}
	}

	const FRHITexture* BloomTexture = Bloom.BloomArrayResource->GetRenderTarget(0, 0).GetReference();
	// Nineteen transitions: the bloom image, six (face, target) pairs before the render pass, one
	// per target after it, each followed by its copy.
	ASSERT_EQ(Composite.size(), 1u + 12u + 2u + 12u) << Describe(All);
	EXPECT_EQ(Composite[0]->Command, ERHITraceCommand::Transition);
	EXPECT_EQ(TextureOf(*Composite[0]), BloomTexture);
	EXPECT_EQ(Composite[0]->AccessAfter, ERHIAccess::ReadableMask);
	std::vector<const FRHITexture*> PooledTargets;
	for (int32 k = 0; k < 6; ++k)
	{
		// Face 0 and its target are entries 1 and 2, face 5 and its target are 11 and 12.
		const FRHITraceEntry& Face = *Composite[size_t(1 + 2 * k)];
		const FRHITraceEntry& Target = *Composite[size_t(2 + 2 * k)];
		EXPECT_EQ(TextureOf(Face), FaceTexture(k));
		EXPECT_EQ(Face.AccessBefore, ERHIAccess::Unknown);
		EXPECT_EQ(Face.AccessAfter, ERHIAccess::ReadableMask);
		EXPECT_EQ(Target.AccessBefore, ERHIAccess::Unknown);
		EXPECT_EQ(Target.AccessAfter, ERHIAccess::WritableMask);
		const FRHITexture* Pooled = TextureOf(Target);
		EXPECT_EQ(Pooled->GetSizeXY(), FIntPoint(Size, Size));
		EXPECT_EQ(Pooled->GetFormat(), PF_A32B32G32R32F);
		EXPECT_EQ(Pooled->GetName(), FString::Printf(TEXT("ZYLBloomFinalPass_%d"), k));
		PooledTargets.push_back(Pooled);
	}
	EXPECT_EQ(Composite[13]->Command, ERHITraceCommand::BeginRenderPass);
	EXPECT_EQ(Composite[13]->Count, 6u);
	// The trace entry holds one texture for the pass, the first target; the other five are covered
	// by the count and by the copies below.
	EXPECT_EQ(TextureOf(*Composite[13]), PooledTargets[0]);
	EXPECT_EQ(Composite[14]->Command, ERHITraceCommand::EndRenderPass);
	for (int32 k = 0; k < 6; ++k)
	{
		const FRHITraceEntry& Transition = *Composite[size_t(15 + 2 * k)];
		const FRHITraceEntry& Copy = *Composite[size_t(16 + 2 * k)];
		EXPECT_EQ(Transition.Command, ERHITraceCommand::Transition);
		// The targets were gathered before the pass in face order, so this also shows that target
		// k goes back to face k and not to another one.
		EXPECT_EQ(TextureOf(Transition), PooledTargets[size_t(k)]);
		EXPECT_EQ(Transition.AccessBefore, ERHIAccess::WritableMask);
		EXPECT_EQ(Transition.AccessAfter, ERHIAccess::ReadableMask);
		EXPECT_EQ(Copy.Command, ERHITraceCommand::CopyTexture);
		EXPECT_EQ(Copy.Resource, PooledTargets[size_t(k)]);
		EXPECT_EQ(Copy.Resource2, FaceTexture(k));
	}
}

TEST_F(BloomPassTest, ASecondRunMakesNoTexturesAndReusesThePooledTargets)
{
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	auto CopySources = [&]
	{
		// Takes the sources in copy order and then clears the trace, so each call covers a single
		// run.
		std::vector<const void*> Sources;
		for (const FRHITraceEntry* Copy : Only(Trace(), ERHITraceCommand::CopyTexture))
		{
			Sources.push_back(Copy->Resource);
		}
		CmdList().GetTrace().Clear();
		return Sources;
	};
	RunBloom(Bloom, Settings);
	const std::vector<const void*> First = CopySources();
	// Both counters are read after the first run, which may still have to create levels and pooled
	// targets. From here on neither number may move.
	const int32 PoolElements = GRenderTargetPool.GetElementCount();
	const uint32 Created = RHIGetStats().TexturesCreated;

	RunBloom(Bloom, Settings);
	EXPECT_EQ(RHIGetStats().TexturesCreated, Created);
	EXPECT_EQ(GRenderTargetPool.GetElementCount(), PoolElements);
	EXPECT_EQ(CopySources(), First);
	ASSERT_EQ(First.size(), 6u);
}

// The blur setter's writes, read back from the trace: BlurDirection, the weights, the 64 packed
// offsets, the count.
struct FBlurWrites
{
	FVector2f Direction;
	std::vector<FLinearColor> Weights;
	std::vector<FVector4f> Offsets;
	uint32 Count = 0;
	std::vector<const void*> Textures;
};

// Splits the trace into one record per draw: bindings and parameter writes are collected until a
// draw closes the record. Values are found by position, so NumSamples must be the tap count the
// draw really used. With 5 taps, entry 0 is the direction, 1 to 5 the weights, 6 to 69 the offsets
// and 70 the count.
std::vector<FBlurWrites> ReadBlurWrites(const TArray<FRHITraceEntry>& Trace, uint32 NumSamples)
{
	std::vector<FBlurWrites> Draws;
	std::vector<const FRHITraceEntry*> Values;
	FBlurWrites Current;
	for (const FRHITraceEntry& Entry : Trace)
	{
		if (Entry.Command == ERHITraceCommand::SetShaderTexture)
		{
			Current.Textures.push_back(Entry.Resource);
		}
		else if (Entry.Command == ERHITraceCommand::SetShaderParameter)
		{
			Values.push_back(&Entry);
		}
		else if (Entry.Command == ERHITraceCommand::DrawPrimitive)
		{
			// The function returns a value, so a fatal assertion can't be used here. The check
			// reports a wrong count and the condition after it keeps the fixed positions from
			// reading past the list.
			EXPECT_EQ(Values.size(), 1 + NumSamples + 64 + 1);
			if (Values.size() == 1 + NumSamples + 64 + 1)
			{
				std::memcpy(&Current.Direction, Values[0]->Bytes.GetData(), sizeof(FVector2f));
				for (uint32 i = 0; i < NumSamples; ++i)
				{
					FLinearColor W;
					std::memcpy(&W, Values[1 + i]->Bytes.GetData(), sizeof(W));
					Current.Weights.push_back(W);
				}
				for (uint32 i = 0; i < 64; ++i)
				{
					FVector4f O;
					std::memcpy(&O, Values[1 + NumSamples + i]->Bytes.GetData(), sizeof(O));
					Current.Offsets.push_back(O);
					// Consecutive offsets lie 16 bytes apart, the size of four floats, so the
					// array is written without gaps.
					EXPECT_EQ(Values[1 + NumSamples + i]->Index, Values[1 + NumSamples]->Index + 16 * i);
				}
				std::memcpy(&Current.Count, Values.back()->Bytes.GetData(), sizeof(uint32));
			}
			// The record is added even when the count was wrong, which keeps the position in the
			// result equal to the number of the draw.
			Draws.push_back(Current);
			Current = FBlurWrites();
			Values.clear();
		}
	}
	return Draws;
}

// One kernel to check. The radius is BlurSize percent of the face size, capped at the level's
// width, and the taps are the radius rounded up plus one: 5 gives 3.2 and 5 taps, while 500 on a
// level 16 wide gives 320, capped to 16, and 17 taps. A zero radius still gets two taps, and 128
// is the most.
struct FBlurCase
{
	float BlurSize;
	FIntPoint Level;
	bool bCoarsestLevel;
	uint32 Taps;
};

TEST_F(BloomPassTest, BlurHandsTheKernelToBothDraws)
{
	const FLinearColor Tint(0.5f, 0.25f, 1.0f, 0.5f);
	// Radius 2: three taps, the last packed element holding one. Radius 127: the full 128 taps,
	// all 64 packed elements holding two.
	for (const FBlurCase& Case : {FBlurCase{5.0f, {64, 32}, false, 5}, FBlurCase{0.0f, {64, 32}, false, 2}, FBlurCase{500.0f, {16, 8}, true, 17},
			 FBlurCase{3.0f, {16, 8}, true, 3}, FBlurCase{3.125f, {64, 32}, false, 3}, FBlurCase{500.0f, {256, 128}, false, 128}})
	{
		SCOPED_TRACE(testing::Message() << "blur size " << Case.BlurSize << ", coarsest " << Case.bCoarsestLevel);
		FQuorvanePostProcess Bloom;
		// The pass is called directly, without the full run that would set the face size, and the
		// radius depends on it.
		Bloom.FaceSize = Size;
		auto Make = [](FIntPoint Extent)
		{
			return RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("BlurTest"), Extent, PF_FloatRGBA).SetFlags(TexCreate_RenderTargetable | TexCreate_ShaderResource));
		};
		FTextureRHIRef Level = Make(Case.Level), Scratch = Make(Case.Level), Coarser = Make(FIntPoint(Case.Level.X / 2, Case.Level.Y / 2));
		// The pass takes its target layout from the render pass before it.
		Bloom.DownSamplePass(CmdList(), Coarser, Level, FString(TEXT("Into the level")));
		// Cleared after the downsample, whose draw would otherwise be read as the first blur draw.
		CmdList().GetTrace().Clear();

		Bloom.BlurXYRenderPass(CmdList(), FString(TEXT("Blur Test")), Level, Case.bCoarsestLevel ? FTextureRHIRef() : Coarser, Scratch, Tint, Case.BlurSize, Case.bCoarsestLevel);

		float Radius = Case.BlurSize * float(Size) / 100.0f;
		Radius = std::min(Radius, float(Case.Level.X));
		FVector2f Taps[128];
		// The expected taps come from the bloom's own kernel function, so this test covers the
		// radius, the tap count and how the taps are handed over, not the shape of the curve.
		const uint32 N = Bloom.Compute1DGaussianFilterKernel(Radius, Taps, 128);
		ASSERT_EQ(N, Case.Taps);
		const std::vector<FBlurWrites> Draws = ReadBlurWrites(CmdList().GetTrace().GetEntries(), N);
		ASSERT_EQ(Draws.size(), 2u);
		for (int32 d = 0; d < 2; ++d)
		{
			const bool bHorizontal = d == 0;
			const FBlurWrites& W = Draws[size_t(d)];
			// The tint belongs to the vertical draw alone. Applied in both directions it would
			// count twice, and a red of 0.5 would come out as 0.25.
			const FLinearColor Effective = bHorizontal ? FLinearColor(1, 1, 1, 1) : Tint;
			// Tap positions are in texels; dividing by the level's width or height turns them into
			// texture coordinates.
			const float Scale = bHorizontal ? 1.0f / Case.Level.X : 1.0f / Case.Level.Y;
			EXPECT_EQ(W.Direction.X, bHorizontal ? 1.0f : 0.0f);
			EXPECT_EQ(W.Direction.Y, bHorizontal ? 0.0f : 1.0f);
			EXPECT_EQ(W.Count, N);
			ASSERT_EQ(W.Weights.size(), size_t(N));
			for (uint32 i = 0; i < N; ++i)
			{
				EXPECT_FLOAT_EQ(W.Weights[i].R, Effective.R * Taps[i].Y);
				EXPECT_FLOAT_EQ(W.Weights[i].G, Effective.G * Taps[i].Y);
				EXPECT_FLOAT_EQ(W.Weights[i].A, Effective.A * Taps[i].Y);
			}
			for (uint32 e = 0; e < 64; ++e)
			{
				auto Along = [&](uint32 i) { return FVector2f(bHorizontal ? Taps[i].X * Scale : 0.0f, bHorizontal ? 0.0f : Taps[i].X * Scale); };
				const FVector4f& P = W.Offsets[e];
				// Each element packs two taps, the even one in X and Y and the odd one in Z and W.
				// Unused halves hold (0, 0) and (0, 1). With 5 taps, element 2 holds tap 4 and
				// then (0, 1), and elements 3 to 63 are (0, 0, 0, 1).
				const FVector2f First = 2 * e < N ? Along(2 * e) : FVector2f(0, 0);
				const FVector2f Second = 2 * e + 1 < N ? Along(2 * e + 1) : FVector2f(0, 1);
				EXPECT_FLOAT_EQ(P.X, First.X) << "element " << e;
				EXPECT_FLOAT_EQ(P.Y, First.Y) << "element " << e;
				EXPECT_FLOAT_EQ(P.Z, Second.X) << "element " << e;
				EXPECT_FLOAT_EQ(P.W, Second.Y) << "element " << e;
			}
		}
		// The coarser result is bound only where it is added: the vertical draw of a finer level.
		const size_t Textures = Case.bCoarsestLevel ? 1u : 2u;
		// The horizontal draw reads the level and nothing else, even when a coarser result was
		// passed in.
		EXPECT_EQ(Draws[0].Textures, std::vector<const void*>{Level.GetReference()});
		ASSERT_EQ(Draws[1].Textures.size(), Textures);
		EXPECT_EQ(Draws[1].Textures[0], Scratch.GetReference());
		if (!Case.bCoarsestLevel)
		{
			EXPECT_EQ(Draws[1].Textures[1], Coarser.GetReference());
		}
		// Flushed while this case's textures are still in scope, before the next case starts
		// recording.
		CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
	}
}

TEST_F(BloomPassTest, EachLevelsBlurTakesItsOwnTintAndBlurSize)
{
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	Settings.Tints = {FLinearColor(6, 6, 6, 6), FLinearColor(1, 2, 3, 4), FLinearColor(0.5f, 0, 6, 1), FLinearColor(3, 3, 0, 0), FLinearColor(12, 1, 1, 1), FLinearColor(0, 6, 0, 6)};
	// With the cap at each level's width these give 2, 3, 5, 8, 9 and 5 taps from level 0 to level
	// 5. Level 4, for example, has a radius of 32 capped to 8, so 9 taps.
	Settings.BlurSizes = {1, 2, 5, 10, 50, 100};
	RunBloom(Bloom, Settings);

	// Per draw: the parameter writes before it. A blur draw writes the direction, one weight per
	// tap, 64 packed offsets and the tap count.
	std::vector<std::vector<const FRHITraceEntry*>> Draws(1);
	for (const FRHITraceEntry& Entry : Trace())
	{
		if (Entry.Command == ERHITraceCommand::SetShaderParameter)
		{
			Draws.back().push_back(&Entry);
		}
		else if (Entry.Command == ERHITraceCommand::DrawPrimitive)
		{
			Draws.emplace_back();
		}
	}
	// Nineteen draws and the empty list opened after the last one. Entry n holds what was written
	// before draw n, so the indices are the same as for the render passes.
	ASSERT_EQ(Draws.size(), 20u);
	const int32 Widths[6] = {128, 64, 32, 16, 8, 4};
	for (int32 i = 5; i >= 0; --i)
	{
		SCOPED_TRACE(testing::Message() << "level " << i);
		const size_t Horizontal = 6 + 2 * size_t(5 - i);
		const std::vector<const FRHITraceEntry*>& H = Draws[Horizontal];
		const std::vector<const FRHITraceEntry*>& V = Draws[Horizontal + 1];
		// Repeats the radius rule with this level's own blur size, so a level that was given its
		// neighbour's size fails on the number of writes.
		const int32 Taps = int32(std::ceil(std::min(Settings.BlurSizes[size_t(i)] * float(Size) / 100.0f, float(Widths[i])))) + 1;
		ASSERT_EQ(H.size(), size_t(1 + Taps + 64 + 1));
		ASSERT_EQ(V.size(), H.size());
		uint32 Count = 0;
		std::memcpy(&Count, V.back()->Bytes.GetData(), sizeof(Count));
		EXPECT_EQ(Count, uint32(Taps));
		// The horizontal draw is untinted, so the ratio of the two draws' weights is the level's tint.
		FLinearColor WeightH, WeightV;
		// Entry 0 is the direction, so entry 1 is the first tap's weight. Both draws use the same
		// kernel and the kernel value cancels in the division.
		std::memcpy(&WeightH, H[1]->Bytes.GetData(), sizeof(WeightH));
		std::memcpy(&WeightV, V[1]->Bytes.GetData(), sizeof(WeightV));
		const FLinearColor& Tint = Settings.Tints[size_t(i)];
		// The tint arrives divided by 6: a tint of 6 leaves the weight as it is, 12 doubles it and
		// 0 removes the channel.
		EXPECT_FLOAT_EQ(WeightV.R / WeightH.R, Tint.R / 6.0f);
		EXPECT_FLOAT_EQ(WeightV.G / WeightH.G, Tint.G / 6.0f);
		EXPECT_FLOAT_EQ(WeightV.B / WeightH.B, Tint.B / 6.0f);
		EXPECT_FLOAT_EQ(WeightV.A / WeightH.A, Tint.A / 6.0f);
	}
}

// The face setters take the first six faces in face order; a seventh is neither transitioned,
// bound nor written.
TEST_F(BloomPassTest, FacePassesUseOnlyTheFirstSixFaces)
{
	FQuorvanePostProcess Bloom;
	auto Make = [](const TCHAR* Name, FIntPoint Extent)
	{
		return RHICreateTexture(FRHITextureCreateDesc::Create2D(Name, Extent, PF_A32B32G32R32F).SetFlags(TexCreate_RenderTargetable | TexCreate_ShaderResource));
	};
	// Made like the other faces and the same size, so nothing but its position in the array sets
	// it apart.
	const FTextureRHIRef Seventh = Make(TEXT("SeventhFace"), FIntPoint(Size, Size));
	const FTextureRHIRef Level = Make(TEXT("Level0"), FIntPoint(2 * Size, Size));
	TArray<TRefCountPtr<FRHITexture>> Faces;
	std::vector<const void*> FirstSix;
	for (int32 k = 0; k < 6; ++k)
	{
		Faces.Add(FaceTexture(k));
		FirstSix.push_back(FaceTexture(k));
	}
	Faces.Add(Seventh);

	const struct
	{
		const char* Name;
		std::function<void()> Run;
	} Cases[] = {
		{"threshold", [&] { Bloom.InitialRenderPass(CmdList(), FString(TEXT("Threshold")), Faces, Level, 1.0f, 0.0f); }},
		{"composite", [&] { Bloom.FinalRenderPass(CmdList(), FString(TEXT("Composite")), Level, Faces, 1.0f, 0.0f); }},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The threshold case runs first and fills Level, which the composite case then reads.
		// Clearing here keeps the bindings of one case out of the other.
		CmdList().GetTrace().Clear();
		Case.Run();
		std::vector<const void*> BoundFaces;
		for (const FRHITraceEntry& Entry : Trace())
		{
			EXPECT_TRUE(Entry.Resource != Seventh.GetReference() && Entry.Resource2 != Seventh.GetReference()) << Entry.ToString().ToUtf8();
			// The composite also binds the bloom image, so only textures among the six faces are
			// collected. Comparing the whole list checks the order and that no face is bound
			// twice.
			if (Entry.Command == ERHITraceCommand::SetShaderTexture && std::find(FirstSix.begin(), FirstSix.end(), Entry.Resource) != FirstSix.end())
			{
				BoundFaces.push_back(Entry.Resource);
			}
		}
		EXPECT_EQ(BoundFaces, FirstSix);
		CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
	}
}

TEST_F(BloomPassTest, CompositeSamplesWithTheFaceSampler)
{
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	RunBloom(Bloom, Settings);
	// The last sampler written before the composite's draw is the one it samples with.
	const FRHITraceEntry* Sampler = nullptr;
	for (const FRHITraceEntry& Entry : Trace())
	{
		if (Entry.Command == ERHITraceCommand::SetShaderSampler)
		{
			Sampler = &Entry;
		}
	}
	ASSERT_NE(Sampler, nullptr);
	// The cast holds because the entry was chosen by the sampler command, whose resource is a
	// sampler state.
	const FSamplerStateInitializerRHI& State = static_cast<const FRHISamplerState*>(Sampler->Resource)->Initializer;
	EXPECT_EQ(State.Filter, SF_Bilinear);
	EXPECT_EQ(State.AddressU, AM_Clamp);
	EXPECT_EQ(State.AddressV, AM_Clamp);
}

TEST_F(BloomPassTest, BleedPercentReachesThresholdAndComposite)
{
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	// Runs the bloom with the two given settings and returns the bytes of each parameter write.
	// The bytes are copied out because the next call clears the trace.
	auto ParameterWrites = [&](float Bleed, float Unused)
	{
		Settings.BleedPercent = Bleed;
		Settings.Unused = Unused;
		CmdList().GetTrace().Clear();
		RunBloom(Bloom, Settings);
		std::vector<std::vector<uint8>> Writes;
		for (const FRHITraceEntry* Entry : Only(Trace(), ERHITraceCommand::SetShaderParameter))
		{
			Writes.emplace_back(Entry->Bytes.begin(), Entry->Bytes.end());
		}
		return Writes;
	};
	const auto Base = ParameterWrites(10.0f, 0.0f);
	EXPECT_EQ(ParameterWrites(10.0f, 123.0f), Base) << "the unused value changed what was recorded";
	const auto OtherBleed = ParameterWrites(30.0f, 0.0f);
	// The loop below compares write by write, so the two runs must have made the same number of
	// them.
	ASSERT_EQ(OtherBleed.size(), Base.size());
	const float Thirty = 30.0f;
	int32 Differences = 0;
	for (size_t i = 0; i < Base.size(); ++i)
	{
		if (Base[i] != OtherBleed[i])
		{
			++Differences;
			// The value must arrive as the plain float 30, not scaled to 0.3 on the way. Writes
			// that don't depend on the setting have to be identical in both runs.
			EXPECT_EQ(std::memcmp(OtherBleed[i].data(), &Thirty, 4), 0);
		}
	}
	EXPECT_EQ(Differences, 2) << "bleed percent goes to the threshold and to the composite";
}

// One way to misuse the bloom. Run is executed in a child process, and Message is a regular
// expression looked for in what that process prints, hence the escaped brackets.
struct FDeathCase
{
	const char* Name;
	std::function<void(FBloomTest&, FQuorvanePostProcess&, FBloomSettings&)> Run;
	const char* Message;
};

TEST_F(BloomPassTest, MisuseStops)
{
	const FDeathCase Cases[] = {
		{"off the rendering thread",
			[](FBloomTest& Test, FQuorvanePostProcess& Bloom, FBloomSettings& S)
			{
				// The thread is joined inside the case, since destroying a thread object that can
				// still be joined would end the process with a different message.
				std::thread Other([&] { Bloom.ApplyBloom_RenderThread(CmdList(), Test.Faces, 1, 1, 0, 0, S.Tints.data(), S.BlurSizes.data()); });
				Other.join();
			},
			"IsInRenderingThread\\(\\)"},
		{"five faces",
			[](FBloomTest& Test, FQuorvanePostProcess& Bloom, FBloomSettings& S)
			{
				// A copy, so the fixture keeps its six faces.
				TArray<UTextureRenderTarget2D*> Five = Test.Faces;
				Five.Pop();
				Bloom.ApplyBloom_RenderThread(CmdList(), Five, 1, 1, 0, 0, S.Tints.data(), S.BlurSizes.data());
			},
			"Array index out of bounds"},
		{"inside a render pass",
			[](FBloomTest& Test, FQuorvanePostProcess& Bloom, FBloomSettings&)
			{
				FRHITexture* Face = Test.Targets[0]->GetRenderTargetResource()->GetRenderTargetTexture();
				// This pass is left open on purpose; the downsample must notice it before it
				// begins its own.
				CmdList().BeginRenderPass(FRHIRenderPassInfo(Face, ERenderTargetActions::Load_Store), TEXT("Open"));
				Bloom.DownSamplePass(CmdList(), Face, Face, FString(TEXT("Nested")));
			},
			"RHICmdList.IsOutsideRenderPass\\(\\)"},
		{"a composite target without texels",
			[](FBloomTest&, FQuorvanePostProcess&, FBloomSettings&)
			{
				FPooledRenderTargetDesc::Create2DDesc(FIntPoint(0, Size), PF_A32B32G32R32F, FClearValueBinding::Black, TexCreate_None,
					TexCreate_RenderTargetable | TexCreate_ShaderResource, false);
			},
			"Assertion failed: InExtent\\.X \\[File:"},
		{"a null face to the composite",
			[](FBloomTest& Test, FQuorvanePostProcess& Bloom, FBloomSettings&)
			{
				TArray<TRefCountPtr<FRHITexture>> Faces;
				for (int32 k = 0; k < 6; ++k)
				{
					// The null sits in the middle of the six, so the faces before it are valid and
					// the array has its full length.
					Faces.Add(k == 3 ? nullptr : Test.FaceTexture(k));
				}
				Bloom.FinalRenderPass(CmdList(), FString(TEXT("Null face")), Test.FaceTexture(0), Faces, 1, 0);
			},
			"Assertion failed: SourceTextureRHI && DestTextureRHI"},
	};
	for (const FDeathCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FQuorvanePostProcess Bloom;
		FBloomSettings Settings;
		// The statement dies in the child process, so an open render pass or a half-finished run
		// doesn't reach the next case.
		EXPECT_DEATH(Case.Run(*this, Bloom, Settings), Case.Message);
	}
}
}
