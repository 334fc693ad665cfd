#include "BloomFixture.h"

#include "BloomDownsampleArrayResource.h"
#include "RenderTargetPool.h"
#include "TraceMatchers.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace VelmoraTest;

constexpr int32 Size = 64;

const FRHITexture* TextureOf(const FRHITraceEntry& Entry) { return static_cast<const FRHITexture*>(Entry.Resource); }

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
		MakeFaces(Size, [](int32, int32 x, int32 y) { return FLinearColor(x == y ? 3.0f : 0.2f, 0.2f, 0.2f, 1.0f); });
		CmdList().GetTrace().Clear();
	}
	const TArray<FRHITraceEntry>& Trace() { return CmdList().GetTrace().GetEntries(); }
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
	std::vector<FExpected> Expected{{"Dowsample Pass 0 and Threshold", {128, 64}}};
	const FIntPoint Levels[6] = {{128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}};
	for (int32 i = 1; i <= 5; ++i)
	{
		Expected.push_back({"Downsample Pass " + std::to_string(i), Levels[i]});
	}
	for (int32 i = 5; i >= 0; --i)
	{
		// Horizontal into the scratch texture, then vertical back into the level.
		Expected.push_back({"Blur Pass " + std::to_string(i), Levels[i]});
		Expected.push_back({"Blur Pass " + std::to_string(i), Levels[i]});
	}
	Expected.push_back({"Additive Blend", {Size, Size}});

	const auto Passes = Only(Trace(), ERHITraceCommand::BeginRenderPass);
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
		const size_t Horizontal = 6 + 2 * size_t(5 - i);
		EXPECT_EQ(TextureOf(*Passes[Horizontal + 1]), Bloom.BloomArrayResource->GetRenderTarget(i, 0).GetReference());
		EXPECT_EQ(TextureOf(*Passes[Horizontal]), Bloom.BloomArrayResource->GetRenderTarget(i, 1).GetReference());
	}
	EXPECT_EQ(Only(Trace(), ERHITraceCommand::DrawPrimitive).size(), Expected.size());
}

TEST_F(BloomPassTest, DrawEventsNameEachDrawWithItsTargetSize)
{
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	const bool bWasEmitting = GetEmitDrawEvents();
	SetEmitDrawEvents(true);
	RunBloom(Bloom, Settings);
	SetEmitDrawEvents(bWasEmitting);

	std::vector<std::string> Events;
	for (const FRHITraceEntry* Entry : Only(Trace(), ERHITraceCommand::PushEvent))
	{
		Events.push_back(Entry->Name.ToUtf8());
	}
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
	EXPECT_EQ(TextureOf(*Composite[13]), PooledTargets[0]);
	EXPECT_EQ(Composite[14]->Command, ERHITraceCommand::EndRenderPass);
	for (int32 k = 0; k < 6; ++k)
	{
		const FRHITraceEntry& Transition = *Composite[size_t(15 + 2 * k)];
		const FRHITraceEntry& Copy = *Composite[size_t(16 + 2 * k)];
		EXPECT_EQ(Transition.Command, ERHITraceCommand::Transition);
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
					EXPECT_EQ(Values[1 + NumSamples + i]->Index, Values[1 + NumSamples]->Index + 16 * i);
				}
				std::memcpy(&Current.Count, Values.back()->Bytes.GetData(), sizeof(uint32));
			}
			Draws.push_back(Current);
			Current = FBlurWrites();
			Values.clear();
		}
	}
	return Draws;
}

struct FBlurCase
{
	float BlurSize;
	FIntPoint Level;
	bool bCoarsestLevel;
};

TEST_F(BloomPassTest, BlurHandsTheKernelToBothDraws)
{
	const FLinearColor Tint(0.5f, 0.25f, 1.0f, 0.5f);
	for (const FBlurCase& Case : {FBlurCase{5.0f, {64, 32}, false}, FBlurCase{0.0f, {64, 32}, false}, FBlurCase{500.0f, {16, 8}, true}, FBlurCase{3.0f, {16, 8}, true}})
	{
		SCOPED_TRACE(testing::Message() << "blur size " << Case.BlurSize << ", coarsest " << Case.bCoarsestLevel);
		FQuorvanePostProcess Bloom;
		Bloom.FaceSize = Size;
		auto Make = [](FIntPoint Extent)
		{
			return RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("BlurTest"), Extent, PF_FloatRGBA).SetFlags(TexCreate_RenderTargetable | TexCreate_ShaderResource));
		};
		FTextureRHIRef Level = Make(Case.Level), Scratch = Make(Case.Level), Coarser = Make(FIntPoint(Case.Level.X / 2, Case.Level.Y / 2));
		// The pass takes its target layout from the render pass before it.
		Bloom.DownSamplePass(CmdList(), Coarser, Level, FString(TEXT("Into the level")));
		CmdList().GetTrace().Clear();

		Bloom.BlurXYRenderPass(CmdList(), FString(TEXT("Blur Test")), Level, Case.bCoarsestLevel ? FTextureRHIRef() : Coarser, Scratch, Tint, Case.BlurSize, Case.bCoarsestLevel);

		float Radius = Case.BlurSize * float(Size) / 100.0f;
		Radius = std::min(Radius, float(Case.Level.X));
		FVector2f Taps[128];
		const uint32 N = Bloom.Compute1DGaussianFilterKernel(Radius, Taps, 128);
		const std::vector<FBlurWrites> Draws = ReadBlurWrites(CmdList().GetTrace().GetEntries(), N);
		ASSERT_EQ(Draws.size(), 2u);
		for (int32 d = 0; d < 2; ++d)
		{
			const bool bHorizontal = d == 0;
			const FBlurWrites& W = Draws[size_t(d)];
			const FLinearColor Effective = bHorizontal ? FLinearColor(1, 1, 1, 1) : Tint;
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
		EXPECT_EQ(Draws[0].Textures, std::vector<const void*>{Level.GetReference()});
		ASSERT_EQ(Draws[1].Textures.size(), Textures);
		EXPECT_EQ(Draws[1].Textures[0], Scratch.GetReference());
		if (!Case.bCoarsestLevel)
		{
			EXPECT_EQ(Draws[1].Textures[1], Coarser.GetReference());
		}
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
	const FSamplerStateInitializerRHI& State = static_cast<const FRHISamplerState*>(Sampler->Resource)->Initializer;
	EXPECT_EQ(State.Filter, SF_Bilinear);
	EXPECT_EQ(State.AddressU, AM_Clamp);
	EXPECT_EQ(State.AddressV, AM_Clamp);
}

TEST_F(BloomPassTest, BleedPercentReachesThresholdAndComposite)
{
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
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
	ASSERT_EQ(OtherBleed.size(), Base.size());
	const float Thirty = 30.0f;
	int32 Differences = 0;
	for (size_t i = 0; i < Base.size(); ++i)
	{
		if (Base[i] != OtherBleed[i])
		{
			++Differences;
			EXPECT_EQ(std::memcmp(OtherBleed[i].data(), &Thirty, 4), 0);
		}
	}
	EXPECT_EQ(Differences, 2) << "bleed percent goes to the threshold and to the composite";
}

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
				std::thread Other([&] { Bloom.ApplyBloom_RenderThread(CmdList(), Test.Faces, 1, 1, 0, 0, S.Tints.data(), S.BlurSizes.data()); });
				Other.join();
			},
			"IsInRenderingThread\\(\\)"},
		{"five faces",
			[](FBloomTest& Test, FQuorvanePostProcess& Bloom, FBloomSettings& S)
			{
				TArray<UTextureRenderTarget2D*> Five = Test.Faces;
				Five.Pop();
				Bloom.ApplyBloom_RenderThread(CmdList(), Five, 1, 1, 0, 0, S.Tints.data(), S.BlurSizes.data());
			},
			"Array index out of bounds"},
		{"inside a render pass",
			[](FBloomTest& Test, FQuorvanePostProcess& Bloom, FBloomSettings&)
			{
				FRHITexture* Face = Test.Targets[0]->GetRenderTargetResource()->GetRenderTargetTexture();
				CmdList().BeginRenderPass(FRHIRenderPassInfo(Face, ERenderTargetActions::Load_Store), TEXT("Open"));
				Bloom.DownSamplePass(CmdList(), Face, Face, FString(TEXT("Nested")));
			},
			"RHICmdList.IsOutsideRenderPass\\(\\)"},
	};
	for (const FDeathCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FQuorvanePostProcess Bloom;
		FBloomSettings Settings;
		EXPECT_DEATH(Case.Run(*this, Bloom, Settings), Case.Message);
	}
}
}
