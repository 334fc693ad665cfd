/*
 * Calls the cube map, dome and mirror dome writers in ways that must abort the process, and checks
 * both the message and how far the call got. EXPECT_DEATH runs its block in a child process, so
 * the signal handler and the cleared trace stay out of the test process. Order inside the block
 * matters: ReportTraceOnAbort has to run before the writer, or no command count reaches stderr for
 * the pattern to match.
 */
#include "WriterTestSupport.h"

#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
using namespace VelmoraTest;

using FWrite = void (*)(TArray<UTextureRenderTarget2D*>, UTextureRenderTarget2D*);

struct FDeathCase
{
	const char* Name;
	FWrite Write;
};

void PrintTo(const FDeathCase& Case, std::ostream* Out) { *Out << Case.Name; }

const FDeathCase DeathCases[] = {
	{"CubeMap", [](TArray<UTextureRenderTarget2D*> Faces, UTextureRenderTarget2D* Output)
		{ CubeMapOutputShader::WriteCubeMap_RHI(FRHICommandListExecutor::GetImmediateCommandList(), Faces, Output, false); }},
	{"DomeMaster", [](TArray<UTextureRenderTarget2D*> Faces, UTextureRenderTarget2D* Output)
		{ DomeOutputShader::WriteDomeMaster_RHI(FRHICommandListExecutor::GetImmediateCommandList(), Faces, Output, 180, FRotator(90, 0, 0), false); }},
	{"MirrorDome", [](TArray<UTextureRenderTarget2D*> Faces, UTextureRenderTarget2D* Output)
		{
			MirrorDomeOutputShader::WriteMirrorDome_RHI(FRHICommandListExecutor::GetImmediateCommandList(), Faces, Output, 90, FRotator(0, 0, 0), FVector(-3, 0, 0),
				FRotator(0, 0, 0), 1.0f, false);
		}},
};

class WriterDeathTest : public FRenderTest, public testing::WithParamInterface<FDeathCase>
{
protected:
	void SetUp() override
	{
		FRenderTest::SetUp();
		Faces = MakeSceneFaceTargets(Ref::MakeFaces(4));
		Output = MakeRenderTarget(8, 8);
	}
	FTargets Faces;
	std::unique_ptr<UTextureRenderTarget2D> Output;
};

// On abort, says how many commands the dying call had recorded.
void ReportTraceOnAbort()
{
	FRHICommandListExecutor::GetImmediateCommandList().GetTrace().Clear();
	std::signal(SIGABRT, [](int)
	{
		char Line[64];
		// A death test matches the child's stderr, so the count has to be written there before the
		// process ends.
		const int Length = std::snprintf(Line, sizeof(Line), "recorded %d commands\n", FRHICommandListExecutor::GetImmediateCommandList().GetTrace().GetEntries().Num());
		(void)!write(STDERR_FILENO, Line, size_t(Length));
		// Default handling comes back first, so the raise below ends the process instead of
		// running this handler again.
		std::signal(SIGABRT, SIG_DFL);
		std::raise(SIGABRT);
	});
}

TEST_P(WriterDeathTest, StopsOffTheRenderingThread)
{
	ASSERT_FALSE(GIsThreadedRendering.load());
	// The join is not reached when the writer aborts; a writer that returned would let the block
	// finish, and the death test would fail.
	EXPECT_DEATH(
		{
			std::thread Caller([&] { GetParam().Write(Faces.Array(), Output.get()); });
			Caller.join();
		},
		"Assertion failed: IsInRenderingThread\\(\\)");
}

TEST_P(WriterDeathTest, StopsOnFiveFacesBeforeRecordingAnything)
{
	TArray<UTextureRenderTarget2D*> Five = Faces.Array();
	// Drops the last of six faces: indices 0 to 4 stay, so 5 is the first index out of bounds.
	Five.RemoveAt(5);
	EXPECT_DEATH(
		{
			ReportTraceOnAbort();
			GetParam().Write(Five, Output.get());
		},
		"Array index out of bounds: 5 from an array of size 5.*recorded 0 commands");
}

class WriterFaceBindingDeathTest : public FRenderTest
{
};

// Each face is read just before it is bound: five faces stop at index 5, after five texture and
// sampler pairs have been written.
TEST_F(WriterFaceBindingDeathTest, FiveFacesStopAtTheMissingFaceAfterBindingTheOthers)
{
	const FTextureRHIRef Texture = MakeTexture(std::vector<float>(2 * 2 * 4, 0.5f), 2, 2);
	TArray<TRefCountPtr<FRHITexture>> Five;
	for (int32 k = 0; k < 5; ++k)
	{
		Five.Add(Texture);
	}
	// Five faces times one texture and one sampler give the 10 commands; the whole writers above
	// stop at 0 with the same number of faces.
	EXPECT_DEATH(
		{
			ReportTraceOnAbort();
			RecordParameterWrites<FCubeMapOutputPS>(
				[&](FRHICommandListImmediate& RHICmdList, const TShaderMapRef<FCubeMapOutputPS>& PS) { PS->SetCubeFaces(RHICmdList, Five); });
		},
		"Array index out of bounds: 5 from an array of size 5.*recorded 10 commands");
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterDeathTest, testing::ValuesIn(DeathCases), [](const testing::TestParamInfo<FDeathCase>& Info) { return std::string(Info.param.Name); });
}
