#pragma once

// Images as the host reads and writes them: 8-bit sRGB (PNG) or linear float (Radiance HDR).

#include "HostFiles.h"
#include "HostPixels.h"

#include "CoreMinimal.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// The pixels and their kind are FHostPixels's; this adds the engine's colours.
struct FHostImage : FHostPixels
{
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

// ".png" or ".hdr" (any case); other extensions fail naming the file. The size is checked from the
// header before the pixels are decoded.
FHostImage LoadHostImage(const std::filesystem::path& Path);
// By Path's extension, pixels of the kind that file holds: Srgb8 for PNG, LinearFloat for HDR.
std::vector<uint8> EncodeHostPixels(const std::filesystem::path& Path, const FHostPixelView& Pixels);
// By Path's extension: PNG as 8-bit sRGB (an Srgb8 image's bytes as they are), HDR as linear RGB.
std::vector<uint8> EncodeHostImage(const std::filesystem::path& Path, const FHostImage& Image);
// Encodes Image into Path, which must have been added to Outputs.
void SaveHostImage(FHostOutputFiles& Outputs, const std::filesystem::path& Path, const FHostImage& Image);
// Fails unless the extension is one SaveHostImage writes.
void CheckImageExtension(const std::filesystem::path& Path);

// Directory/<face name><Extension> for each face, in face order.
std::array<std::filesystem::path, 6> GetCubeFacePaths(const std::filesystem::path& Directory, const std::string& Extension);
// Adds the six face files of Directory to Outputs, making the folder if need be.
void AddCubeFaceOutputs(FHostOutputFiles& Outputs, const std::filesystem::path& Directory, const std::string& Extension);
void SaveCubeFaces(FHostOutputFiles& Outputs, const std::filesystem::path& Directory, const std::array<FHostImage, 6>& Faces, const std::string& Extension);

// right, left, up, down, front and back in Directory, each as .png or .hdr (one of the two).
std::array<std::filesystem::path, 6> FindCubeFaceFiles(const std::filesystem::path& Directory);
// Decodes the six at once; all must be square and of one size.
std::array<FHostImage, 6> LoadCubeFaces(const std::array<std::filesystem::path, 6>& Files);
std::array<FHostImage, 6> LoadCubeFaces(const std::filesystem::path& Directory);
