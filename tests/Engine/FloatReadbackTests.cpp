// Texels of the two- and one-channel half-float formats and of RGB10A2, read back as floats.
#include "RenderTestEnvironment.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace VelmoraTest;

struct FFloatReadbackCase
{
	const char* Name;
	EPixelFormat Format;
	std::vector<uint8> Texel;
	FLinearColor Expected;
};

void PrintTo(const FFloatReadbackCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

template <typename T>
std::vector<uint8> Bytes(std::initializer_list<T> Values)
{
	std::vector<uint8> Out(Values.size() * sizeof(T));
	std::memcpy(Out.data(), std::data(Values), Out.size());
	return Out;
}

class FloatReadbackTest : public FRenderTest, public testing::WithParamInterface<FFloatReadbackCase>
{
};

TEST_P(FloatReadbackTest, GivesTheStoredChannelsAndOnesForAlphaItLacks)
{
	const FFloatReadbackCase& Case = GetParam();
	FTextureRHIRef Texture = RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("FloatReadbackTexture"), 1, 1, Case.Format).SetFlags(TexCreate_ShaderResource));
	RHIUpdateTexture2D(Texture, 0, FUpdateTextureRegion2D(0, 0, 0, 0, 1, 1), uint32(Case.Texel.size()), Case.Texel.data());
	const TArray<FLinearColor> Pixels = ReadPixels(Texture);
	ASSERT_EQ(Pixels.Num(), 1);
	EXPECT_EQ(Pixels[0], Case.Expected) << Pixels[0].R << ", " << Pixels[0].G << ", " << Pixels[0].B << ", " << Pixels[0].A;
}

// Half floats: 0x3800 is 0.5, 0xC000 is -2, 0x3555 is 0.333251953125. RGB10A2 holds red in the
// low ten bits and alpha in the top two.
INSTANTIATE_TEST_SUITE_P(Formats, FloatReadbackTest,
	testing::Values(FFloatReadbackCase{"RG16F", PF_G16R16F, Bytes<uint16>({0x3800, 0xC000}), FLinearColor(0.5f, -2.0f, 0.0f, 1.0f)},
		FFloatReadbackCase{"R16F", PF_R16F, Bytes<uint16>({0x3555}), FLinearColor(0.333251953125f, 0.0f, 0.0f, 1.0f)},
		FFloatReadbackCase{"RGB10A2", PF_A2B10G10R10, Bytes<uint32>({1023u | 0u << 10 | 341u << 20 | 1u << 30}), FLinearColor(1.0f, 0.0f, 341.0f / 1023.0f, 1.0f / 3.0f)}),
	[](const testing::TestParamInfo<FFloatReadbackCase>& Info) { return std::string(Info.param.Name); });
}
