#pragma once

// Images as the host reads and writes them: 8-bit sRGB (PNG) or linear float (Radiance HDR).

#include "HostFiles.h"
#include "HostPixels.h"

#include "CoreMinimal.h"

#include <array>
#include <filesystem>
#include <memory>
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

// An image file opened and its header read (see FHostImageReader), its pixels not yet decoded.
class FHostImageFile
{
public:
	// ".png" or ".hdr" (any case); other extensions fail naming the file.
	explicit FHostImageFile(const std::filesystem::path& Path);
	int32 GetWidth() const { return Reader->GetWidth(); }
	int32 GetHeight() const { return Reader->GetHeight(); }
	// Call once.
	FHostImage Decode();

private:
	std::unique_ptr<FHostInputFile> File;
	std::unique_ptr<FHostImageReader> Reader;
};

// The size is checked from the header before the pixels are decoded.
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
// The six faces of a cube with their headers read and checked, square and of one size, before any
// of their pixels is decoded.
class FCubeFaceFiles
{
public:
	explicit FCubeFaceFiles(const std::array<std::filesystem::path, 6>& Files);
	// N of the N x N faces.
	int32 GetSize() const { return Faces[0]->GetWidth(); }
	// Decodes the six at once; call once.
	std::array<FHostImage, 6> Decode();

private:
	std::array<std::filesystem::path, 6> Paths;
	std::array<std::unique_ptr<FHostImageFile>, 6> Faces;
};

std::array<FHostImage, 6> LoadCubeFaces(const std::array<std::filesystem::path, 6>& Files);
std::array<FHostImage, 6> LoadCubeFaces(const std::filesystem::path& Directory);
