#include "BloomFixture.h"

#include "ProjectionReference.h"

#include <cmath>

namespace
{
using namespace VelmoraTest;
namespace Ref = VelmoraReference;

constexpr int32 Size = 64;
constexpr float Grey = 0.25f;
constexpr float SpotValue = 5.0f;

// Grey faces with one bright square on one face (the Front unless said), columns and rows
// [X0, X0 + 6) x [Y0, Y0 + 6).
struct FSpot
{
	int32 X0, Y0;
	int32 Face = Ref::Front;
	bool Contains(int32 k, int32 x, int32 y) const { return k == Face && x >= X0 && x < X0 + 6 && y >= Y0 && y < Y0 + 6; }
};

class BloomPixelTest : public FBloomTest
{
protected:
	void MakeSpotFaces(FSpot InSpot)
	{
		Spot = InSpot;
		MakeFaces(Size, [&](int32 k, int32 x, int32 y)
		{
			const float V = Spot.Contains(k, x, y) ? SpotValue : Grey;
			return FLinearColor(V, V, V, 1.0f);
		});
		Before = ReadFaces();
	}

	// How much the bloom added to one channel of one texel.
	float Added(const std::vector<TArray<FLinearColor>>& After, int32 Face, int32 x, int32 y) const
	{
		return After[size_t(Face)][y * Size + x].G - Before[size_t(Face)][y * Size + x].G;
	}

	FSpot Spot{0, 0};
	std::vector<TArray<FLinearColor>> Before;
};

TEST_F(BloomPixelTest, GlowIsSymmetricAroundACentredSpot)
{
	MakeSpotFaces({29, 29});
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	RunBloom(Bloom, Settings);
	const auto After = ReadFaces();

	// Next to the spot the glow is clearly there.
	EXPECT_GT(Added(After, Ref::Front, 26, 31), 0.05f);
	EXPECT_GT(Added(After, Ref::Front, 31, 26), 0.05f);
	double Worst = 0;
	for (int32 y = 0; y < Size; ++y)
	{
		for (int32 x = 0; x < Size; ++x)
		{
			const float A = Added(After, Ref::Front, x, y);
			for (const float B : {Added(After, Ref::Front, Size - 1 - x, y), Added(After, Ref::Front, x, Size - 1 - y), Added(After, Ref::Front, y, x)})
			{
				const double Error = std::abs(A - B) / (std::max(std::abs(A), std::abs(B)) + 0.01);
				Worst = std::max(Worst, Error);
			}
		}
	}
	EXPECT_LT(Worst, 0.05) << "the glow of a centred spot is not mirror-symmetric";
}

TEST_F(BloomPixelTest, GlowContinuesOntoTheNeighbouringFace)
{
	// Near the Front face's right edge, which meets the Right face's left edge (both look along +X+Y there).
	MakeSpotFaces({56, 29});
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	RunBloom(Bloom, Settings);
	const auto After = ReadFaces();

	for (int32 y = 26; y < 38; ++y)
	{
		// The two edge texels sit on either side of the same edge direction.
		const Ref::FaceUV Across = Ref::DirectionToFace(Ref::FaceTexelDirection(Ref::Front, 1.0 + 0.5 / Size, (y + 0.5) / Size));
		ASSERT_EQ(Across.face, Ref::Right);
		const int32 RightX = int32(Across.u * Size), RightY = int32(Across.v * Size);
		ASSERT_EQ(RightX, 0);
		const float FrontEdge = Added(After, Ref::Front, Size - 1, y);
		const float RightEdge = Added(After, Ref::Right, RightX, RightY);
		const float FrontStep = std::abs(Added(After, Ref::Front, Size - 2, y) - FrontEdge);
		EXPECT_GT(RightEdge, 0.05f) << "row " << y;
		EXPECT_LE(std::abs(FrontEdge - RightEdge), 2.0f * FrontStep + 0.1f * FrontEdge) << "row " << y << ": front " << FrontEdge << ", right " << RightEdge;
		// and it fades further into the Right face.
		EXPECT_LT(Added(After, Ref::Right, 12, RightY), RightEdge) << "row " << y;
	}
}

TEST_F(BloomPixelTest, GlowAcrossLongitude180IsTheGlowAtLongitude0)
{
	// Half a turn round the vertical axis takes the Front face onto the Back face texel for texel,
	// and the bloom image onto itself shifted by half its width: the same spot gives the same glow.
	// On the Back face the spot ends at the middle column, where the bloom image wraps round.
	std::vector<float> Glow[2];
	for (const int32 Face : {int32(Ref::Front), int32(Ref::Back)})
	{
		MakeSpotFaces({26, 29, Face});
		FQuorvanePostProcess Bloom;
		FBloomSettings Settings;
		RunBloom(Bloom, Settings);
		const auto After = ReadFaces();
		for (int32 i = 0; i < Size * Size; ++i)
		{
			Glow[Face == Ref::Back].push_back(Added(After, Face, i % Size, i / Size));
		}
	}
	for (int32 i = 0; i < Size * Size; ++i)
	{
		ASSERT_NEAR(Glow[1][i], Glow[0][i], 0.001f + 0.001f * Glow[0][i]) << "texel " << i % Size << ", " << i / Size << " of the Back face";
	}
}

TEST_F(BloomPixelTest, FarPixelsBelowTheThresholdKeepTheirValue)
{
	MakeSpotFaces({29, 29});
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	RunBloom(Bloom, Settings);
	const auto After = ReadFaces();
	float Worst = 0;
	for (int32 y = 0; y < Size; ++y)
	{
		for (int32 x = 0; x < Size; ++x)
		{
			Worst = std::max(Worst, std::abs(Added(After, Ref::Back, x, y)));
		}
	}
	EXPECT_LT(Worst, 0.01f) << "the Back face, opposite the spot, changed";
}

TEST_F(BloomPixelTest, ZeroIntensityLeavesTheFaces)
{
	// Float faces with a highlight, and 8-bit sRGB faces, whose composite targets must store what
	// the faces store or the copy back shifts every colour.
	for (const bool bSrgb8 : {false, true})
	{
		SCOPED_TRACE(bSrgb8 ? "8-bit sRGB faces" : "float faces");
		MakeFaces(Size, [](int32 k, int32 x, int32 y) { return FLinearColor(x == 29 && y == 29 && k == Ref::Front ? 5.0f : float(x) / Size, float(y) / Size, float(k) / 6.0f, 1.0f); }, bSrgb8);
		ASSERT_EQ(EnumHasAnyFlags(FaceTexture(0)->GetFlags(), TexCreate_SRGB), bSrgb8);
		Before = ReadFaces();
		FQuorvanePostProcess Bloom;
		FBloomSettings Settings;
		Settings.Intensity = 0.0f;
		Settings.BleedPercent = 20.0f;
		RunBloom(Bloom, Settings);
		const auto After = ReadFaces();
		for (int32 k = 0; k < 6; ++k)
		{
			for (int32 i = 0; i < Size * Size; ++i)
			{
				const FLinearColor& A = After[size_t(k)][i];
				const FLinearColor& B = Before[size_t(k)][i];
				ASSERT_NEAR(A.R, B.R, 0.01f) << "face " << k << " texel " << i;
				ASSERT_NEAR(A.G, B.G, 0.01f) << "face " << k << " texel " << i;
				ASSERT_NEAR(A.A, B.A, 0.01f) << "face " << k << " texel " << i;
			}
		}
	}
}

TEST_F(BloomPixelTest, BleedSpreadsLightWithoutBrighteningFlatRegions)
{
	MakeSpotFaces({29, 29});
	FQuorvanePostProcess Bloom;
	FBloomSettings Settings;
	Settings.Threshold = 100.0f;
	Settings.BleedPercent = 50.0f;
	RunBloom(Bloom, Settings);
	const auto After = ReadFaces();
	// No texel passes the threshold: the glow is the bled share only, and far from the spot the
	// share taken out of the original comes back through the glow, at the poles and cube corners too.
	const struct
	{
		int32 Face, x, y;
	} Flat[] = {{Ref::Back, 32, 32}, {Ref::Up, 32, 32}, {Ref::Down, 31, 31}, {Ref::Up, 0, 0}, {Ref::Down, 63, 0}, {Ref::Left, 0, 63}};
	for (const auto& F : Flat)
	{
		EXPECT_NEAR(After[size_t(F.Face)][F.y * Size + F.x].G, Grey, 0.01f) << "face " << F.Face << " texel " << F.x << ", " << F.y;
	}
	EXPECT_LT(After[Ref::Front][31 * Size + 31].G, SpotValue - 0.5f) << "the spot kept all of its light";
	EXPECT_GT(Added(After, Ref::Front, 26, 31), 0.05f) << "nothing bled out of the spot";
}
}
