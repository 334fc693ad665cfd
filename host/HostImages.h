#pragma once

// Images as the host reads and writes them: 8-bit sRGB (PNG) or linear float (Radiance HDR).

#include "CoreMinimal.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// The largest side of a face or an output the host makes a texture for.
inline constexpr int32 HostMaxImageSide = 8192;

enum class EHostPixels
{
	// RGBA bytes, sRGB-encoded colour, linear alpha.
	Srgb8,
	// RGBA floats, linear colour.
	LinearFloat,
};

struct FHostImage
{
	int32 Width = 0;
	int32 Height = 0;
	EHostPixels Kind = EHostPixels::LinearFloat;
	std::vector<uint8> Bytes;
	std::vector<float> Floats;

	static FHostImage MakeLinear(int32 Width, int32 Height);
	// Linear RGBA of pixel (X, Y), rows top to bottom, whatever the kind.
	FLinearColor GetLinear(int32 X, int32 Y) const;
	void SetLinear(int32 X, int32 Y, const FLinearColor& Color);
	// The same image as 8-bit sRGB, as it would be stored in a PNG.
	FHostImage ToSrgb8() const;
};

float SrgbToLinear(float Encoded);
float LinearToSrgb(float Linear);

// Face file names without extension, in face order.
extern const std::array<const char*, 6> GCubeFaceNames;

// ".png" or ".hdr" (any case); other extensions fail naming the file.
FHostImage LoadHostImage(const std::filesystem::path& Path);
// PNG is written as 8-bit sRGB, HDR as linear RGB. The file appears only once it is complete.
void SaveHostImage(const std::filesystem::path& Path, const FHostImage& Image);
// Fails unless the extension is one SaveHostImage writes.
void CheckImageExtension(const std::filesystem::path& Path);

// Makes Directory (and its parents) unless it exists; fails if it is not a folder.
void PrepareOutputDirectory(const std::filesystem::path& Directory);
// Saves faces in face order as Directory/<face name><Extension>.
void SaveCubeFaces(const std::filesystem::path& Directory, const std::array<FHostImage, 6>& Faces, const std::string& Extension);

// right, left, up, down, front and back from Directory, each as .png or .hdr; all square and of one size.
std::array<FHostImage, 6> LoadCubeFaces(const std::filesystem::path& Directory);
