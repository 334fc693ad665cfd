/*
 * Runs each writer against a cleared command trace and compares what it recorded, entry by entry,
 * with the one sequence allowed. The writer table supplies the call, the shader parameters it must
 * hit and the values it alone writes, so a single test body serves all three writers. FTraceCursor
 * carries the position through that body, which means the order of the checks is itself the
 * expected order of the frame. A second test releases the output texture first and checks that the
 * markers still close and no pass or draw is recorded.
 */
#include "TraceMatchers.h"
#include "WriterTestSupport.h"

namespace
{
using namespace VelmoraTest;

// A shader value write the writer must make after InvertAlpha, in order.
struct FExpectedValue
{
	const char* Name;
	FShaderParameter Parameter;
	std::vector<float> Values;
	// Zero demands the exact float; a tolerance is set only for axes and matrices whose zeros come
	// out of a sine or cosine as tiny non-zero values.
	float Tolerance = 0.0f;
};

// The inputs all three pixel shaders share, copied into one plain type so the test body does not
// depend on the shader's class.
struct FFaceBinding
{
	FRHIPixelShader* PixelShader = nullptr;
	// Indexed like the face targets: right, left, up, down, front, back. Element k must name the
	// parameter that receives face k.
	FShaderResourceParameter Faces[6];
	FShaderResourceParameter Sampler;
	FShaderParameter InvertAlpha;
};

template <typename ShaderType>
FFaceBinding FaceBindingOf(const TShaderMapRef<ShaderType>& PS)
{
	return {PS.GetPixelShader(), {PS->RightFaceParameter, PS->LeftFaceParameter, PS->UpFaceParameter, PS->DownFaceParameter, PS->FrontFaceParameter, PS->BackFaceParameter},
		PS->BilinearTextureSamplerParameter, PS->InvertAlphaParameter};
}

// Looks the shader up in the global map for the current feature level; the pointers found here are
// compared with those the writer recorded.
template <typename ShaderType>
TShaderMapRef<ShaderType> ShaderOf()
{
	return TShaderMapRef<ShaderType>(GetGlobalShaderMap(GShaderPlatformForFeatureLevel[GMaxRHIFeatureLevel]));
}

const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Rows are the rotated axes: X turns to (0, 1, 0) and Y to (-1, 0, 0). The transposed matrix would
// have the 1 and the -1 swapped.
const float Yaw90[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct FWriterCase
{
	const char* Name;
	const char* PassName;
	// One signature for all writers; angles, rotations and the like are fixed inside each lambda,
	// and OwnValues has to agree with them.
	std::function<void(FRHICommandListImmediate&, TArray<UTextureRenderTarget2D*>, UTextureRenderTarget2D*, bool)> Write;
	// Binding and OwnValues are callables, so the shader lookup happens when a test calls them and
	// not while the static table is being built.
	std::function<FFaceBinding()> Binding;
	std::function<std::vector<FExpectedValue>()> OwnValues;
};

const FWriterCase WriterCases[] = {
	{"CubeMap", "CubeMapDraw",
		[](FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> Faces, UTextureRenderTarget2D* Output, bool bInvertAlpha)
		{ CubeMapOutputShader::WriteCubeMap_RHI(RHICmdList, Faces, Output, bInvertAlpha); },
		[] { return FaceBindingOf(ShaderOf<FCubeMapOutputPS>()); },
		[] { return std::vector<FExpectedValue>{}; }},
	{"DomeMaster", "CubeMapDraw",
		[](FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> Faces, UTextureRenderTarget2D* Output, bool bInvertAlpha)
		{ DomeOutputShader::WriteDomeMaster_RHI(RHICmdList, Faces, Output, -90, FRotator(0, 90, 0), bInvertAlpha); },
		[] { return FaceBindingOf(ShaderOf<FDomeOutputShaderPS>()); },
		[]
		{
			const auto PS = ShaderOf<FDomeOutputShaderPS>();
			// The angle -90 becomes -90 / 360 = -0.25, sign kept, and is written before the
			// matrix.
			return std::vector<FExpectedValue>{
				{"Angle", PS->AngleParameter, {-0.25f}},
				{"DomeRotMat", PS->RotMatrixParameter, std::vector<float>(Yaw90, Yaw90 + 16), 1e-7f},
			};
		}},
	{"MirrorDome", "MirrorDomeDraw",
		[](FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> Faces, UTextureRenderTarget2D* Output, bool bInvertAlpha)
		{
			// Projector rotation yaw 90 and a zero dome rotation: each reaches only its own parameters.
			MirrorDomeOutputShader::WriteMirrorDome_RHI(RHICmdList, Faces, Output, 180, FRotator(0, 90, 0), FVector(100, 200, 300), FRotator(0, 0, 0), 0.5f, bInvertAlpha);
		},
		[] { return FaceBindingOf(ShaderOf<FMirrorDomeShaderPS>()); },
		[]
		{
			const auto PS = ShaderOf<FMirrorDomeShaderPS>();
			// Listed in the order the writer must make them. A focal length of 180 gives 1 +
			// cos(90 degrees) = 1, and the three ray axes are the rows of the yaw 90 matrix. The
			// dome matrix stays the identity, so a mix-up of the two rotations shows.
			return std::vector<FExpectedValue>{
				{"MD_FocalLength", PS->FocalLengthParameter, {1.0f}},
				{"MD_RayOffset", PS->RayOriginParameter, {100, 200, 300}},
				{"MD_RayForward", PS->RayForwardParameter, {0, 1, 0}, 1e-7f},
				{"MD_RayRight", PS->RayRightParameter, {-1, 0, 0}, 1e-7f},
				{"MD_RayUp", PS->RayUpParameter, {0, 0, 1}, 1e-7f},
				{"DomeRotMat", PS->DomeRotationParameter, std::vector<float>(Identity, Identity + 16)},
				{"MD_PixelAspectRatio", PS->PixelAspectParameter, {0.5f}},
			};
		}},
};

struct FFrameOptions
{
	bool bDrawEvents;
	bool bInvertAlpha;
};

// GoogleTest finds these overloads by argument type and prints the readable text in failure
// messages instead of raw bytes.
void PrintTo(const FWriterCase& Case, std::ostream* Out) { *Out << Case.Name; }
void PrintTo(const FFrameOptions& Options, std::ostream* Out) { *Out << "draw events " << Options.bDrawEvents << ", invert alpha " << Options.bInvertAlpha; }

class WriterFrameTest : public FRenderTest, public testing::WithParamInterface<std::tuple<FWriterCase, FFrameOptions>>
{
protected:
	void SetUp() override
	{
		FRenderTest::SetUp();
		// The draw event switch outlives a single test, so its value is saved here and put back in
		// TearDown, also after a failed assertion.
		bDrawEventsBefore = GetEmitDrawEvents();
	}
	void TearDown() override
	{
		SetEmitDrawEvents(bDrawEventsBefore);
		FRenderTest::TearDown();
	}
	bool bDrawEventsBefore = false;
};

// Walks the trace in order; each Next() is the following entry, which must be of the given kind.
struct FTraceCursor
{
	// A reference, not a copy: the trace must not be cleared or destroyed while the cursor is in
	// use.
	const TArray<FRHITraceEntry>& Entries;
	int32 Position = 0;

	// Returns null after reporting a failure, so callers test the pointer and need no message of
	// their own. A wrong entry is consumed too: one missing command shifts the later comparisons
	// and can cause a run of follow-up failures, of which the first is the telling one.
	const FRHITraceEntry* Next(ERHITraceCommand Command, const std::string& What)
	{
		if (Position >= Entries.Num())
		{
			ADD_FAILURE() << "trace ended before " << What;
			return nullptr;
		}
		const FRHITraceEntry& Entry = Entries[Position++];
		if (Entry.Command != Command)
		{
			ADD_FAILURE() << "expected " << Narrow(FString(GetTraceCommandName(Command))) << " for " << What << " at entry " << Position - 1 << ", got "
						  << Narrow(Entry.ToString());
			return nullptr;
		}
		return &Entry;
	}
};

TEST_P(WriterFrameTest, RecordsTheFrameInOrderAndNothingAfter)
{
	const FWriterCase& Writer = std::get<0>(GetParam());
	const FFrameOptions Options = std::get<1>(GetParam());
	constexpr int32 W = 96, H = 48;

	// Seven faces: the seventh must never be read.
	const Ref::CubeFaces Cube = Ref::MakeFaces(8);
	std::vector<Ref::Image> Images(Cube.faces.begin(), Cube.faces.end());
	// The extra face repeats the first image. Reading it would show as a seventh transition or
	// binding, where the cursor expects another command.
	Images.push_back(Cube.faces[0]);
	const FTargets Faces = MakeFaceTargets(Images, Cube.size);
	auto Output = MakeRenderTarget(W, H);
	FRHITexture* OutputTexture = RenderTargetTexture(Output.get());

	const FFaceBinding Binding = Writer.Binding();
	const std::vector<FExpectedValue> OwnValues = Writer.OwnValues();
	const FSamplerStateInitializerRHI FaceSampler{SF_Bilinear, AM_Clamp, AM_Clamp, AM_Clamp, 0.0f, 1, 0, SCF_Never};
	const void* FirstSampler = nullptr;

	// Has to be set before the write, since it decides whether the event pair is recorded at all.
	SetEmitDrawEvents(Options.bDrawEvents);
	FRHICommandListImmediate& RHICmdList = CmdList();
	// Creating the targets may leave entries behind; clearing here makes entry 0 the writer's
	// first command.
	RHICmdList.GetTrace().Clear();
	Writer.Write(RHICmdList, Faces.Array(), Output.get(), Options.bInvertAlpha);
	const TArray<FRHITraceEntry>& Trace = RHICmdList.GetTrace().GetEntries();
	FTraceCursor Cursor{Trace};

	if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::PushBreadcrumb, "the breadcrumb"))
	{
		EXPECT_EQ(Narrow(E->Name), "SceneCapture");
	}
	if (Options.bDrawEvents)
	{
		if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::PushEvent, "the draw event"))
		{
			// The same event text is expected from all three writers, although the mirror dome's
			// render pass has a name of its own. The size is that of the output, W by H.
			EXPECT_EQ(Narrow(E->Name), "CubeMapDraw, Output Resolution: 96x48");
			EXPECT_EQ(E->Index, 0u) << "draw event colour";
		}
	}

	if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::Transition, "the output transition"))
	{
		EXPECT_EQ(E->Resource, OutputTexture);
		EXPECT_EQ(E->AccessBefore, ERHIAccess::Unknown);
		EXPECT_EQ(uint32(E->AccessAfter), 0x17E00u) << "WritableMask";
		EXPECT_EQ(E->Count, 0u) << "covers all subresources";
	}
	// The faces follow the output in index order, and all seven transitions come before the render
	// pass begins.
	for (int32 k = 0; k < 6; ++k)
	{
		if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::Transition, "face transition " + std::to_string(k)))
		{
			EXPECT_EQ(E->Resource, RenderTargetTexture(Faces.Owned[k].get())) << "face " << k;
			EXPECT_EQ(E->AccessBefore, ERHIAccess::Unknown);
			EXPECT_EQ(uint32(E->AccessAfter), 0x487FFu) << "ReadableMask";
			EXPECT_EQ(E->Count, 0u);
		}
	}

	if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::BeginRenderPass, "the render pass"))
	{
		EXPECT_EQ(Narrow(E->Name), Writer.PassName);
		EXPECT_EQ(E->Resource, OutputTexture);
		EXPECT_EQ(E->Count, 1u) << "colour targets";
		EXPECT_EQ(E->Action, ERenderTargetActions::Clear_Store);
	}
	if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::SetGraphicsPipelineState, "the pipeline state"))
	{
		EXPECT_EQ(E->Shader, Binding.PixelShader);
		EXPECT_EQ(E->Resource2, GFilterVertexDeclaration.VertexDeclarationRHI.GetReference());
		EXPECT_EQ(E->Index, 0u) << "stencil reference";
		// The state is read through this pointer next, so a null has to end the test here.
		ASSERT_NE(E->Resource, nullptr);
		const FGraphicsPipelineStateInitializer& State = static_cast<const FRHIGraphicsPipelineState*>(E->Resource)->Initializer;
		EXPECT_EQ(State.BoundShaderState.VertexShaderRHI, ShaderOf<FScreenVS>().GetVertexShader());
		ExpectOpaqueSingleTargetPipeline(State, OutputTexture->GetFormat());
	}

	for (int32 k = 0; k < 6; ++k)
	{
		// A base index says something only for a bound parameter, so this is settled before the
		// indices are compared.
		ASSERT_TRUE(Binding.Faces[k].IsBound() && Binding.Sampler.IsBound());
		if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::SetShaderTexture, "face texture " + std::to_string(k)))
		{
			EXPECT_EQ(E->Shader, Binding.PixelShader);
			EXPECT_EQ(E->Index, Binding.Faces[k].GetBaseIndex()) << "face " << k << " bound to another face parameter";
			EXPECT_EQ(E->Resource, RenderTargetTexture(Faces.Owned[k].get())) << "face " << k;
		}
		// Texture and sampler alternate: each face is followed at once by a sampler write to the
		// one shared sampler parameter.
		if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::SetShaderSampler, "face sampler " + std::to_string(k)))
		{
			EXPECT_EQ(E->Index, Binding.Sampler.GetBaseIndex());
			ASSERT_NE(E->Resource, nullptr);
			EXPECT_TRUE(static_cast<const FRHISamplerState*>(E->Resource)->Initializer == FaceSampler) << "not the bilinear clamping sampler";
			// Keeps the state seen with the first face; the later five are compared with it by
			// address, so an equal but separate state would fail.
			FirstSampler = FirstSampler ? FirstSampler : E->Resource;
			EXPECT_EQ(E->Resource, FirstSampler) << "one sampler state serves all six faces";
		}
	}
	if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::SetShaderParameter, "InvertAlpha"))
	{
		EXPECT_EQ(E->Shader, Binding.PixelShader);
		EXPECT_EQ(E->Index, Binding.InvertAlpha.GetBaseIndex());
		// The flag travels as a 32-bit integer, not as a one-byte bool or a float; the size is
		// checked before four bytes are copied out.
		ASSERT_EQ(E->Bytes.Num(), 4);
		uint32 Value;
		std::memcpy(&Value, E->Bytes.GetData(), 4);
		EXPECT_EQ(Value, Options.bInvertAlpha ? 1u : 0u);
	}
	// Empty for the cube map, which goes straight from InvertAlpha to the rectangle.
	for (const FExpectedValue& Expected : OwnValues)
	{
		const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::SetShaderParameter, Expected.Name);
		if (!E)
		{
			// The failure is already reported and the cursor has moved on, so the next expected
			// value is tried against the next entry.
			continue;
		}
		EXPECT_EQ(E->Shader, Binding.PixelShader) << Expected.Name;
		EXPECT_EQ(E->Index, Expected.Parameter.GetBaseIndex()) << Expected.Name << " written out of order or to another parameter";
		const std::vector<float> Got = AsFloats(E->Bytes);
		ASSERT_EQ(Got.size(), Expected.Values.size()) << Expected.Name;
		for (size_t i = 0; i < Got.size(); ++i)
		{
			EXPECT_NEAR(Got[i], Expected.Values[i], Expected.Tolerance) << Expected.Name << " element " << i;
		}
	}

	// One rectangle over the whole target, UV 0 to 1, each corner's UV matching its position.
	if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::SetStreamSource, "the rectangle's vertices"))
	{
		uint32 Stride = 0, PositionOffset = 0, UVOffset = 0;
		// The layout is read from the vertex declaration rather than assumed: attribute 0 is the
		// position, and the other one is taken as the UV.
		for (const FVertexElement& Element : GFilterVertexDeclaration.VertexDeclarationRHI->Elements)
		{
			(Element.AttributeIndex == 0 ? PositionOffset : UVOffset) = Element.Offset;
			Stride = Element.Stride;
		}
		ASSERT_GT(Stride, 0u);
		// Two triangles without an index buffer need six vertices; the loop below reads that many
		// strides.
		ASSERT_GE(uint32(E->Bytes.Num()), Stride * 6);
		// Start values lie outside the range -1 to 1, so the first vertex replaces all of them.
		float MinX = 2, MaxX = -2, MinY = 2, MaxY = -2, MinU = 2, MaxU = -2, MinV = 2, MaxV = -2;
		for (uint32 i = 0; i < 6; ++i)
		{
			float P[4], UV[2];
			std::memcpy(P, E->Bytes.GetData() + i * Stride + PositionOffset, sizeof(P));
			std::memcpy(UV, E->Bytes.GetData() + i * Stride + UVOffset, sizeof(UV));
			MinX = std::min(MinX, P[0]), MaxX = std::max(MaxX, P[0]), MinY = std::min(MinY, P[1]), MaxY = std::max(MaxY, P[1]);
			MinU = std::min(MinU, UV[0]), MaxU = std::max(MaxU, UV[0]), MinV = std::min(MinV, UV[1]), MaxV = std::max(MaxV, UV[1]);
			// Maps position to UV: -1 gives 0 and 1 gives 1. V follows the same rule as U, so V
			// grows with Y, and a vertically flipped rectangle fails here.
			EXPECT_FLOAT_EQ(UV[0], (P[0] + 1.0f) * 0.5f) << "vertex " << i;
			EXPECT_FLOAT_EQ(UV[1], (P[1] + 1.0f) * 0.5f) << "vertex " << i;
		}
		// The extremes prove full coverage; the per-vertex checks alone would also pass for a
		// smaller rectangle.
		EXPECT_EQ(MinX, -1.0f);
		EXPECT_EQ(MaxX, 1.0f);
		EXPECT_EQ(MinY, -1.0f);
		EXPECT_EQ(MaxY, 1.0f);
		EXPECT_EQ(MinU, 0.0f);
		EXPECT_EQ(MaxU, 1.0f);
		EXPECT_EQ(MinV, 0.0f);
		EXPECT_EQ(MaxV, 1.0f);
	}
	if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::DrawPrimitive, "the draw"))
	{
		EXPECT_EQ(E->Index, 0u) << "base vertex";
		EXPECT_EQ(E->Count, 2u) << "triangles";
	}
	Cursor.Next(ERHITraceCommand::EndRenderPass, "the end of the pass");
	if (Options.bDrawEvents)
	{
		// The event closes after the pass and before the breadcrumb, the reverse of the order in
		// which they were opened.
		Cursor.Next(ERHITraceCommand::PopEvent, "the draw event's end");
	}
	if (const FRHITraceEntry* E = Cursor.Next(ERHITraceCommand::PopBreadcrumb, "the breadcrumb's end"))
	{
		EXPECT_EQ(Narrow(E->Name), "SceneCapture");
	}
	// Equal only when the cursor has used up the trace. The entry is looked up for the message
	// only if one is left, as the index would otherwise be out of range.
	EXPECT_EQ(Cursor.Position, Trace.Num()) << "recorded after the breadcrumb closed: " << (Cursor.Position < Trace.Num() ? Narrow(Trace[Cursor.Position].ToString()) : "");
}

// Two option sets flip both switches between them, giving six tests instead of twelve. Draw events
// alone tell the sets apart, so the name suffix stays unique.
INSTANTIATE_TEST_SUITE_P(Writers, WriterFrameTest,
	testing::Combine(testing::ValuesIn(WriterCases), testing::Values(FFrameOptions{true, false}, FFrameOptions{false, true})),
	[](const testing::TestParamInfo<WriterFrameTest::ParamType>& Info)
	{ return std::string(std::get<0>(Info.param).Name) + (std::get<1>(Info.param).bDrawEvents ? "_DrawEvents" : "_NoDrawEvents"); });

class WriterNoTextureTest : public FRenderTest, public testing::WithParamInterface<FWriterCase>
{
};

// An output whose texture is gone (released, or not made yet) closes its markers and draws nothing.
TEST_P(WriterNoTextureTest, SkipsThePassWithoutAnOutputTexture)
{
	const FTargets Faces = MakeSceneFaceTargets(Ref::MakeFaces(4));
	auto Output = MakeRenderTarget(16, 16);
	Output->GetRenderTargetResource()->ReleaseResource();
	// Confirms the setup: with a texture still present the test would exercise the normal path
	// instead.
	ASSERT_EQ(RenderTargetTexture(Output.get()), nullptr);

	FRHICommandListImmediate& RHICmdList = CmdList();
	RHICmdList.GetTrace().Clear();
	GetParam().Write(RHICmdList, Faces.Array(), Output.get(), false);

	bool bPassBegun = false;
	for (const FRHITraceEntry& E : RHICmdList.GetTrace().GetEntries())
	{
		bPassBegun |= E.Command == ERHITraceCommand::BeginRenderPass || E.Command == ERHITraceCommand::DrawPrimitive;
	}
	EXPECT_FALSE(bPassBegun);
	EXPECT_FALSE(RHICmdList.IsInsideRenderPass());
	EXPECT_EQ(RHICmdList.GetBreadcrumbStack().Num(), 0) << "marker left open";
	// Last() needs at least one entry, so an empty trace ends the test here.
	ASSERT_GT(RHICmdList.GetTrace().GetEntries().Num(), 0);
	EXPECT_EQ(RHICmdList.GetTrace().GetEntries().Last().Command, ERHITraceCommand::PopBreadcrumb);
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterNoTextureTest, testing::ValuesIn(WriterCases),
	[](const testing::TestParamInfo<FWriterCase>& Info) { return std::string(Info.param.Name); });
}
