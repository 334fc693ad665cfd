#include "HostScenes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double Degrees = 180.0 / UE_DOUBLE_PI;

// Forward, image right and image up of each face camera, in face order.
constexpr double FaceAxes[6][3][3] = {
	{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
	{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
	{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
	{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
	{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
	{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

FLinearColor Mix(const FLinearColor& A, const FLinearColor& B, double T)
{
	const float W = float(std::clamp(T, 0.0, 1.0));
	return FLinearColor(A.R + (B.R - A.R) * W, A.G + (B.G - A.G) * W, A.B + (B.B - A.B) * W, 1.0f);
}

FLinearColor Hsv(double Hue, double Saturation, double Value)
{
	const double H = (Hue - std::floor(Hue)) * 6.0;
	auto Channel = [&](double N)
	{
		const double K = std::fmod(N + H, 6.0);
		return float(Value - Value * Saturation * std::clamp(std::min(K, 4.0 - K), 0.0, 1.0));
	};
	return FLinearColor(Channel(5.0), Channel(3.0), Channel(1.0), 1.0f);
}

// 1 inside a band of half-width HalfWidth (degrees) around Distance 0, with a soft edge.
double Band(double Distance, double HalfWidth)
{
	return std::clamp((HalfWidth - std::abs(Distance)) / 0.25 + 0.5, 0.0, 1.0);
}

// Degrees to the nearest multiple of Step.
double ToGrid(double Angle, double Step)
{
	return Angle - Step * std::round(Angle / Step);
}

// Longitude hue and latitude brightness under a 15-degree grid; the equator and the meridian
// through +X are white. Each axis has a disc of its own colour (+X red, -X cyan, +Y green,
// -Y magenta, +Z blue, -Z yellow) with a white dot on the side towards +Z (towards +X for the
// poles), so a mirrored, rotated or swapped face shows at once.
FLinearColor SampleGrid(const FVector& D)
{
	const double Longitude = std::atan2(D.Y, D.X) * Degrees;
	const double Latitude = std::asin(std::clamp(D.Z, -1.0, 1.0)) * Degrees;
	FLinearColor Color = Hsv((Longitude + 180.0) / 360.0, 0.6, 0.25 + 0.6 * (Latitude + 90.0) / 180.0);

	const double MeridianScale = std::cos(Latitude / Degrees);
	const double Minor = std::max(Band(ToGrid(Latitude, 15.0), 0.4), Band(ToGrid(Longitude, 15.0) * MeridianScale, 0.4));
	Color = Mix(Color, FLinearColor(0.02f, 0.02f, 0.02f), Minor);
	const double Major = std::max(Band(Latitude, 0.7), Band(std::abs(Latitude) < 89.0 ? Longitude * MeridianScale : 90.0, 0.7));
	Color = Mix(Color, FLinearColor(1.0f, 1.0f, 1.0f), Major);

	struct FMarker
	{
		FVector Axis;
		FVector Towards;
		FLinearColor Color;
	};
	static const FMarker Markers[6] = {
		{FVector(1, 0, 0), FVector(0, 0, 1), FLinearColor(1.0f, 0.0f, 0.0f)},
		{FVector(-1, 0, 0), FVector(0, 0, 1), FLinearColor(0.0f, 1.0f, 1.0f)},
		{FVector(0, 1, 0), FVector(0, 0, 1), FLinearColor(0.0f, 1.0f, 0.0f)},
		{FVector(0, -1, 0), FVector(0, 0, 1), FLinearColor(1.0f, 0.0f, 1.0f)},
		{FVector(0, 0, 1), FVector(1, 0, 0), FLinearColor(0.0f, 0.0f, 1.0f)},
		{FVector(0, 0, -1), FVector(1, 0, 0), FLinearColor(1.0f, 1.0f, 0.0f)},
	};
	for (const FMarker& Marker : Markers)
	{
		const double FromAxis = std::acos(std::clamp(D | Marker.Axis, -1.0, 1.0)) * Degrees;
		if (FromAxis < 13.0)
		{
			Color = Mix(Color, FLinearColor(0.0f, 0.0f, 0.0f), Band(FromAxis, 12.0));
			Color = Mix(Color, Marker.Color, Band(FromAxis, 10.0));
			const FVector Spot = (Marker.Axis + Marker.Towards * 0.12).GetSafeNormal();
			const double FromSpot = std::acos(std::clamp(D | Spot, -1.0, 1.0)) * Degrees;
			Color = Mix(Color, FLinearColor(1.0f, 1.0f, 1.0f), Band(FromSpot, 2.0));
		}
	}

	// Light sources far brighter than white, for the bloom to spread: a warm sun low in the
	// front-left sky and a cool lamp near the zenith, between the axis discs.
	struct FLight
	{
		double Longitude, Latitude, Radius;
		FLinearColor Color;
	};
	static const FLight Lights[] = {
		{-40.0, 15.0, 3.0, FLinearColor(80.0f, 60.0f, 35.0f)},
		{150.0, 70.0, 2.0, FLinearColor(25.0f, 35.0f, 50.0f)},
	};
	for (const FLight& Light : Lights)
	{
		const double Lat = Light.Latitude / Degrees, Lon = Light.Longitude / Degrees;
		const FVector Centre(std::cos(Lat) * std::cos(Lon), std::cos(Lat) * std::sin(Lon), std::sin(Lat));
		Color = Mix(Color, Light.Color, Band(std::acos(std::clamp(D | Centre, -1.0, 1.0)) * Degrees, Light.Radius));
	}
	return Color;
}
}

const FHostScene GHostScenes[] = {
	{"grid", "a latitude/longitude grid with a coloured disc on each axis", &SampleGrid},
	{nullptr, nullptr, nullptr},
};

const FHostScene* FindHostScene(const std::string& Name)
{
	for (const FHostScene* Scene = GHostScenes; Scene->Name; ++Scene)
	{
		if (Name == Scene->Name)
		{
			return Scene;
		}
	}
	return nullptr;
}

std::string ListHostSceneNames()
{
	std::string Names;
	for (const FHostScene* Scene = GHostScenes; Scene->Name; ++Scene)
	{
		Names += (Names.empty() ? "" : ", ") + std::string(Scene->Name);
	}
	return Names;
}

FVector GetFaceTexelDirection(int32 Face, int32 X, int32 Y, int32 Size)
{
	const double S = 2.0 * (X + 0.5) / Size - 1.0;
	const double T = 1.0 - 2.0 * (Y + 0.5) / Size;
	const auto& A = FaceAxes[Face];
	const FVector Forward(A[0][0], A[0][1], A[0][2]);
	const FVector Right(A[1][0], A[1][1], A[1][2]);
	const FVector Up(A[2][0], A[2][1], A[2][2]);
	return (Forward + Right * S + Up * T).GetSafeNormal();
}

std::array<FHostImage, 6> RenderSceneFaces(const FHostScene& Scene, int32 Size)
{
	std::array<FHostImage, 6> Faces;
	for (int32 Face = 0; Face < 6; ++Face)
	{
		Faces[Face] = FHostImage::MakeLinear(Size, Size);
		for (int32 Y = 0; Y < Size; ++Y)
		{
			for (int32 X = 0; X < Size; ++X)
			{
				Faces[Face].SetLinear(X, Y, Scene.Sample(GetFaceTexelDirection(Face, X, Y, Size)));
			}
		}
	}
	return Faces;
}
