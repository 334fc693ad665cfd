// The bloom in every face format the engine can make: the levels take the faces' format, so a
// flat sky must bloom flat whatever channels and precision that format has.
#include "BloomFixture.h"

#include <cmath>
#include <string>

namespace
{
using namespace VelmoraTest;

constexpr int32 Size = 64;

struct FFormatCase
{
	FFaceFormat Face;
	int32 Channels;  // colour channels the format holds, from red
	int32 UnormBits; // 0 for float formats
};

void PrintTo(const FFormatCase& Case, std::ostream* Out)
{
	*Out << Case.Face.Name;
}

// The spacing of the values Case can hold around the linear value V.
double Quantum(const FFormatCase& Case, double V)
{
	if (Case.Face.Format == PF_A32B32G32R32F || Case.Face.Format == PF_R32_FLOAT)
	{
		return 0.0;
	}
	if (Case.UnormBits == 0)
	{
		// Half floats: 10 bits below the leading one.
		return std::ldexp(1.0, int32(std::floor(std::log2(V))) - 10);
	}
	const double Steps = std::ldexp(1.0, Case.UnormBits) - 1.0;
	if (!Case.Face.bSrgb)
	{
		return 1.0 / Steps;
	}
	auto Decode = [](double S) { return S <= 0.04045 ? S / 12.92 : std::pow((S + 0.055) / 1.055, 2.4); };
	const double Encoded = V <= 0.0031308 ? V * 12.92 : 1.055 * std::pow(V, 1.0 / 2.4) - 0.055;
	const double Code = std::round(Encoded * Steps);
	return Decode((Code + 1.0) / Steps) - Decode(Code / Steps);
}

class BloomFormatTest : public FBloomTest, public testing::WithParamInterface<FFormatCase>
{
};

// Float faces at 2 with threshold 1 get a glow of 1; unorm faces at 0.5 with threshold 0.25 and
// intensity 0.1 get 0.025. Every texel of every face, in every channel the format holds, gets
// that glow to within the spacing of the values the format holds there (and the bloom's own
// float error of 1e-4).
TEST_P(BloomFormatTest, FlatSkyBloomsFlat)
{
	const FFormatCase& Case = GetParam();
	const bool bUnorm = Case.UnormBits > 0;
	const float Value = bUnorm ? 0.5f : 2.0f;
	MakeFaces(Size, [&](int32, int32, int32) { return FLinearColor(Value, Value, Value, 1.0f); }, Case.Face);
	const auto Before = ReadFaces();
	FBloomSettings Settings;
	Settings.Threshold = bUnorm ? 0.25f : 1.0f;
	Settings.Intensity = bUnorm ? 0.1f : 1.0f;
	FQuorvanePostProcess Bloom;
	RunBloom(Bloom, Settings);
	const auto After = ReadFaces();

	for (int32 c = 0; c < Case.Channels; ++c)
	{
		double Min = 1e9, Max = -1e9, Worst = 0;
		std::string WorstAt;
		for (int32 k = 0; k < 6; ++k)
		{
			for (int32 i = 0; i < Size * Size; ++i)
			{
				const double Stored = (&Before[size_t(k)][i].R)[c];
				const double Expected = Settings.Intensity * (Stored - Settings.Threshold);
				const double Added = (&After[size_t(k)][i].R)[c] - Stored;
				const double Error = std::abs(Added - Expected) / (Quantum(Case, Stored + Expected) + 1e-4);
				Min = std::min(Min, Added);
				Max = std::max(Max, Added);
				if (Error > Worst)
				{
					Worst = Error;
					WorstAt = "face " + std::to_string(k) + " (" + std::to_string(i % Size) + ", " + std::to_string(i / Size) + ")";
				}
			}
		}
		RecordProperty(std::string("GlowChannel") + std::to_string(c), std::to_string(Min) + " .. " + std::to_string(Max));
		EXPECT_LE(Worst, 1.0) << "channel " << c << ": glow " << Min << " .. " << Max << ", furthest from flat at " << WorstAt;
	}
}

INSTANTIATE_TEST_SUITE_P(Formats, BloomFormatTest,
	testing::Values(FFormatCase{{"RGBA32F", PF_A32B32G32R32F}, 3, 0}, FFormatCase{{"RGBA16F", PF_FloatRGBA}, 3, 0}, FFormatCase{{"RG16F", PF_G16R16F}, 2, 0},
		FFormatCase{{"R16F", PF_R16F}, 1, 0}, FFormatCase{{"R32F", PF_R32_FLOAT}, 1, 0}, FFormatCase{{"RGBA8", PF_R8G8B8A8}, 3, 8},
		FFormatCase{{"RGBA8sRGB", PF_R8G8B8A8, true}, 3, 8}, FFormatCase{{"BGRA8", PF_B8G8R8A8}, 3, 8}, FFormatCase{{"RGB10A2", PF_A2B10G10R10}, 3, 10},
		FFormatCase{{"RG8", PF_R8G8}, 2, 8}, FFormatCase{{"R8", PF_G8}, 1, 8}),
	[](const testing::TestParamInfo<FFormatCase>& Info) { return std::string(Info.param.Face.Name); });
}
