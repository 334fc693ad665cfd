// CPU reference of the 360-degree outputs, in double precision, for pixel tests of the shaders.
// Written from the projection conventions alone, standard library only.
//
// World axes: X forward, Y right, Z up. Face k is a square 90-degree camera at the origin with
// image right R, image up U and pixel rows running downwards (see FaceBasis). Images are RGBA
// floats, row 0 at the top (v = 0), texel centres at (i + 0.5) / size.

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace VelmoraReference
{

struct Vec3
{
	double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return a * s; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(Vec3 a) { return a * (1.0 / Length(a)); }

struct RGBA
{
	double r = 0, g = 0, b = 0, a = 0;
};

enum Face : int
{
	Right = 0,
	Left = 1,
	Up = 2,
	Down = 3,
	Front = 4,
	Back = 5,
	FaceCount = 6,
};

struct Basis
{
	Vec3 F; // looks along
	Vec3 R; // image right
	Vec3 U; // image up
};

inline Basis FaceBasis(int face)
{
	static constexpr double T[FaceCount][3][3] = {
		{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},  // Right
		{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  // Left
		{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},  // Up
		{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},  // Down
		{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // Front
		{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, // Back
	};
	const auto& t = T[face];
	return {{t[0][0], t[0][1], t[0][2]}, {t[1][0], t[1][1], t[1][2]}, {t[2][0], t[2][1], t[2][2]}};
}

struct FaceUV
{
	int face = 0;
	double u = 0, v = 0;
};

// Face of the major axis. Ties go to X before Y before Z, and a zero component counts as
// positive, the same order the shader uses.
inline FaceUV DirectionToFace(Vec3 d)
{
	const double ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
	int face;
	if (ax >= ay && ax >= az)
		face = d.x >= 0 ? Front : Back;
	else if (ay >= az)
		face = d.y >= 0 ? Right : Left;
	else
		face = d.z >= 0 ? Up : Down;
	const Basis b = FaceBasis(face);
	const double f = Dot(d, b.F);
	const double x = Dot(d, b.R) / f;
	const double y = Dot(d, b.U) / f;
	return {face, 0.5 + 0.5 * x, 0.5 - 0.5 * y};
}

// Unit direction seen at face uv (u right, v down).
inline Vec3 FaceTexelDirection(int face, double u, double v)
{
	const Basis b = FaceBasis(face);
	return Normalize(b.F + (2.0 * u - 1.0) * b.R + (1.0 - 2.0 * v) * b.U);
}

// u: longitude, 0.5 along +X, growing towards +Y. v: latitude, +90 degrees at the top.
inline Vec3 EquirectDirection(double u, double v)
{
	const double lon = (u - 0.5) * 2.0 * std::numbers::pi;
	const double lat = (0.5 - v) * std::numbers::pi;
	return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// 3 by 2 cells, faces in order row by row, each cell the face image unchanged.
inline FaceUV CubeMapLayoutLookup(double u, double v)
{
	const double cx = u * 3.0, cy = v * 2.0;
	const int col = std::clamp(static_cast<int>(std::floor(cx)), 0, 2);
	const int row = std::clamp(static_cast<int>(std::floor(cy)), 0, 1);
	return {row * 3 + col, cx - col, cy - row};
}

// Rows of rot are the rotated X, Y, Z axes: d goes to d.x*row0 + d.y*row1 + d.z*row2.
inline Vec3 RotateRows(Vec3 d, const double rot[3][3])
{
	return {d.x * rot[0][0] + d.y * rot[1][0] + d.z * rot[2][0],
		d.x * rot[0][1] + d.y * rot[1][1] + d.z * rot[2][1],
		d.x * rot[0][2] + d.y * rot[1][2] + d.z * rot[2][2]};
}

inline constexpr double IdentityRotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Angular fisheye: angle from the axis = r * angleTurns * pi, so r = 1 is half the dome angle.
// Unrotated the axis is +X, image right +Y, image up +Z. Empty outside the inscribed circle.
inline std::optional<Vec3> DomeMasterDirection(double u, double v, double angleTurns, const double rot[3][3])
{
	const double px = 2.0 * u - 1.0, py = 1.0 - 2.0 * v;
	const double r = std::hypot(px, py);
	if (r > 1.0)
		return std::nullopt;
	const double theta = r * angleTurns * std::numbers::pi;
	const double sx = r > 0 ? px / r : 0.0, sy = r > 0 ? py / r : 0.0;
	const Vec3 local{std::cos(theta), std::sin(theta) * sx, std::sin(theta) * sy};
	return RotateRows(local, rot);
}

// Pinhole projector at origin (mirror radii) aimed at a unit spherical mirror at the world origin.
// The ray for pixel p = (2u-1, 1-2v) is normalize(forward*focalTerm + right*p.x*aspect + up*p.y);
// it reflects at the nearest hit in front of the projector, and the reflected direction, rotated
// by rot, is the dome direction. Empty when the ray misses the mirror. Where that sum is shorter
// than 1e-6 (focal term 0 at the image centre) the ray is the projector's forward ray.
inline std::optional<Vec3> MirrorDomeDirection(double u, double v, double focalTerm, double aspect, Vec3 origin,
	Vec3 forward, Vec3 right, Vec3 up, const double rot[3][3])
{
	const double px = 2.0 * u - 1.0, py = 1.0 - 2.0 * v;
	const Vec3 ray = forward * focalTerm + right * (px * aspect) + up * py;
	const Vec3 dir = Length(ray) > 1e-6 ? Normalize(ray) : forward;
	const double b = Dot(origin, dir);
	const double c = Dot(origin, origin) - 1.0;
	const double disc = b * b - c;
	if (disc < 0)
		return std::nullopt;
	const double root = std::sqrt(disc);
	const double nearT = -b - root;
	const double t = nearT > 0 ? nearT : -b + root;
	if (t <= 0)
		return std::nullopt;
	const Vec3 n = Normalize(origin + dir * t);
	const Vec3 reflected = dir - n * (2.0 * Dot(dir, n));
	return RotateRows(reflected, rot);
}

// Test scene: every channel follows one axis strongly, plus a ripple fine enough that a
// half-texel shift shows at the face sizes the tests use. Alpha stays in [0.1, 0.4], so its
// inverse [0.6, 0.9] never overlaps it.
inline RGBA SceneColor(Vec3 dir)
{
	const Vec3 d = Normalize(dir);
	const double ripple = std::sin(11.0 * d.x + 9.0 * d.y + 7.0 * d.z);
	const double ripple2 = std::sin(10.0 * d.y - 9.0 * d.z + 8.0 * d.x);
	return {
		0.1 + 0.4 * (1.0 + d.x) + 0.1 * ripple,
		0.1 + 0.4 * (1.0 + d.y) - 0.1 * ripple2,
		0.1 + 0.4 * (1.0 + d.z) + 0.1 * ripple2,
		0.125 + 0.125 * (1.0 + d.z) + 0.025 * ripple,
	};
}

using Image = std::vector<float>; // RGBA per texel, rows top to bottom

// Each texel is the scene at its texel-centre direction.
inline Image MakeFace(int face, int size)
{
	Image image(static_cast<size_t>(size) * size * 4);
	for (int y = 0; y < size; ++y)
	{
		for (int x = 0; x < size; ++x)
		{
			const RGBA c = SceneColor(FaceTexelDirection(face, (x + 0.5) / size, (y + 0.5) / size));
			float* t = &image[(static_cast<size_t>(y) * size + x) * 4];
			t[0] = static_cast<float>(c.r);
			t[1] = static_cast<float>(c.g);
			t[2] = static_cast<float>(c.b);
			t[3] = static_cast<float>(c.a);
		}
	}
	return image;
}

struct CubeFaces
{
	int size = 0;
	std::array<Image, FaceCount> faces;
};

inline CubeFaces MakeFaces(int size)
{
	CubeFaces cube{size, {}};
	for (int k = 0; k < FaceCount; ++k)
		cube.faces[k] = MakeFace(k, size);
	return cube;
}

// GPU-style bilinear filter: texel centres at (i + 0.5) / size, clamp to edge.
inline RGBA SampleBilinearClamp(const Image& image, int size, double u, double v)
{
	const double fx = u * size - 0.5, fy = v * size - 0.5;
	const double x0f = std::floor(fx), y0f = std::floor(fy);
	const double wx = fx - x0f, wy = fy - y0f;
	const auto clampIndex = [size](double i) { return std::clamp(static_cast<int>(i), 0, size - 1); };
	const int x0 = clampIndex(x0f), x1 = clampIndex(x0f + 1), y0 = clampIndex(y0f), y1 = clampIndex(y0f + 1);
	const auto texel = [&](int x, int y) { return &image[(static_cast<size_t>(y) * size + x) * 4]; };
	double out[4];
	for (int c = 0; c < 4; ++c)
	{
		const double top = texel(x0, y0)[c] * (1 - wx) + texel(x1, y0)[c] * wx;
		const double bottom = texel(x0, y1)[c] * (1 - wx) + texel(x1, y1)[c] * wx;
		out[c] = top * (1 - wy) + bottom * wy;
	}
	return {out[0], out[1], out[2], out[3]};
}

// Expected output pixels. Pixel (x, y) of a W x H target is evaluated at its centre.
// Any non-zero invertAlpha inverts, as the shader does. Outside the dome circle or off the
// mirror the pixel is opaque black, with no alpha inversion.

inline constexpr RGBA OutsideColor{0, 0, 0, 1};

inline RGBA SampleCube(const CubeFaces& cube, FaceUV at, int invertAlpha)
{
	RGBA c = SampleBilinearClamp(cube.faces[at.face], cube.size, at.u, at.v);
	if (invertAlpha != 0)
		c.a = 1.0 - c.a;
	return c;
}

inline double PixelCentre(int i, int extent) { return (i + 0.5) / extent; }

inline RGBA EquirectReferencePixel(const CubeFaces& cube, int x, int y, int w, int h, int invertAlpha)
{
	return SampleCube(cube, DirectionToFace(EquirectDirection(PixelCentre(x, w), PixelCentre(y, h))), invertAlpha);
}

inline RGBA CubeMapReferencePixel(const CubeFaces& cube, int x, int y, int w, int h, int invertAlpha)
{
	return SampleCube(cube, CubeMapLayoutLookup(PixelCentre(x, w), PixelCentre(y, h)), invertAlpha);
}

inline RGBA DomeMasterReferencePixel(
	const CubeFaces& cube, int x, int y, int w, int h, double angleTurns, const double rot[3][3], int invertAlpha)
{
	const auto d = DomeMasterDirection(PixelCentre(x, w), PixelCentre(y, h), angleTurns, rot);
	return d ? SampleCube(cube, DirectionToFace(*d), invertAlpha) : OutsideColor;
}

struct MirrorDomeParams
{
	double focalTerm = 1.0;
	double aspect = 1.0;
	Vec3 origin;
	Vec3 forward;
	Vec3 right;
	Vec3 up;
};

inline RGBA MirrorDomeReferencePixel(const CubeFaces& cube, int x, int y, int w, int h, const MirrorDomeParams& p,
	const double rot[3][3], int invertAlpha)
{
	const auto d = MirrorDomeDirection(
		PixelCentre(x, w), PixelCentre(y, h), p.focalTerm, p.aspect, p.origin, p.forward, p.right, p.up, rot);
	return d ? SampleCube(cube, DirectionToFace(*d), invertAlpha) : OutsideColor;
}

} // namespace VelmoraReference
