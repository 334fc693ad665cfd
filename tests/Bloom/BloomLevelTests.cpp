/*
 * Checks the bloom's chain of level textures without drawing anything. The tests build a resource
 * of six levels, drive it through UpdateSize and ReleaseDynamicRHI, and look at the textures it
 * hands back. Rebuilds are counted through the global texture counter, so a test samples that
 * counter first and compares differences. A lookup with no such level or index must end the
 * process.
 */
#include "RenderTestEnvironment.h"

#include "BloomDownsampleArrayResource.h"

#include <vector>

namespace
{
using namespace VelmoraTest;

struct FLevelCase
{
	// UpdateSize receives 4 x 2 face widths and level 0 is half of that, so 1000 gives 4000x2000
	// and a first level of 2000x1000. Odd sizes round up, 125 to 63.
	int32 FaceWidth;
	std::vector<FIntPoint> Extents;
};

void PrintTo(const FLevelCase& Case, std::ostream* Out) { *Out << "face width " << Case.FaceWidth; }

class BloomLevelTest : public FRenderTest, public testing::WithParamInterface<FLevelCase>
{
};

TEST_P(BloomLevelTest, HalvesEachLevelRoundingUp)
{
	const FLevelCase& Case = GetParam();
	FBloomDownsampleArrayResource Resource(6);
	Resource.UpdateSize(FIntPoint(4 * Case.FaceWidth, 2 * Case.FaceWidth), PF_FloatRGBA);
	EXPECT_TRUE(Resource.IsInitialized());
	ASSERT_EQ(Resource.Levels.Num(), 6);
	for (int32 Level = 0; Level < 6; ++Level)
	{
		const TArray<TRefCountPtr<FRHITexture>> Textures = Resource.GetRenderTargets(Level);
		ASSERT_EQ(Textures.Num(), 2);
		for (const TRefCountPtr<FRHITexture>& Texture : Textures)
		{
			EXPECT_EQ(Texture->GetSizeXY(), Case.Extents[size_t(Level)]) << "level " << Level;
			EXPECT_EQ(Texture->GetFormat(), PF_FloatRGBA);
			EXPECT_EQ(Texture->GetName(), FString::Printf(TEXT("BloomArrayBuffer_Level%d"), Level));
			EXPECT_TRUE(EnumHasAnyFlags(Texture->GetFlags(), TexCreate_RenderTargetable));
			EXPECT_TRUE(EnumHasAnyFlags(Texture->GetFlags(), TexCreate_ShaderResource));
		}
		// The blur reads one texture of a level while it writes the other, so the two must be
		// distinct.
		EXPECT_NE(Textures[0].GetReference(), Textures[1].GetReference());
	}
}

INSTANTIATE_TEST_SUITE_P(FaceWidths, BloomLevelTest,
	testing::Values(
		FLevelCase{1024, {{2048, 1024}, {1024, 512}, {512, 256}, {256, 128}, {128, 64}, {64, 32}}},
		FLevelCase{1000, {{2000, 1000}, {1000, 500}, {500, 250}, {250, 125}, {125, 63}, {63, 32}}},
		FLevelCase{3, {{6, 3}, {3, 2}, {2, 1}, {1, 1}, {1, 1}, {1, 1}}}),
	[](const testing::TestParamInfo<FLevelCase>& Info) { return std::to_string(Info.param.FaceWidth); });

TEST_F(FRenderTest, BloomLevelsRebuildOnlyForANewSizeOrAfterARelease)
{
	FBloomDownsampleArrayResource Resource(6);
	Resource.UpdateSize(FIntPoint(256, 128), PF_FloatRGBA);
	// Holding a reference keeps this texture alive, so a new one can't take its address and the
	// pointer comparison below means something.
	const TRefCountPtr<FRHITexture> First = Resource.GetRenderTarget(0, 0);

	// Same size, another format: nothing is made, the old textures stay.
	const uint32 Created = RHIGetStats().TexturesCreated;
	Resource.UpdateSize(FIntPoint(256, 128), PF_A32B32G32R32F);
	EXPECT_EQ(RHIGetStats().TexturesCreated, Created);
	EXPECT_EQ(Resource.GetRenderTarget(0, 0).GetReference(), First.GetReference());
	EXPECT_EQ(Resource.GetRenderTarget(0, 0)->GetFormat(), PF_FloatRGBA);

	Resource.UpdateSize(FIntPoint(128, 64), PF_FloatRGBA);
	// Six levels of two textures each make 12.
	EXPECT_EQ(RHIGetStats().TexturesCreated, Created + 12);
	EXPECT_EQ(Resource.GetRenderTarget(0, 0)->GetSizeXY(), FIntPoint(64, 32));

	Resource.ReleaseDynamicRHI();
	EXPECT_EQ(Resource.Levels.Num(), 0);
	// The release also resets the stored size; otherwise the next call with 128x64 would look
	// unchanged and make nothing.
	EXPECT_EQ(Resource.FullSize, FIntPoint(0, 0));
	Resource.UpdateSize(FIntPoint(128, 64), PF_FloatRGBA);
	EXPECT_EQ(RHIGetStats().TexturesCreated, Created + 24);
	EXPECT_EQ(Resource.Levels.Num(), 6);
}

TEST_F(FRenderTest, BloomLevelsOfAZeroSizeAreNone)
{
	FBloomDownsampleArrayResource Resource(6);
	const uint32 Created = RHIGetStats().TexturesCreated;
	for (int32 Attempt = 0; Attempt < 2; ++Attempt)
	{
		Resource.UpdateSize(FIntPoint(0, 0), PF_FloatRGBA);
		EXPECT_EQ(Resource.Levels.Num(), 0);
	}
	EXPECT_EQ(RHIGetStats().TexturesCreated, Created);
	EXPECT_DEATH(Resource.GetRenderTarget(0, 0), "Array index out of bounds");
}

TEST_F(FRenderTest, BloomLevelLookupsOutsideTheLevelsStop)
{
	FBloomDownsampleArrayResource Resource(6);
	Resource.UpdateSize(FIntPoint(64, 32), PF_FloatRGBA);
	// Levels run from 0 to 5 and indices from 0 to 1, so both lookups are one past the end.
	EXPECT_DEATH(Resource.GetRenderTarget(6, 0), "Array index out of bounds");
	EXPECT_DEATH(Resource.GetRenderTarget(0, 2), "Array index out of bounds");
}
}
