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
constexpr float DiscValue = 20.0f;
constexpr double DiscRadius = 3.0 * Degree;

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
FGlow ReferenceGlow(const FBloomSettings& S, int32 FaceSize)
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

class BloomSphereTest : public FBloomTest, public testing::WithParamInterface<int32>
{
protected:
	FGlow BloomDisc(Ref::Vec3 InCentre, const FBloomSettings& InSettings)
	{
		const Ref::Vec3 Centre = Ref::Normalize(InCentre);
		const int32 Size = GetParam();
		auto InDisc = [&](int32 k, int32 x, int32 y)
		{
			const Ref::Vec3 D = Ref::FaceTexelDirection(k, (x + 0.5) / Size, (y + 0.5) / Size);
			return std::acos(std::clamp(Ref::Dot(D, Centre), -1.0, 1.0)) < DiscRadius;
		};
		MakeFaces(Size, [&](int32 k, int32 x, int32 y)
		{
			const float V = InDisc(k, x, y) ? DiscValue : Background;
			return FLinearColor(V, V, V, 1.0f);
		});
		FQuorvanePostProcess Bloom;
		FBloomSettings Settings = InSettings;
		RunBloom(Bloom, Settings);
		const auto After = ReadFaces();

		double Disc = 0, Added = 0, Moment = 0;
		for (int32 k = 0; k < 6; ++k)
		{
			for (int32 y = 0; y < Size; ++y)
			{
				for (int32 x = 0; x < Size; ++x)
				{
					const double Omega = TexelSolidAngle(x, y, Size);
					const bool bDisc = InDisc(k, x, y);
					const double A = double(After[size_t(k)][y * Size + x].G) - (bDisc ? DiscValue : Background);
					const Ref::Vec3 D = Ref::FaceTexelDirection(k, (x + 0.5) / Size, (y + 0.5) / Size);
					const double Angle = std::acos(std::clamp(Ref::Dot(D, Centre), -1.0, 1.0));
					Disc += bDisc ? Omega * DiscValue : 0.0;
					Added += Omega * A;
					Moment += Omega * A * Angle * Angle;
				}
			}
		}
		return {Added / Disc, std::sqrt(Moment / Added) / Degree};
	}
};

// The settings `velmora bloom` runs with.
FBloomSettings HostSettings()
{
	FBloomSettings Settings;
	Settings.Threshold = 0.8f;
	return Settings;
}

TEST_P(BloomSphereTest, EquatorGlowIsTheFiltersGlow)
{
	const FBloomSettings Settings = HostSettings();
	const FGlow Expected = ReferenceGlow(Settings, GetParam());
	const FGlow Equator = BloomDisc(LatLon(0, 0), Settings);
	EXPECT_NEAR(Equator.Light / Expected.Light, 1.0, 0.1) << "light " << Equator.Light << ", the filter adds " << Expected.Light;
	EXPECT_NEAR(Equator.RmsRadius / Expected.RmsRadius, 1.0, 0.1) << "RMS radius " << Equator.RmsRadius << " degrees, the filter's " << Expected.RmsRadius;
}

TEST_P(BloomSphereTest, GlowIsTheSameAnywhereOnTheSphere)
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
	const FBloomSettings Settings = HostSettings();
	const FGlow Equator = BloomDisc(LatLon(0, 0), Settings);
	for (const auto& P : Positions)
	{
		const FGlow G = BloomDisc(P.Centre, Settings);
		const double Light = G.Light / Equator.Light, Radius = G.RmsRadius / Equator.RmsRadius;
		// Within 15% either way: the filter stays within 11% at these sizes, so this catches drift
		// long before a highlight's glow changes visibly with where it is.
		EXPECT_TRUE(Light > 1 / 1.15 && Light < 1.15 && Radius > 1 / 1.15 && Radius < 1.15)
			<< P.Name << ": light " << G.Light << " and RMS radius " << G.RmsRadius << " degrees, at the equator " << Equator.Light << " and " << Equator.RmsRadius;
	}
}

// 100: levels of odd sizes (50 x 25 down to 7 x 4).
INSTANTIATE_TEST_SUITE_P(FaceSizes, BloomSphereTest, testing::Values(128, 512, 100), [](const auto& Info) { return std::to_string(Info.param); });
}
