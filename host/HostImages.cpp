/*
 * Loads, converts and saves images as PNG or Radiance HDR, the extension choosing the codec and
 * the pixel kind. Loading has two steps: FHostImageFile opens a file and reads its header, and
 * Decode later produces the pixels, which lets FCubeFaceFiles check all six sizes before the
 * costly part. Saving encodes into memory first and then passes the bytes to FHostOutputFiles.
 * Sets of six are decoded and encoded on parallel threads, but their results are collected in face
 * order, the order of GCubeFaceNames.
 */
#include "HostImages.h"

#include "HostCommand.h"
#include "HostPng.h"
#include "HostRadiance.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <stdexcept>

namespace fs = std::filesystem;

// The index is the face number in every array of six here: 0 is right and 5 is back. Reordering
// the names would pair files with the wrong faces.
const std::array<const char*, 6> GCubeFaceNames = {"right", "left", "up", "down", "front", "back"};

namespace
{
std::string LowerExtension(const fs::path& Path)
{
	std::string Extension = Path.extension().string();
	// The unsigned char matters: tolower is undefined for the negative values that a plain char
	// can have for bytes outside ASCII.
	std::transform(Extension.begin(), Extension.end(), Extension.begin(), [](unsigned char C) { return char(std::tolower(C)); });
	return Extension;
}

uint8 ToByte(float Value)
{
	// Rounds to the nearest step instead of cutting off: 0.5 becomes 127.5 and then 128. Clamping
	// first keeps colours above 1 at 255 instead of letting them wrap round.
	return uint8(std::lround(std::clamp(Value, 0.0f, 1.0f) * 255.0f));
}
}

float SrgbToLinear(float Encoded)
{
	// The curve is a straight line near black and a power above it. Byte 10 is 0.039 and takes the
	// line, giving about 0.003; byte 188 is 0.737 and takes the power, giving about 0.503.
	return Encoded <= 0.04045f ? Encoded / 12.92f : std::pow((Encoded + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float Linear)
{
	// Written as a negated comparison so that NaN, which fails every comparison, gives 0 just as
	// negative values do.
	if (!(Linear > 0.0f))
	{
		return 0.0f;
	}
	// Linear 0.5 gives about 0.735, stored as byte 188. Values above 1 stay above 1 here; ToByte
	// clamps them.
	return Linear <= 0.0031308f ? Linear * 12.92f : 1.055f * std::pow(Linear, 1.0f / 2.4f) - 0.055f;
}

FHostImage FHostImage::MakeLinear(int32 Width, int32 Height)
{
	FHostImage Image;
	Image.Width = Width;
	Image.Height = Height;
	Image.Kind = EHostPixels::LinearFloat;
	Image.Floats.assign(size_t(Width) * size_t(Height) * 4, 0.0f);
	return Image;
}

FLinearColor FHostImage::GetLinear(int32 X, int32 Y) const
{
	// Four values a pixel, row after row: in an image 4 wide, pixel (1, 2) starts at (2 * 4 + 1) *
	// 4 = 36. X and Y must lie inside the image.
	const size_t At = (size_t(Y) * size_t(Width) + size_t(X)) * 4;
	if (Kind == EHostPixels::Srgb8)
	{
		// Only the colour channels go through the sRGB curve; alpha is stored linearly and just
		// scaled.
		return FLinearColor(SrgbToLinear(Bytes[At] / 255.0f), SrgbToLinear(Bytes[At + 1] / 255.0f), SrgbToLinear(Bytes[At + 2] / 255.0f), Bytes[At + 3] / 255.0f);
	}
	return FLinearColor(Floats[At], Floats[At + 1], Floats[At + 2], Floats[At + 3]);
}

void FHostImage::SetLinear(int32 X, int32 Y, const FLinearColor& Color)
{
	const size_t At = (size_t(Y) * size_t(Width) + size_t(X)) * 4;
	if (Kind == EHostPixels::Srgb8)
	{
		Bytes[At] = ToByte(LinearToSrgb(Color.R));
		Bytes[At + 1] = ToByte(LinearToSrgb(Color.G));
		Bytes[At + 2] = ToByte(LinearToSrgb(Color.B));
		Bytes[At + 3] = ToByte(Color.A);
		return;
	}
	Floats[At] = Color.R;
	Floats[At + 1] = Color.G;
	Floats[At + 2] = Color.B;
	Floats[At + 3] = Color.A;
}

FHostImage FHostImage::ToSrgb8() const
{
	if (Kind == EHostPixels::Srgb8)
	{
		return *this;
	}
	FHostImage Out;
	Out.Width = Width;
	Out.Height = Height;
	Out.Kind = EHostPixels::Srgb8;
	Out.Bytes.resize(size_t(Width) * size_t(Height) * 4);
	for (int32 Y = 0; Y < Height; ++Y)
	{
		for (int32 X = 0; X < Width; ++X)
		{
			// Float colours outside 0..1 are lost here: a value of 3 is stored as 255 and a
			// negative one as 0.
			Out.SetLinear(X, Y, GetLinear(X, Y));
		}
	}
	return Out;
}

void CheckImageExtension(const fs::path& Path)
{
	const std::string Extension = LowerExtension(Path);
	if (Extension != ".png" && Extension != ".hdr")
	{
		// A bad output name is a mistake on the command line and exits with 2, while the
		// FHostImageFile constructor reports a bad input name as bad input, with 1.
		FailUsage("cannot write " + Path.string() + ": the name must end in .png or .hdr");
	}
}

FHostImageFile::FHostImageFile(const fs::path& Path)
{
	const std::string Extension = LowerExtension(Path);
	if (Extension != ".png" && Extension != ".hdr")
	{
		FailInput("cannot read " + Path.string() + ": not a .png or .hdr file");
	}
	// The file is kept beside the reader opened on it. It is declared before Reader in the class,
	// so it is destroyed after it.
	File = std::make_unique<FHostInputFile>(Path);
	Reader = Extension == ".png" ? OpenPng(*File) : OpenRadiance(*File);
}

FHostImage FHostImageFile::Decode()
{
	FHostImage Image;
	// The reader fills only the FHostPixels part; FHostImage adds functions but no fields, so
	// nothing is left unset.
	static_cast<FHostPixels&>(Image) = Reader->Decode();
	return Image;
}

FHostImage LoadHostImage(const fs::path& Path)
{
	return FHostImageFile(Path).Decode();
}

std::vector<uint8> EncodeHostPixels(const fs::path& Path, const FHostPixelView& Pixels)
{
	CheckImageExtension(Path);
	const bool bPng = LowerExtension(Path) == ".png";
	if (Pixels.Kind != (bPng ? EHostPixels::Srgb8 : EHostPixels::LinearFloat))
	{
		// A logic_error and not an FHostError, because the user cannot mend it: the caller must
		// pass the kind that GetFilePixels names for this path. EncodeHostImage is the one that
		// converts.
		throw std::logic_error("pixels of another kind than " + Path.string() + " holds");
	}
	return bPng ? EncodePng(Pixels) : EncodeRadiance(Pixels);
}

std::vector<uint8> EncodeHostImage(const fs::path& Path, const FHostImage& Image)
{
	CheckImageExtension(Path);
	if (LowerExtension(Path) == ".png")
	{
		return Image.Kind == EHostPixels::Srgb8 ? EncodePng(Image) : EncodePng(Image.ToSrgb8());
	}
	if (Image.Kind == EHostPixels::LinearFloat)
	{
		return EncodeRadiance(Image);
	}
	// An 8-bit image saved as HDR is decoded to linear pixel by pixel, as Radiance files hold
	// linear colour.
	FHostImage Linear = FHostImage::MakeLinear(Image.Width, Image.Height);
	for (int32 Y = 0; Y < Image.Height; ++Y)
	{
		for (int32 X = 0; X < Image.Width; ++X)
		{
			Linear.SetLinear(X, Y, Image.GetLinear(X, Y));
		}
	}
	return EncodeRadiance(Linear);
}

void SaveHostImage(FHostOutputFiles& Outputs, const fs::path& Path, const FHostImage& Image)
{
	Outputs.Write(Path, EncodeHostImage(Path, Image));
}

std::array<fs::path, 6> GetCubeFacePaths(const fs::path& Directory, const std::string& Extension)
{
	std::array<fs::path, 6> Paths;
	for (size_t i = 0; i < Paths.size(); ++i)
	{
		Paths[i] = Directory / (std::string(GCubeFaceNames[i]) + Extension);
	}
	return Paths;
}

void AddCubeFaceOutputs(FHostOutputFiles& Outputs, const fs::path& Directory, const std::string& Extension)
{
	// The folder comes first, since each path added below lies in it.
	Outputs.MakeFolder(Directory);
	for (const fs::path& Path : GetCubeFacePaths(Directory, Extension))
	{
		Outputs.Add(Path);
	}
}

void SaveCubeFaces(FHostOutputFiles& Outputs, const fs::path& Directory, const std::array<FHostImage, 6>& Faces, const std::string& Extension)
{
	const std::array<fs::path, 6> Paths = GetCubeFacePaths(Directory, Extension);
	std::array<std::future<std::vector<uint8>>, 6> Encodes;
	for (size_t i = 0; i < Faces.size(); ++i)
	{
		// The threads only read Paths and Faces and each returns its own bytes. Encodes is
		// declared after Paths, so its futures join before Paths goes, even when an exception
		// leaves early.
		Encodes[i] = std::async(std::launch::async, [&Paths, &Faces, i] { return EncodeHostImage(Paths[i], Faces[i]); });
	}
	for (size_t i = 0; i < Faces.size(); ++i)
	{
		// Writing stays on the calling thread, so Outputs is never used by two threads at once.
		// get rethrows an encoding error, and the first in face order wins.
		Outputs.Write(Paths[i], Encodes[i].get());
	}
}

std::array<fs::path, 6> FindCubeFaceFiles(const fs::path& Directory)
{
	if (!fs::is_directory(Directory))
	{
		FailInput("face folder " + Directory.string() + " does not exist");
	}
	const std::array<fs::path, 6> Pngs = GetCubeFacePaths(Directory, ".png");
	const std::array<fs::path, 6> Hdrs = GetCubeFacePaths(Directory, ".hdr");
	std::array<fs::path, 6> Files;
	for (size_t i = 0; i < Files.size(); ++i)
	{
		const bool bPng = fs::exists(Pngs[i]);
		const bool bHdr = fs::exists(Hdrs[i]);
		if (bPng && bHdr)
		{
			// Two files for one face are refused instead of preferring one, as either could be out
			// of date.
			FailInput("both " + Pngs[i].string() + " and " + Hdrs[i].string() + " exist: keep one");
		}
		if (!bPng && !bHdr)
		{
			FailInput("missing face " + Pngs[i].string() + " (or .hdr)");
		}
		// Chosen per face, so a folder may mix right.png with left.hdr.
		Files[i] = bPng ? Pngs[i] : Hdrs[i];
	}
	return Files;
}

FCubeFaceFiles::FCubeFaceFiles(const std::array<fs::path, 6>& Files) : Paths(Files)
{
	// Headers only, in face order, so that the first face at fault is the one named.
	for (size_t i = 0; i < Faces.size(); ++i)
	{
		Faces[i] = std::make_unique<FHostImageFile>(Paths[i]);
		const int32 Width = Faces[i]->GetWidth(), Height = Faces[i]->GetHeight();
		if (Width != Height)
		{
			FailInput("face " + Paths[i].string() + " is " + std::to_string(Width) + "x" + std::to_string(Height) + ": faces must be square");
		}
		// GetSize reads face 0, which the loop has already opened. With widths 512, 512, 256 the
		// third face, up, is named and compared with right.
		if (i > 0 && Width != GetSize())
		{
			FailInput("face " + Paths[i].string() + " is " + std::to_string(Width) + " pixels wide but " + Paths[0].string() + " is " + std::to_string(GetSize()));
		}
	}
}

std::array<FHostImage, 6> FCubeFaceFiles::Decode()
{
	std::array<std::future<FHostImage>, 6> Decodes;
	for (size_t i = 0; i < Faces.size(); ++i)
	{
		// Each thread touches only its own entry of Faces. If a get below throws, the remaining
		// futures still join before this object can go.
		Decodes[i] = std::async(std::launch::async, [this, i] { return Faces[i]->Decode(); });
	}
	std::array<FHostImage, 6> Images;
	// The first failure in face order is the one reported, however the decodes overlap.
	for (size_t i = 0; i < Images.size(); ++i)
	{
		Images[i] = Decodes[i].get();
	}
	return Images;
}

std::array<FHostImage, 6> LoadCubeFaces(const std::array<fs::path, 6>& Files)
{
	// The temporary holding the readers lives until Decode has returned all six images.
	return FCubeFaceFiles(Files).Decode();
}

std::array<FHostImage, 6> LoadCubeFaces(const fs::path& Directory)
{
	return LoadCubeFaces(FindCubeFaceFiles(Directory));
}
