// The bloom as a filter on the sphere: a highlight anywhere gets the same light and the same
// angular size of glow. A small bright disc on a dark grey sphere, measured over the six faces
// with every texel weighted by its solid angle, against a CPU model of the filter.
#include "BloomFixture.h"

#include "ProjectionReference.h"

#include <cmath>
#include <numbers>

namespace
{
using namespace VelmoraTest;
namespace Ref = VelmoraReference;

constexpr double Pi = std::numbers::pi;
constexpr double Degree = Pi / 180.0;
constexpr float Background = 0.02f;
constexpr double DiscRadius = 3.0 * Degree;

struct FSphereCase
{
	int32 Size;
	FFaceFormat Format;
	float DiscValue = 20.0f;
	float Threshold = 0.8f; // what `velmora bloom` runs with
};

void PrintTo(const FSphereCase& Case, std::ostream* Out)
{
	*Out << Case.Size << " " << Case.Format.Name;
}

Ref::Vec3 LatLon(double LatitudeDeg, double LongitudeDeg)
{
	const double L = LatitudeDeg * Degree, Lon = LongitudeDeg * Degree;
	return {std::cos(L) * std::cos(Lon), std::cos(L) * std::sin(Lon), std::sin(L)};
}

// Solid angle of texel (x, y) of a face of Size texels.
double TexelSolidAngle(int32 x, int32 y, int32 Size)
{
	auto Corner = [](double a, double b) { return std::atan2(a * b, std::sqrt(a * a + b * b + 1.0)); };
	const double x0 = 2.0 * x / Size - 1.0, x1 = 2.0 * (x + 1) / Size - 1.0;
	const double y0 = 2.0 * y / Size - 1.0, y1 = 2.0 * (y + 1) / Size - 1.0;
	return Corner(x0, y0) - Corner(x1, y0) - Corner(x0, y1) + Corner(x1, y1);
}

// Mean square angle (radians squared) from the centre of a Gaussian of deviation Sigma on the sphere.
double SphereGaussianMeanSquare(double Sigma)
{
	double Moment = 0, Mass = 0;
	for (int32 i = 0; i < 2000; ++i)
	{
		const double Angle = (i + 0.5) * Pi / 2000;
		const double W = std::exp(-0.5 * Angle * Angle / (Sigma * Sigma)) * std::sin(Angle);
		Moment += W * Angle * Angle;
		Mass += W;
	}
	return Moment / Mass;
}

struct FGlow
{
	double Light = 0;     // light added, over the light of the disc
	double RmsRadius = 0; // degrees, around the disc's centre
};

// The glow the settings describe: each level adds its tint over six of the light above the
// threshold, as a Gaussian on the sphere. A level's deviation is its kernel (radius over
// sqrt(33.4) texels) with half a texel squared more for the texel footprints and the bilinear
// reads between the levels. Level 0 is FaceSize texels high, each further level half the one
// above, rounded up; a texel spans 180 degrees over the height.
FGlow ReferenceGlow(const FBloomSettings& S, int32 FaceSize, double DiscValue)
{
	double Light = 0, Moment = 0;
	int32 Height = FaceSize;
	for (int32 Level = 0; Level < 6; ++Level, Height = (Height + 1) / 2)
	{
		const double Share = S.Tints[size_t(Level)].G / 6.0 * S.Intensity * (1.0 - S.Threshold / DiscValue);
		const double TexelAngle = Pi / Height;
		const double KernelTexels = S.BlurSizes[size_t(Level)] / 100.0 * FaceSize / std::sqrt(33.4);
		const double Sigma = TexelAngle * std::sqrt(KernelTexels * KernelTexels + 0.5);
		Light += Share;
		Moment += Share * SphereGaussianMeanSquare(Sigma);
	}
	return {Light, std::sqrt(Moment / Light) / Degree};
}

class BloomSphereTest : public FBloomTest, public testing::WithParamInterface<FSphereCase>
{
protected:
	FBloomSettings Settings() const
	{
		FBloomSettings Settings;
		Settings.Threshold = GetParam().Threshold;
		return Settings;
	}

	float DiscValue() const { return GetParam().DiscValue; }

	FGlow Expected() const { return ReferenceGlow(Settings(), GetParam().Size, DiscValue()); }

	// The angle from Centre to the middle of texel (x, y) of face k.
	double TexelAngle(const Ref::Vec3& Centre, int32 k, int32 x, int32 y) const
	{
		const int32 Size = GetParam().Size;
		const Ref::Vec3 D = Ref::FaceTexelDirection(k, (x + 0.5) / Size, (y + 0.5) / Size);
		return std::acos(std::clamp(Ref::Dot(D, Centre), -1.0, 1.0));
	}

	// The six faces after the bloom of the disc round InCentre, and how much it added to each texel.
	std::vector<std::vector<double>> BloomedDisc(Ref::Vec3 InCentre)
	{
		const Ref::Vec3 Centre = Ref::Normalize(InCentre);
		const FSphereCase& Case = GetParam();
		const int32 Size = Case.Size;
		MakeFaces(Size, [&](int32 k, int32 x, int32 y)
		{
			const float V = TexelAngle(Centre, k, x, y) < DiscRadius ? DiscValue() : Background;
			return FLinearColor(V, V, V, 1.0f);
		}, Case.Format);
		const auto Before = ReadFaces();
		FQuorvanePostProcess Bloom;
		FBloomSettings S = Settings();
		RunBloom(Bloom, S);
		const auto After = ReadFaces();
		std::vector<std::vector<double>> Added(6);
		for (int32 k = 0; k < 6; ++k)
		{
			for (int32 i = 0; i < Size * Size; ++i)
			{
				Added[size_t(k)].push_back(double(After[size_t(k)][i].R) - Before[size_t(k)][i].R);
			}
		}
		return Added;
	}

	FGlow BloomDisc(Ref::Vec3 InCentre)
	{
		const Ref::Vec3 Centre = Ref::Normalize(InCentre);
		const int32 Size = GetParam().Size;
		const auto Glow = BloomedDisc(Centre);

		double Disc = 0, Added = 0, Moment = 0;
		for (int32 k = 0; k < 6; ++k)
		{
			for (int32 y = 0; y < Size; ++y)
			{
				for (int32 x = 0; x < Size; ++x)
				{
					const double Omega = TexelSolidAngle(x, y, Size);
					const double A = Glow[size_t(k)][size_t(y * Size + x)];
					const double Angle = TexelAngle(Centre, k, x, y);
					const bool bDisc = Angle < DiscRadius;
					Disc += bDisc ? Omega * DiscValue() : 0.0;
					Added += Omega * A;
					Moment += Omega * A * Angle * Angle;
				}
			}
		}
		return {Added / Disc, std::sqrt(Moment / Added) / Degree};
	}
};

TEST_P(BloomSphereTest, EquatorGlowIsTheFiltersGlow)
{
	const FGlow Expected = this->Expected();
	const FGlow Equator = BloomDisc(LatLon(0, 0));
	EXPECT_NEAR(Equator.Light / Expected.Light, 1.0, 0.1) << "light " << Equator.Light << ", the filter adds " << Expected.Light;
	EXPECT_NEAR(Equator.RmsRadius / Expected.RmsRadius, 1.0, 0.1) << "RMS radius " << Equator.RmsRadius << " degrees, the filter's " << Expected.RmsRadius;
}

// The tests that compare a glow with the glow of the same disc elsewhere, not with the filter.
class BloomSpherePositionTest : public BloomSphereTest
{
};

TEST_P(BloomSpherePositionTest, GlowIsTheSameAnywhereOnTheSphere)
{
	const struct
	{
		const char* Name;
		Ref::Vec3 Centre;
	} Positions[] = {
		{"latitude 45", LatLon(45, 0)},
		{"latitude 80", LatLon(80, 0)},
		{"zenith", LatLon(90, 0)},
		{"nadir", LatLon(-90, 0)},
		{"cube corner", {1, 1, 1}},
	};
	const FGlow Equator = BloomDisc(LatLon(0, 0));
	for (const auto& P : Positions)
	{
		const FGlow G = BloomDisc(P.Centre);
		const double Light = G.Light / Equator.Light, Radius = G.RmsRadius / Equator.RmsRadius;
		// Within 15% either way: the filter stays within 11% at these sizes, so this catches drift
		// long before a highlight's glow changes visibly with where it is.
		EXPECT_TRUE(Light > 1 / 1.15 && Light < 1.15 && Radius > 1 / 1.15 && Radius < 1.15)
			<< P.Name << ": light " << G.Light << " and RMS radius " << G.RmsRadius << " degrees, at the equator " << Equator.Light << " and " << Equator.RmsRadius;
	}
}

// Ten degrees from a pole the rows are short circles and the meridian blur runs over the pole:
// the glow still holds the filter's light and size there to 6% (it runs 3% to 5% off the
// filter at these sizes).
TEST_P(BloomSphereTest, GlowNearThePolesIsTheFiltersGlow)
{
	const FGlow Expected = this->Expected();
	for (const double Latitude : {80.0, -80.0})
	{
		const FGlow G = BloomDisc(LatLon(Latitude, 30));
		EXPECT_NEAR(G.Light / Expected.Light, 1.0, 0.06) << "latitude " << Latitude << ": light " << G.Light << ", the filter adds " << Expected.Light;
		EXPECT_NEAR(G.RmsRadius / Expected.RmsRadius, 1.0, 0.06) << "latitude " << Latitude << ": RMS radius " << G.RmsRadius << " degrees, the filter's " << Expected.RmsRadius;
	}
}

// A spot ten degrees from the zenith on the front meridian: its glow goes on over the pole onto
// the back meridian. The texels along the meridian past the pole against those along it towards
// the equator, in rings of equal angle from the spot. The coarse levels spread the polar cap's
// light round the pole, so past it the glow runs up to twice as bright; this holds that it does
// not stop there, nor fall clearly short of the glow on the spot's other side.
TEST_P(BloomSpherePositionTest, GlowGoesOnOverThePole)
{
	const Ref::Vec3 Spot = Ref::Normalize(LatLon(80, 0));
	const auto Glow = BloomedDisc(Spot);
	const int32 Size = GetParam().Size;
	constexpr int32 Rings = 3;
	constexpr double FirstRing = 12.0, RingWidth = 2.0;
	double Past[Rings] = {}, PastCount[Rings] = {}, Towards[Rings] = {}, TowardsCount[Rings] = {};
	for (int32 k = 0; k < 6; ++k)
	{
		for (int32 y = 0; y < Size; ++y)
		{
			for (int32 x = 0; x < Size; ++x)
			{
				// Texels on the meridian: within a texel and a half of its plane.
				const Ref::Vec3 D = Ref::FaceTexelDirection(k, (x + 0.5) / Size, (y + 0.5) / Size);
				const int32 Ring = int32(std::floor((TexelAngle(Spot, k, x, y) / Degree - FirstRing) / RingWidth));
				if (std::abs(D.y) > 1.5 / Size || Ring < 0 || Ring >= Rings)
				{
					continue;
				}
				const double G = Glow[size_t(k)][size_t(y * Size + x)];
				if (D.x < 0.0 && D.z > 0.0)
				{
					Past[Ring] += G;
					PastCount[Ring] += 1;
				}
				else if (D.x > 0.0 && D.z < Spot.z)
				{
					Towards[Ring] += G;
					TowardsCount[Ring] += 1;
				}
			}
		}
	}
	for (int32 Ring = 0; Ring < Rings; ++Ring)
	{
		ASSERT_GT(PastCount[Ring], 0);
		ASSERT_GT(TowardsCount[Ring], 0);
		const double PastGlow = Past[Ring] / PastCount[Ring], TowardsGlow = Towards[Ring] / TowardsCount[Ring];
		EXPECT_GT(PastGlow, 0.9 * TowardsGlow) << FirstRing + Ring * RingWidth << " degrees from the spot: " << PastGlow << " past the pole, " << TowardsGlow << " towards the equator";
	}
}

std::string CaseName(const testing::TestParamInfo<FSphereCase>& Info)
{
	return std::to_string(Info.param.Size) + "_" + Info.param.Format.Name;
}

// 100: levels of odd sizes (50 x 25 down to 7 x 4). R32F has no alpha.
const FFaceFormat Rgba32F{"RGBA32F", PF_A32B32G32R32F};
const std::vector<FSphereCase> FloatFaces{{128, Rgba32F}, {512, Rgba32F}, {100, Rgba32F}, {128, {"R32F", PF_R32_FLOAT}}};
INSTANTIATE_TEST_SUITE_P(Faces, BloomSphereTest, testing::ValuesIn(FloatFaces), CaseName);

// Ten-bit faces hold a highlight's glow the same everywhere, but not the filter's glow: a
// level's glow peaks at about the same number of steps of 1/1023 at any face size, and for this
// disc the two coarsest levels (a third of the light, nine tenths of the second moment) peak
// under two steps and mostly round away. At 128 texels what is left still changes by up to a
// fifth with where the disc is. 0.8 is about the brightest disc whose glow on itself stays
// under 1.
std::vector<FSphereCase> PositionCases()
{
	std::vector<FSphereCase> Cases = FloatFaces;
	Cases.push_back({512, {"RGB10A2", PF_A2B10G10R10}, 0.8f, 0.05f});
	return Cases;
}
INSTANTIATE_TEST_SUITE_P(Faces, BloomSpherePositionTest, testing::ValuesIn(PositionCases()), CaseName);
}
