// Checks of the CPU projection reference itself, so the GPU pixel tests compare against something
// known to follow the projection conventions.

#include "ProjectionReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

using namespace VelmoraReference;

namespace
{

std::string ToString(Vec3 v)
{
	std::ostringstream out;
	out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
	return out.str();
}

::testing::AssertionResult SameDirection(Vec3 actual, Vec3 expected, double tolerance = 1e-9)
{
	// Only expected is normalised, so cases can give simple vectors such as (1, 1, 0). An actual
	// vector that points the right way but is not of unit length fails.
	const Vec3 e = Normalize(expected);
	if (Length(actual - e) <= tolerance)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "direction " << ToString(actual) << ", expected " << ToString(e);
}

// The largest difference over all four channels, alpha included, so one wrong channel cannot be
// averaged away by three right ones.
double MaxChannelDifference(RGBA a, RGBA b)
{
	return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// Vectors are multiplied as rows, so each matrix row is where that axis ends up. Pitch90 sends +X
// to +Z and +Z to -X; Yaw90 sends +X to +Y and +Y to -X. Transposing them would turn the other
// way.
constexpr double Pitch90[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
constexpr double Yaw90[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};

} // namespace

TEST(FaceBasisTest, EveryFaceIsARightHandedOrthonormalCameraLookingAtItsOwnCentre)
{
	for (int k = 0; k < FaceCount; ++k)
	{
		const Basis b = FaceBasis(k);
		EXPECT_NEAR(Length(b.F), 1.0, 1e-12) << "face " << k;
		EXPECT_NEAR(Dot(b.F, b.R), 0.0, 1e-12) << "face " << k;
		EXPECT_NEAR(Dot(b.F, b.U), 0.0, 1e-12) << "face " << k;
		EXPECT_NEAR(Dot(b.R, b.U), 0.0, 1e-12) << "face " << k;
		// SameDirection also checks length, so this fails unless the lengths of R and U multiply
		// to 1. The order matters: U x R would give -F.
		EXPECT_TRUE(SameDirection(Cross(b.R, b.U), b.F)) << "face " << k << ": image right x image up";
		const FaceUV centre = DirectionToFace(b.F);
		EXPECT_EQ(centre.face, k);
		EXPECT_NEAR(centre.u, 0.5, 1e-12) << "face " << k;
		EXPECT_NEAR(centre.v, 0.5, 1e-12) << "face " << k;
	}
}

TEST(FaceBasisTest, FaceEdgesLookWhereTheCameraTableSays)
{
	struct Case
	{
		int face;
		double u, v;
		Vec3 expected;
	};
	// u runs left to right and v top to bottom. A face spans 90 degrees, so the middle of an edge
	// lies halfway between two axes: Front at u = 1 is forward plus right, (1, 0, 0) + (0, 1, 0) =
	// (1, 1, 0).
	const Case cases[] = {
		{Front, 1.0, 0.5, {1, 1, 0}},   // right edge of Front looks right
		{Front, 0.5, 0.0, {1, 0, 1}},   // top row of Front looks up
		{Right, 1.0, 0.5, {-1, 1, 0}},  // Right's image right is -X
		{Left, 1.0, 0.5, {1, -1, 0}},   // Left's image right is +X
		{Back, 1.0, 0.5, {-1, -1, 0}},  // Back's image right is -Y
		{Up, 0.5, 0.0, {-1, 0, 1}},     // Up's top row is towards the back
		{Up, 1.0, 0.5, {0, 1, 1}},
		{Down, 0.5, 0.0, {1, 0, -1}},   // Down's top row is towards the front
		{Down, 0.0, 0.5, {0, -1, -1}},
	};
	for (const Case& c : cases)
		EXPECT_TRUE(SameDirection(FaceTexelDirection(c.face, c.u, c.v), c.expected))
			<< "face " << c.face << " uv (" << c.u << ", " << c.v << ")";
}

TEST(DirectionToFaceTest, RoundTripsEveryFaceTexelDirection)
{
	for (int k = 0; k < FaceCount; ++k)
	{
		// Gives 21 steps from 0.005 to 0.995, with the centre among them. Staying off 0 and 1
		// matters because an edge direction is a tie between two faces and might come back as the
		// neighbour.
		for (double u = 0.005; u < 1.0; u += 0.0495)
		{
			for (double v = 0.005; v < 1.0; v += 0.0495)
			{
				const FaceUV back = DirectionToFace(FaceTexelDirection(k, u, v));
				ASSERT_EQ(back.face, k) << "uv (" << u << ", " << v << ")";
				ASSERT_NEAR(back.u, u, 1e-12) << "face " << k << " v " << v;
				ASSERT_NEAR(back.v, v, 1e-12) << "face " << k << " u " << u;
			}
		}
	}
}

TEST(DirectionToFaceTest, TiesGoToXThenYThenZAndZeroCountsAsPositive)
{
	struct Case
	{
		Vec3 d;
		int face;
	};
	// The component with the largest absolute value picks the axis and its sign picks the side.
	// For (0, -1, -1), Y and Z tie, Y wins and its negative side is Left.
	const Case cases[] = {
		{{1, 1, 0}, Front}, {{-1, 1, 0}, Back}, {{1, 1, 1}, Front}, {{0, 1, 1}, Right},
		{{0, -1, -1}, Left}, {{1, 0, -1}, Front}, {{0, 0, 1}, Up}, {{0, 0, -1}, Down},
	};
	for (const Case& c : cases)
		EXPECT_EQ(DirectionToFace(c.d).face, c.face) << ToString(c.d);
}

TEST(EquirectTest, LongitudeAndLatitudeFollowTheAxes)
{
	struct Case
	{
		double u, v;
		Vec3 expected;
	};
	// Longitude is (u - 0.5) * 360 degrees from +X towards +Y, and latitude falls from 90 at v = 0
	// to -90 at v = 1. So (0.625, 0.25) is 45 degrees in both, giving (0.5, 0.5, 0.707), which is
	// (1, 1, sqrt 2) normalised. Both ends of u meet at -X, and at the poles u has no effect.
	const Case cases[] = {
		{0.5, 0.5, {1, 0, 0}}, {0.75, 0.5, {0, 1, 0}}, {0.25, 0.5, {0, -1, 0}}, {0.0, 0.5, {-1, 0, 0}},
		{1.0, 0.5, {-1, 0, 0}}, {0.3, 0.0, {0, 0, 1}}, {0.9, 1.0, {0, 0, -1}}, {0.625, 0.25, {1, 1, std::sqrt(2.0)}},
	};
	for (const Case& c : cases)
		EXPECT_TRUE(SameDirection(EquirectDirection(c.u, c.v), c.expected)) << "uv (" << c.u << ", " << c.v << ")";
}

TEST(CubeMapLayoutTest, CellsHoldTheFacesInOrderUnchanged)
{
	for (int k = 0; k < FaceCount; ++k)
	{
		// The layout is three columns by two rows. Face 4 sits in column 1, row 1, so its local
		// point (0.1, 0.8) is at (1.1 / 3, 1.8 / 2) = (0.367, 0.9) in the whole image.
		const int col = k % 3, row = k / 3;
		struct Local
		{
			double u, v;
		};
		for (const Local l : {Local{0.5, 0.5}, Local{0.1, 0.8}, Local{0.95, 0.02}})
		{
			const FaceUV at = CubeMapLayoutLookup((col + l.u) / 3.0, (row + l.v) / 2.0);
			EXPECT_EQ(at.face, k);
			EXPECT_NEAR(at.u, l.u, 1e-12) << "face " << k;
			EXPECT_NEAR(at.v, l.v, 1e-12) << "face " << k;
		}
	}
	// At exactly 1.0 the plain cell arithmetic gives column 3 and row 2, one past the grid, yet
	// the lookup must still return a face.
	EXPECT_EQ(CubeMapLayoutLookup(1.0, 1.0).face, Back);
}

TEST(DomeMasterTest, AxisEdgesAndRotationFollowTheFisheyeModel)
{
	struct Case
	{
		const char* what;
		double u, v, angle;
		const double (*rot)[3];
		Vec3 expected;
	};
	// The angle is the field of view as a fraction of a full turn. A pixel at radius r, with 1 at
	// the circle's edge, looks r * angle * 180 degrees... away from the axis: half radius at 0.5
	// is 45 degrees, hence (1, 1, 0). A negative angle swings to the opposite side. The rotation
	// is applied last, to the finished direction.
	const Case cases[] = {
		{"centre, unrotated", 0.5, 0.5, 0.5, IdentityRotation, {1, 0, 0}},
		{"right edge, 180, unrotated", 1.0, 0.5, 0.5, IdentityRotation, {0, 1, 0}},
		{"top edge, 180, unrotated", 0.5, 0.0, 0.5, IdentityRotation, {0, 0, 1}},
		{"half radius right, 180", 0.75, 0.5, 0.5, IdentityRotation, {1, 1, 0}},
		{"right edge, 360", 1.0, 0.5, 1.0, IdentityRotation, {-1, 0, 0}},
		{"right edge, negative 180", 1.0, 0.5, -0.5, IdentityRotation, {0, -1, 0}},
		{"centre, pitch 90", 0.5, 0.5, 0.5, Pitch90, {0, 0, 1}},
		{"bottom edge, pitch 90, 180", 0.5, 1.0, 0.5, Pitch90, {1, 0, 0}},
		{"top edge, pitch 90, 180", 0.5, 0.0, 0.5, Pitch90, {-1, 0, 0}},
		{"right edge, pitch 90, 180", 1.0, 0.5, 0.5, Pitch90, {0, 1, 0}},
		{"centre, yaw 90", 0.5, 0.5, 0.5, Yaw90, {0, 1, 0}},
		{"right edge, yaw 90, 180", 1.0, 0.5, 0.5, Yaw90, {-1, 0, 0}},
	};
	for (const Case& c : cases)
	{
		const auto d = DomeMasterDirection(c.u, c.v, c.angle, c.rot);
		// Pixels outside the circle have no direction, so the optional must be checked before it
		// is dereferenced.
		ASSERT_TRUE(d.has_value()) << c.what;
		EXPECT_TRUE(SameDirection(*d, c.expected)) << c.what;
	}
	// The corner is at radius 1.41. The next point is 0.36 from the centre on both axes, which
	// gives 0.72 * 1.414 = 1.018, so it only just misses.
	EXPECT_FALSE(DomeMasterDirection(0.0, 0.0, 0.5, IdentityRotation).has_value()) << "corner is outside";
	EXPECT_FALSE(DomeMasterDirection(0.86, 0.14, 0.5, IdentityRotation).has_value()) << "just outside the circle";
}

TEST(MirrorDomeTest, ProjectorRaysReflectOffTheSphere)
{
	// The mirror is a unit sphere at the world origin and the projector stands three radii away on
	// -X, looking at it. In the last case below the line of sight still crosses the sphere, but
	// behind the projector, so a hit at a negative distance must not count.
	const Vec3 origin{-3, 0, 0}, forward{1, 0, 0}, right{0, 1, 0}, up{0, 0, 1};

	const auto centre = MirrorDomeDirection(0.5, 0.5, 2.0, 1.0, origin, forward, right, up, IdentityRotation);
	ASSERT_TRUE(centre.has_value());
	EXPECT_TRUE(SameDirection(*centre, {-1, 0, 0})) << "centre ray comes straight back";

	// Slightly right of and above the centre: hits the mirror on that side, so it is thrown
	// back and towards that side.
	const auto rightRay = MirrorDomeDirection(0.55, 0.5, 2.0, 1.0, origin, forward, right, up, IdentityRotation);
	ASSERT_TRUE(rightRay.has_value());
	EXPECT_GT(rightRay->y, 0.1) << ToString(*rightRay);
	EXPECT_LT(rightRay->x, 0.0) << ToString(*rightRay);
	EXPECT_NEAR(rightRay->z, 0.0, 1e-12);
	const auto upRay = MirrorDomeDirection(0.5, 0.45, 2.0, 1.0, origin, forward, right, up, IdentityRotation);
	ASSERT_TRUE(upRay.has_value());
	EXPECT_GT(upRay->z, 0.1) << ToString(*upRay);

	// Aspect scales only the horizontal pixel offset.
	const auto squeezed = MirrorDomeDirection(0.525, 0.5, 2.0, 2.0, origin, forward, right, up, IdentityRotation);
	ASSERT_TRUE(squeezed.has_value());
	// 0.525 lies 0.025 from the centre, and aspect 2 doubles that to the 0.05 that rightRay had
	// with aspect 1, so both rays must agree.
	EXPECT_TRUE(SameDirection(*squeezed, *rightRay));

	const auto rotated = MirrorDomeDirection(0.5, 0.5, 2.0, 1.0, origin, forward, right, up, Pitch90);
	ASSERT_TRUE(rotated.has_value());
	EXPECT_TRUE(SameDirection(*rotated, {0, 0, -1})) << "-X through the pitch-90 rows";

	// 45 degrees off the axis from 3 radii away passes beside the mirror (it subtends 19.5).
	EXPECT_FALSE(MirrorDomeDirection(1.0, 0.5, 1.0, 1.0, origin, forward, right, up, IdentityRotation).has_value());
	// Looking away from the mirror.
	EXPECT_FALSE(MirrorDomeDirection(0.5, 0.5, 1.0, 1.0, origin, -forward, right, up, IdentityRotation).has_value());
}

TEST(BilinearTest, MatchesGpuFilteringWithTexelCentresAndClampToEdge)
{
	// 2x2 image, one channel varying per texel, the rest zero.
	const Image image = {
		0, 0, 0, 0, /**/ 1, 0, 0, 0,
		0, 2, 0, 0, /**/ 0, 0, 4, 0,
	};
	struct Case
	{
		double u, v;
		RGBA expected;
	};
	// A coordinate maps to u * size - 0.5 in texels, so texel centres of this image are at 0.25
	// and 0.75. For u = 0.625 that is 0.75, which takes three quarters of the right texel: 0.75 *
	// 1 = 0.75. At (0.5, 0.5) all four texels weigh 0.25, giving (0.25, 0.5, 1, 0).
	const Case cases[] = {
		{0.25, 0.25, {0, 0, 0, 0}},
		{0.75, 0.25, {1, 0, 0, 0}},
		{0.75, 0.75, {0, 0, 4, 0}},
		{0.5, 0.25, {0.5, 0, 0, 0}},
		{0.5, 0.5, {0.25, 0.5, 1, 0}},
		{1.0, 0.0, {1, 0, 0, 0}},    // clamped to the top-right texel
		{-0.3, 0.75, {0, 2, 0, 0}},  // clamped to the bottom-left texel
		{0.625, 0.25, {0.75, 0, 0, 0}},
	};
	for (const Case& c : cases)
		EXPECT_LT(MaxChannelDifference(SampleBilinearClamp(image, 2, c.u, c.v), c.expected), 1e-12)
			<< "uv (" << c.u << ", " << c.v << ")";
}

TEST(SceneTest, ColoursStayInRangeAndRevealMirroringAndHalfTexelShifts)
{
	constexpr int Size = 64;
	const CubeFaces cube = MakeFaces(Size);
	// The two maxima start at 0 and the minimum at 1, the largest difference possible between
	// channels that lie in 0 to 1.
	double maxFilterError = 0, maxShiftChange = 0, minMirrorChange = 1;
	for (int k = 0; k < FaceCount; ++k)
	{
		for (int y = 0; y < Size; ++y)
		{
			for (int x = 0; x < Size; ++x)
			{
				// Off the texel centres on purpose: at a centre the filter returns one stored
				// texel, and its interpolation error would not be measured.
				const double u = (x + 0.3) / Size, v = (y + 0.8) / Size;
				const Vec3 d = FaceTexelDirection(k, u, v);
				const RGBA c = SceneColor(d);
				ASSERT_TRUE(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1) << ToString(d);
				// With alpha between 0.1 and 0.4 the inverted value lies between 0.6 and 0.9. The
				// ranges do not overlap, so a forgotten or doubled inversion shows at any pixel.
				ASSERT_TRUE(c.a >= 0.1 && c.a <= 0.4) << ToString(d) << " alpha " << c.a;

				// Border texels are left out because clamping repeats the edge texel there instead
				// of blending with the neighbouring face, which would inflate the filter error.
				if (x > 0 && y > 0 && x < Size - 1 && y < Size - 1)
				{
					const RGBA sampled = SampleBilinearClamp(cube.faces[k], Size, u, v);
					maxFilterError = std::max(maxFilterError, MaxChannelDifference(sampled, c));
					const RGBA shifted = SampleBilinearClamp(cube.faces[k], Size, u + 0.5 / Size, v);
					// The maximum is enough for a shift, which only has to show somewhere. The
					// mirror check below keeps the minimum, since there each tested direction has
					// to show the change.
					maxShiftChange = std::max(maxShiftChange, MaxChannelDifference(shifted, c));
				}
				// A face mirrored left to right sees the direction reflected across F-U.
				const Basis b = FaceBasis(k);
				const double across = Dot(d, b.R);
				// Close to the plane between the two halves a direction and its mirror image
				// almost coincide, so their colours cannot differ much and would spoil the
				// minimum.
				if (std::abs(across) > 0.2)
				{
					// Takes away the part along R twice, which flips its sign and leaves the rest
					// alone. On Front, where R is +Y, (x, y, z) becomes (x, -y, z).
					const Vec3 mirrored = d - b.R * (2 * across);
					minMirrorChange = std::min(minMirrorChange, MaxChannelDifference(SceneColor(mirrored), c));
				}
			}
		}
	}
	// 0.003 is below one 8-bit step (1 / 255 = 0.0039), while the two limits below are five and
	// six steps. That gap lets a pixel comparison with a tolerance of one step tell filtering
	// error from a shifted or mirrored face.
	EXPECT_LT(maxFilterError, 3e-3) << "bilinear faces should reproduce the scene closely";
	EXPECT_GT(maxShiftChange, 5.0 / 255) << "a half-texel shift must show";
	EXPECT_GT(minMirrorChange, 6.0 / 255) << "a mirrored face must show";
}

TEST(ReferencePixelTest, OutputsSampleTheSceneAndHandleAlphaAndOutside)
{
	constexpr int Size = 64;
	const CubeFaces cube = MakeFaces(Size);
	constexpr double FilterTolerance = 3e-3;

	// Equirect pixel centre (x, y) of 256 x 128 looks at its equirect direction.
	for (const auto& [x, y] : {std::pair{128, 64}, std::pair{10, 5}, std::pair{200, 100}, std::pair{70, 60}})
	{
		// Adding 0.5 takes the pixel's centre. Leaving it out would look half a pixel up and to
		// the left.
		const RGBA scene = SceneColor(EquirectDirection((x + 0.5) / 256, (y + 0.5) / 128));
		const RGBA kept = EquirectReferencePixel(cube, x, y, 256, 128, 0);
		const RGBA inverted = EquirectReferencePixel(cube, x, y, 256, 128, 1);
		EXPECT_LT(MaxChannelDifference(kept, scene), FilterTolerance) << "pixel " << x << ", " << y;
		EXPECT_NEAR(inverted.a, 1.0 - kept.a, 1e-12);
		// Exact equality holds because inversion may touch only alpha.
		EXPECT_EQ(inverted.r, kept.r);
	}

	// Cube-map cell pixels are their face's pixels, dome pixels look along their dome direction.
	for (int k = 0; k < FaceCount; ++k)
	{
		// A 192 x 128 image gives 64 x 64 cells, the same size as the faces, so pixels and texels
		// line up one to one. Face 4 is tested at x = 64 + 20 = 84, y = 64 + 50 = 114, which is
		// texel (20, 50) of that face.
		const int x = (k % 3) * 64 + 20, y = (k / 3) * 64 + 50;
		const RGBA c = CubeMapReferencePixel(cube, x, y, 192, 128, 0);
		const RGBA scene = SceneColor(FaceTexelDirection(k, 20.5 / 64, 50.5 / 64));
		EXPECT_LT(MaxChannelDifference(c, scene), FilterTolerance) << "face " << k;
	}

	const RGBA domePixel = DomeMasterReferencePixel(cube, 40, 90, 128, 128, 0.5, Pitch90, 0);
	const auto domeDir = DomeMasterDirection(40.5 / 128, 90.5 / 128, 0.5, Pitch90);
	ASSERT_TRUE(domeDir.has_value());
	EXPECT_LT(MaxChannelDifference(domePixel, SceneColor(*domeDir)), FilterTolerance);
	// Alpha inversion is switched on here so that the outside colour is shown to bypass it.
	const RGBA domeCorner = DomeMasterReferencePixel(cube, 0, 0, 128, 128, 0.5, Pitch90, 1);
	EXPECT_EQ(MaxChannelDifference(domeCorner, OutsideColor), 0.0) << "outside is opaque black, not inverted";

	// The values are focal term, aspect, origin, forward, right and up, in that order; the call to
	// MirrorDomeDirection below reads the same struct so both sides use one projector.
	const MirrorDomeParams projector{2.0, 1.0, {-3, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	const RGBA mirrorPixel = MirrorDomeReferencePixel(cube, 70, 60, 128, 128, projector, IdentityRotation, 0);
	const auto mirrorDir = MirrorDomeDirection(70.5 / 128, 60.5 / 128, projector.focalTerm, projector.aspect,
		projector.origin, projector.forward, projector.right, projector.up, IdentityRotation);
	ASSERT_TRUE(mirrorDir.has_value());
	EXPECT_LT(MaxChannelDifference(mirrorPixel, SceneColor(*mirrorDir)), FilterTolerance);
	// A focal term of 1 widens the view. Pixel 0 of 128 has its centre at 0.5 / 128, almost the
	// left edge, so its ray leaves at nearly 45 degrees and passes the mirror.
	const MirrorDomeParams wide{1.0, 1.0, {-3, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	const RGBA missed = MirrorDomeReferencePixel(cube, 0, 64, 128, 128, wide, IdentityRotation, 1);
	EXPECT_EQ(MaxChannelDifference(missed, OutsideColor), 0.0);
}
