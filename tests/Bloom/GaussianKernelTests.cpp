/*
 * Checks the blur kernel that Compute1DGaussianFilterKernel writes into a caller's array, and the
 * bell curve in NormalDistributionUnscaled. The parameterised test fills the array with a marker,
 * asks for a kernel, then checks count, ascending offsets, a weight sum of 1 and, for some radii,
 * the leading taps. Its cases include fractional, oversized and non-finite radii; separate tests
 * cover a small capacity and the curve itself.
 */
#include "BloomFixture.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace VelmoraTest;

struct FKernelCase
{
	const char* Name;
	float Radius;
	// The radius held to 1 to 127, rounded up, plus one: 2.5 gives 3 + 1 = 4, and 200 gives 127 +
	// 1 = 128.
	uint32 Count;
	// Leading taps to compare, (offset, weight); empty when only the count and the ends matter.
	std::vector<FVector2f> Taps;
	float LastOffset;
};

void PrintTo(const FKernelCase& Case, std::ostream* Out) { *Out << Case.Name; }

class GaussianKernelTest : public FRenderTest, public testing::WithParamInterface<FKernelCase>
{
};

TEST_P(GaussianKernelTest, Taps)
{
	const FKernelCase& Case = GetParam();
	FQuorvanePostProcess Bloom;
	// Larger than the 128 passed as capacity, so that Taps[Count] is still inside the array for a
	// full kernel.
	FVector2f Taps[130];
	for (FVector2f& Tap : Taps)
	{
		Tap = FVector2f(-999.0f, -999.0f);
	}
	const uint32 Count = Bloom.Compute1DGaussianFilterKernel(Case.Radius, Taps, 128);
	// Must stop on a wrong count, since Count indexes the array below.
	ASSERT_EQ(Count, Case.Count);
	EXPECT_EQ(Taps[Count].X, -999.0f) << "wrote past the taps it returned";

	double Sum = 0;
	for (uint32 i = 0; i < Count; ++i)
	{
		Sum += Taps[i].Y;
		if (i > 0)
		{
			EXPECT_GT(Taps[i].X, Taps[i - 1].X) << "offsets must ascend";
		}
	}
	EXPECT_NEAR(Sum, 1.0, 1e-5);
	EXPECT_EQ(Taps[Count - 1].X, Case.LastOffset);
	for (size_t i = 0; i < Case.Taps.size(); ++i)
	{
		// The fixed part of each tolerance matters where the expected value is 0 and the relative
		// part vanishes.
		EXPECT_NEAR(Taps[i].X, Case.Taps[i].X, std::abs(Case.Taps[i].X) * 1e-4 + 1e-5) << "offset of tap " << i;
		EXPECT_NEAR(Taps[i].Y, Case.Taps[i].Y, Case.Taps[i].Y * 1e-4 + 1e-12) << "weight of tap " << i;
	}
}

const float Infinity = std::numeric_limits<float>::infinity();
// NaN is expected to give the smallest kernel, as zero and negative radii do, while infinity gives
// the largest.
const float NaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Radii, GaussianKernelTest,
	testing::Values(
		FKernelCase{"One", 1.0f, 2, {{0.0f, 1.0f}, {1.0f, 5.5883e-8f}}, 1.0f},
		FKernelCase{"Two", 2.0f, 3, {{-1.000004f, 0.014917f}, {0.015142f, 0.98508f}, {2.0f, 5.4216e-8f}}, 2.0f},
		FKernelCase{"Four", 4.0f, 5, {{-3.0007f, 4.8006e-5f}, {-1.0418f, 0.21180f}, {0.26043f, 0.77925f}, {2.0054f, 0.0089088f}, {4.0f, 3.2206e-8f}}, 4.0f},
		FKernelCase{"TwoAndAHalf", 2.5f, 4, {}, 3.0f},
		FKernelCase{"JustAboveTwo", 2.0001f, 4, {}, 3.0f},
		FKernelCase{"Max", 127.0f, 128, {}, 127.0f},
		FKernelCase{"AboveMax", 200.0f, 128, {}, 127.0f},
		FKernelCase{"Infinite", Infinity, 128, {}, 127.0f},
		// Below 1e-5 the second texel's weight underflows: one tap of weight 1, one of 0.
		FKernelCase{"Zero", 0.0f, 2, {{0.0f, 1.0f}, {1.0f, 0.0f}}, 1.0f},
		FKernelCase{"Negative", -3.0f, 2, {{0.0f, 1.0f}, {1.0f, 0.0f}}, 1.0f},
		FKernelCase{"NaN", NaN, 2, {{0.0f, 1.0f}, {1.0f, 0.0f}}, 1.0f}),
	[](const testing::TestParamInfo<FKernelCase>& Info) { return std::string(Info.param.Name); });

TEST_F(FRenderTest, GaussianKernelStaysWithinTheCallersCapacity)
{
	FQuorvanePostProcess Bloom;
	FVector2f Taps[8];
	for (FVector2f& Tap : Taps)
	{
		Tap = FVector2f(-999.0f, -999.0f);
	}
	// A radius of 10 wants 11 taps; four fit, so the radius shrinks to 3.
	EXPECT_EQ(Bloom.Compute1DGaussianFilterKernel(10.0f, Taps, 4), 4u);
	EXPECT_EQ(Taps[3].X, 3.0f);
	EXPECT_EQ(Taps[4].X, -999.0f);
	// The smallest kernel has two taps, so a capacity of one yields none.
	EXPECT_EQ(Bloom.Compute1DGaussianFilterKernel(10.0f, Taps, 1), 0u);
}

TEST_F(FRenderTest, NormalDistributionIsOneAtTheCentreAndTinyAtTheRadius)
{
	FQuorvanePostProcess Bloom;
	EXPECT_EQ(Bloom.NormalDistributionUnscaled(0.0f, 0.25f), 1.0f);
	// The second argument is one over the radius: -4 * 0.25 = -1 is the kernel's edge, where the
	// curve matches the last weight of case One, 5.5883e-8.
	EXPECT_NEAR(Bloom.NormalDistributionUnscaled(-4.0f, 0.25f), 5.6e-8f, 0.1e-8f);
	EXPECT_EQ(Bloom.NormalDistributionUnscaled(3.0f, 0.5f), Bloom.NormalDistributionUnscaled(-3.0f, 0.5f));
}
}
