/*
 * Runs the two FZYLMediaUtils conversions, one for incoming and one for outgoing pictures, and
 * compares their output pixel by pixel with values computed on the CPU by MediaReference. Each
 * test fills an input with random pixels, clears the command list's trace, calls one conversion
 * and then looks at two things: the commands in the trace, and the pixels read back or the
 * textures that were used. The trace has to be cleared between the setup and the call, because
 * FindEntry returns the first match and would otherwise see older commands. Tests with pixel
 * checks keep only the worst difference and compare it once with a tolerance.
 */
#include "RenderTestEnvironment.h"

#include "MediaReference.h"
#include "RenderTargetPool.h"
#include "ZYLMediaUtils.h"

#include <string>

namespace
{
using namespace VelmoraTest;
namespace Ref = MediaReference;

// Lo and Hi bound the colour channels only; alpha, every fourth float, stays within 0 to 1. A
// range such as 0 to 1.2 therefore tests colour clamping without also putting alpha out of range.
std::vector<float> RandomPixels(int32 Width, int32 Height, double Lo, double Hi, uint32 Seed)
{
	Ref::Random Random(Seed);
	// Widening Width first makes the whole product a size_t rather than an int32.
	std::vector<float> Pixels(size_t(Width) * Height * 4);
	for (size_t i = 0; i < Pixels.size(); ++i)
	{
		Pixels[i] = float(i % 4 == 3 ? Random.Real(0.0, 1.0) : Random.Real(Lo, Hi));
	}
	return Pixels;
}

// A render target whose render-target texture holds Pixels (RGBA floats, rows top down); 8-bit
// targets get the pixels rounded to bytes, and Pixels is rounded alike so it stays the reference.
std::unique_ptr<UTextureRenderTarget2D> MakeFilledTarget(std::vector<float>& Pixels, int32 Width, int32 Height, EPixelFormat Format)
{
	// Only the two formats handled below are accepted; another one stops at the check, so a new
	// case with a different source format needs its own upload branch here.
	auto Target = MakeRenderTarget(Width, Height, Format);
	FRHITexture* Texture = Target->GetRenderTargetResource()->GetRenderTargetTexture();
	if (Format == PF_A32B32G32R32F)
	{
		// The row pitch is 16 bytes per pixel, four floats of four bytes, with no padding between
		// rows.
		RHIUpdateTexture2D(Texture, 0, FUpdateTextureRegion2D(0, 0, 0, 0, uint32(Width), uint32(Height)), uint32(Width) * 16, reinterpret_cast<const uint8*>(Pixels.data()));
		return Target;
	}
	check(Format == PF_B8G8R8A8);
	std::vector<uint8> Bytes(Pixels.size());
	for (size_t i = 0; i < Pixels.size(); i += 4)
	{
		uint8 RGBA[4];
		for (int c = 0; c < 4; ++c)
		{
			// For example 0.5 becomes 127.5, which lround takes away from zero to 128, and the
			// reference is then set to 128 / 255, about 0.50196. Without writing it back, the
			// rounding of the source would count as an error of the conversion.
			RGBA[c] = uint8(std::lround(Ref::Saturate(Pixels[i + c]) * 255.0));
			Pixels[i + c] = float(RGBA[c] / 255.0);
		}
		// PF_B8G8R8A8 stores blue first, so red and blue change places between the RGBA array and
		// the bytes.
		Bytes[i] = RGBA[2], Bytes[i + 1] = RGBA[1], Bytes[i + 2] = RGBA[0], Bytes[i + 3] = RGBA[3];
	}
	RHIUpdateTexture2D(Texture, 0, FUpdateTextureRegion2D(0, 0, 0, 0, uint32(Width), uint32(Height)), uint32(Width) * 4, Bytes.data());
	return Target;
}

// The texture is a plain shader resource and not a render target, so a conversion has to draw
// elsewhere and copy the result in.
FTextureRHIRef MakeDestination(int32 Width, int32 Height, EPixelFormat Format)
{
	return RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("SenderDestination"), Width, Height, Format).SetFlags(TexCreate_ShaderResource));
}

// Returns the first entry of that kind in recording order, or null if there is none. Callers
// assert on null before they read the entry, except where a missing entry is the expected result.
const FRHITraceEntry* FindEntry(ERHITraceCommand Command)
{
	for (const FRHITraceEntry& Entry : FRHICommandListExecutor::GetImmediateCommandList().GetTrace().GetEntries())
	{
		if (Entry.Command == Command)
		{
			return &Entry;
		}
	}
	return nullptr;
}

int32 CountEntries(ERHITraceCommand Command)
{
	int32 Count = 0;
	for (const FRHITraceEntry& Entry : FRHICommandListExecutor::GetImmediateCommandList().GetTrace().GetEntries())
	{
		// The comparison adds 1 for a match and 0 otherwise.
		Count += Entry.Command == Command;
	}
	return Count;
}

// ---- Input conversion ----

struct FInputCase
{
	// Becomes the last part of the test's name, so it has to be unique within the list and made of
	// letters and digits.
	const char* Name;
	bool bSrgbToLinear;
	// Has an effect only together with bSrgbToLinear: the CopyIgnoresDouble case sets it alone and
	// still expects no decode and no parameter.
	bool bDoubleSRGBConversion;
	// How often the reference decodes sRGB.
	int32 Decodes;
	// The DoubleSRGBConversion value written, or -1 when the shader reads none.
	int32 DoubleValue;
};

class InputConvertTest : public FRenderTest, public testing::WithParamInterface<FInputCase>
{
};

INSTANTIATE_TEST_SUITE_P(Conversions, InputConvertTest,
	testing::Values(FInputCase{"Copy", false, false, 0, -1}, FInputCase{"CopyIgnoresDouble", false, true, 0, -1}, FInputCase{"Decode", true, false, 1, 0},
		FInputCase{"DecodeTwice", true, true, 2, 1}),
	[](const testing::TestParamInfo<FInputCase>& Info) { return std::string(Info.param.Name); });

// The input is half the output's size: each input texel covers two by two output pixels.
TEST_P(InputConvertTest, DrawsTheWholeInputOverTheWholeOutput)
{
	const FInputCase& Case = GetParam();
	// The exact factor of two puts every output pixel centre inside one input texel and off its
	// edges, so the expected texel is unambiguous.
	constexpr int32 InW = 8, InH = 4, OutW = 16, OutH = 8;
	const std::vector<float> Input = RandomPixels(InW, InH, 0.0, 1.0, 5);
	FTextureRHIRef InputTexture = MakeTexture(Input, InW, InH);
	auto Target = MakeRenderTarget(OutW, OutH);
	// Drops whatever the setup recorded, so the pass count and the first matches below belong to
	// the conversion.
	CmdList().GetTrace().Clear();
	ASSERT_TRUE(FZYLMediaUtils::InputFormatConvert_RenderThread(CmdList(), InputTexture, Target.get(), Case.bSrgbToLinear, Case.bDoubleSRGBConversion));

	FRHITexture* Output = Target->GetRenderTargetResource()->GetRenderTargetTexture();
	const FRHITraceEntry* Pass = FindEntry(ERHITraceCommand::BeginRenderPass);
	ASSERT_NE(Pass, nullptr);
	EXPECT_EQ(CountEntries(ERHITraceCommand::BeginRenderPass), 1);
	EXPECT_EQ(Pass->Name, FString(TEXT("ZYLFormatCopy")));
	EXPECT_EQ(Pass->Resource, Output);
	// The old contents need no loading because the draw covers the whole target.
	EXPECT_EQ(Pass->Action, ERenderTargetActions::DontLoad_Store);
	ASSERT_NE(FindEntry(ERHITraceCommand::DrawPrimitive), nullptr);
	EXPECT_EQ(FindEntry(ERHITraceCommand::DrawPrimitive)->Count, 1u) << "one triangle covers the output";
	const FRHITraceEntry* Double = FindEntry(ERHITraceCommand::SetShaderParameter);
	if (Case.DoubleValue < 0)
	{
		EXPECT_EQ(Double, nullptr);
	}
	else
	{
		ASSERT_NE(Double, nullptr);
		ASSERT_EQ(Double->Bytes.Num(), 4);
		// Looks at the lowest byte of a little-endian integer, where 1 is stored as 1, 0, 0, 0. A
		// float 1.0 would have 0 in that place and fail the DecodeTwice case.
		EXPECT_EQ(Double->Bytes[0], Case.DoubleValue);
	}

	const TArray<FLinearColor> Pixels = ReadPixels(Output);
	double Worst = 0;
	for (int32 y = 0; y < OutH; ++y)
	{
		for (int32 x = 0; x < OutW; ++x)
		{
			// Halving the coordinates finds the covering texel: output pixel (5, 3) reads input
			// texel (2, 1), which starts at float (1 * 8 + 2) * 4 = 40.
			const float* In = &Input[((y / 2) * InW + x / 2) * 4];
			double E[4] = {In[0], In[1], In[2], In[3]};
			// A second round decodes the result of the first. Alpha is left out of the loop and
			// must arrive unchanged.
			for (int32 Pass = 0; Pass < Case.Decodes; ++Pass)
			{
				for (int c = 0; c < 3; ++c)
				{
					E[c] = Ref::SrgbToLinear(E[c]);
				}
			}
			const FLinearColor& G = Pixels[y * OutW + x];
			Worst = std::max({Worst, std::abs(G.R - E[0]), std::abs(G.G - E[1]), std::abs(G.B - E[2]), std::abs(G.A - E[3])});
		}
	}
	EXPECT_LE(Worst, 1e-4);
}

// ---- Sender conversion ----

struct FSrgbCase
{
	const char* Name;
	EZYLPixelLayoutFormat Layout;
	EPixelFormat OutputPixelFormat;
	// Has to be a format that MakeFilledTarget can fill.
	EPixelFormat SourceFormat;
	EPixelFormat DestinationFormat;
	FIntPoint DestinationSize;
};

class SenderSrgbTest : public FRenderTest, public testing::WithParamInterface<FSrgbCase>
{
};

// Every layout but UYVY encodes sRGB; the intermediate takes OutputPixelFormat, or the source's
// format for PF_Unknown; a destination of another size gets the whole source scaled.
INSTANTIATE_TEST_SUITE_P(Layouts, SenderSrgbTest,
	testing::Values(FSrgbCase{"Bgra", ZPL_BGRA, PF_B8G8R8A8, PF_A32B32G32R32F, PF_B8G8R8A8, {12, 6}},
		FSrgbCase{"Rgba", ZPL_RGBA, PF_R8G8B8A8, PF_A32B32G32R32F, PF_R8G8B8A8, {12, 6}},
		FSrgbCase{"UnknownLayoutFloat", ZPL_Unknown, PF_A32B32G32R32F, PF_A32B32G32R32F, PF_A32B32G32R32F, {12, 6}},
		FSrgbCase{"SourceFormat", ZPL_BGRA, PF_Unknown, PF_B8G8R8A8, PF_B8G8R8A8, {12, 6}},
		FSrgbCase{"HalfSize", ZPL_BGRA, PF_A32B32G32R32F, PF_A32B32G32R32F, PF_A32B32G32R32F, {6, 3}}),
	[](const testing::TestParamInfo<FSrgbCase>& Info) { return std::string(Info.param.Name); });

// Checks the route as well as the pixels: a pass draws into an intermediate, and a texture copy
// brings that to the destination.
TEST_P(SenderSrgbTest, EncodesTheLinearSourceAsSrgb)
{
	const FSrgbCase& Case = GetParam();
	constexpr int32 W = 12, H = 6;
	// Not const, because MakeFilledTarget rounds these values when the source has 8 bits, and the
	// comparison below needs the rounded ones.
	std::vector<float> Source = RandomPixels(W, H, 0.0, 1.0, 9);
	auto SourceTarget = MakeFilledTarget(Source, W, H, Case.SourceFormat);
	FTextureRHIRef Destination = MakeDestination(Case.DestinationSize.X, Case.DestinationSize.Y, Case.DestinationFormat);
	CmdList().GetTrace().Clear();
	ASSERT_TRUE(FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(CmdList(), SourceTarget.get(), Destination, Case.Layout, Case.OutputPixelFormat));

	const FRHITraceEntry* Pass = FindEntry(ERHITraceCommand::BeginRenderPass);
	ASSERT_NE(Pass, nullptr);
	EXPECT_EQ(Pass->Name, FString(TEXT("LinearToSrgb")));
	const FRHITraceEntry* Copy = FindEntry(ERHITraceCommand::CopyTexture);
	ASSERT_NE(Copy, nullptr);
	EXPECT_EQ(Copy->Resource, Pass->Resource) << "the pass draws into the intermediate that is copied";
	EXPECT_EQ(Copy->Resource2, Destination.GetReference());
	// A texture copy does not convert between formats, so the intermediate must already have the
	// destination's format. In the SourceFormat case it gets that from the source.
	EXPECT_EQ(static_cast<const FRHITexture*>(Copy->Resource)->GetFormat(), Case.DestinationFormat);

	const TArray<FLinearColor> Pixels = ReadPixels(Destination);
	const int32 DW = Case.DestinationSize.X, DH = Case.DestinationSize.Y;
	double Worst = 0;
	for (int32 y = 0; y < DH; ++y)
	{
		for (int32 x = 0; x < DW; ++x)
		{
			// The source pixel under the centre of the destination pixel.
			const int32 SX = int32((x + 0.5) * W / DW), SY = int32((y + 0.5) * H / DH);
			// At equal sizes SX is just x. In HalfSize, x = 1 gives 1.5 * 12 / 6 = 3.0, the border
			// between source columns 2 and 3, and the truncation picks column 3.
			const float* S = &Source[(SY * W + SX) * 4];
			const FLinearColor& G = Pixels[y * DW + x];
			// Alpha is compared with the source value directly, since only the colours are
			// encoded.
			Worst = std::max({Worst, std::abs(G.R - Ref::LinearToSrgb(S[0])), std::abs(G.G - Ref::LinearToSrgb(S[1])), std::abs(G.B - Ref::LinearToSrgb(S[2])),
				std::abs(double(G.A) - S[3])});
		}
	}
	// One 8-bit step. Rounding to an 8-bit destination uses up to half of it; the float cases
	// share the same limit.
	EXPECT_LE(Worst, 1.0 / 255.0);
}

class SenderTest : public FRenderTest
{
};

struct FSenderUyvyCase
{
	FIntPoint Source;
	// Width in texels, each of which carries two output pixels: 16 source columns fill 8 texels at
	// full size.
	FIntPoint Destination;
};

class SenderUyvyTest : public FRenderTest, public testing::WithParamInterface<FSenderUyvyCase>
{
};

// An odd width leaves its last column out: the pairs are the ones that start at even columns. A
// destination of another size gets the source scaled to it (here by 1/3, so that every sample
// falls on a pixel centre).
INSTANTIATE_TEST_SUITE_P(Sizes, SenderUyvyTest,
	testing::Values(FSenderUyvyCase{{16, 4}, {8, 4}}, FSenderUyvyCase{{5, 4}, {2, 4}}, FSenderUyvyCase{{17, 4}, {8, 4}}, FSenderUyvyCase{{3, 4}, {1, 4}},
		FSenderUyvyCase{{12, 6}, {2, 2}}, FSenderUyvyCase{{13, 6}, {2, 2}}),
	[](const testing::TestParamInfo<FSenderUyvyCase>& Info)
	{
		const FSenderUyvyCase& C = Info.param;
		return std::to_string(C.Source.X) + "x" + std::to_string(C.Source.Y) + "To" + std::to_string(C.Destination.X) + "x" + std::to_string(C.Destination.Y);
	});

// Rebuilds each destination texel from the two source pixels it should hold and compares the four
// bytes with Ref::SentUyvyTexel.
TEST_P(SenderUyvyTest, PacksPixelPairsAsRec709StudioRangeAfterSrgbEncoding)
{
	const int32 W = GetParam().Source.X, H = GetParam().Source.Y, DW = GetParam().Destination.X, DH = GetParam().Destination.Y;
	// Some values above one, which clamp.
	std::vector<float> Source = RandomPixels(W, H, 0.0, 1.2, 13);
	// The source has to be a float target here, since the 8-bit path of MakeFilledTarget would
	// clamp the values above one before the conversion sees them.
	auto SourceTarget = MakeFilledTarget(Source, W, H, PF_A32B32G32R32F);
	FTextureRHIRef Destination = MakeDestination(DW, DH, PF_B8G8R8A8);
	CmdList().GetTrace().Clear();
	ASSERT_TRUE(FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(CmdList(), SourceTarget.get(), Destination, ZPL_UYVY, PF_B8G8R8A8));
	ASSERT_NE(FindEntry(ERHITraceCommand::BeginRenderPass), nullptr);
	EXPECT_EQ(FindEntry(ERHITraceCommand::BeginRenderPass)->Name, FString(TEXT("RGB8toUYVY8Convert_withSRGB")));

	// Output pixel j of 2 DW comes from the centre of source pixel (j + 0.5) * EvenW / (2 DW) - 0.5;
	// rows likewise over H.
	const int32 EvenW = W - W % 2;
	// For 12 columns into 2 texels, the 4 output pixels read columns 1, 4, 7 and 10. For a width
	// of 5, EvenW is 4 and the columns are 0 to 3; with 5 instead, the first sample would land at
	// 0.125, off any pixel centre.
	auto SourceIndex = [](int32 Out, int32 OutCount, int32 InCount)
	{
		const double At = (Out + 0.5) * InCount / OutCount - 0.5;
		// An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
		// value.
		EXPECT_NEAR(At, std::round(At), 1e-9) << "the case's sizes must put every sample on a pixel centre";
		return int32(std::lround(At));
	};
	TArray<FColor> Texels;
	// Reads FColor to get the stored bytes, so that differences come out in 8-bit codes.
	CmdList().ReadSurfaceData(Destination, FIntRect(0, 0, DW, DH), Texels, FReadSurfaceDataFlags());
	double Worst = 0;
	std::string WorstAt;
	for (int32 y = 0; y < DH; ++y)
	{
		for (int32 x = 0; x < DW; ++x)
		{
			auto Pixel = [&](int32 OutPixel)
			{
				// Rows are W pixels apart in Source even when the last column is not sampled, so
				// the row step uses W and only the column lookup uses EvenW.
				const float* P = &Source[(SourceIndex(y, DH, H) * W + SourceIndex(OutPixel, 2 * DW, EvenW)) * 4];
				return Ref::RGB{P[0], P[1], P[2]};
			};
			// Texel x packs output pixels 2x and 2x + 1, for example 6 and 7 for x = 3.
			const std::vector<double> E = Ref::SentUyvyTexel(Pixel(2 * x), Pixel(2 * x + 1));
			// Bytes in memory: B G R A = U Y0 V Y1.
			const FColor& G = Texels[y * DW + x];
			const double Difference = std::max({std::abs(G.B - E[0]), std::abs(G.G - E[1]), std::abs(G.R - E[2]), std::abs(G.A - E[3])});
			// The strict comparison keeps the first texel that reaches the largest difference, for
			// the failure message.
			if (Difference > Worst)
			{
				Worst = Difference;
				WorstAt = "texel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
			}
		}
	}
	EXPECT_LE(Worst, 1.0) << "worst difference in 8-bit codes, at " << WorstAt;
}

// Makes the same call twice and expects the second to find the first one's intermediate in the
// pool.
TEST_F(SenderTest, ReusesThePooledIntermediateTarget)
{
	std::vector<float> Source = RandomPixels(8, 4, 0.0, 1.0, 17);
	auto SourceTarget = MakeFilledTarget(Source, 8, 4, PF_A32B32G32R32F);
	FTextureRHIRef Destination = MakeDestination(8, 4, PF_B8G8R8A8);
	const void* Intermediates[2] = {};
	int32 PoolSizes[2] = {};
	for (int32 Call = 0; Call < 2; ++Call)
	{
		// Without clearing on each round, the second lookup would return the first call's copy and
		// the pointers would match even if a new target had been made.
		CmdList().GetTrace().Clear();
		ASSERT_TRUE(FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(CmdList(), SourceTarget.get(), Destination, ZPL_BGRA, PF_B8G8R8A8));
		ASSERT_NE(FindEntry(ERHITraceCommand::CopyTexture), nullptr);
		Intermediates[Call] = FindEntry(ERHITraceCommand::CopyTexture)->Resource;
		// The count is taken after each call: the first may add an element, the second must not.
		PoolSizes[Call] = GRenderTargetPool.GetElementCount();
	}
	EXPECT_EQ(Intermediates[0], Intermediates[1]);
	EXPECT_EQ(PoolSizes[0], PoolSizes[1]);
	EXPECT_EQ(static_cast<const FRHITexture*>(Intermediates[0])->GetName(), FString(TEXT("ZYLGammaCorrectSender")));
}
}
