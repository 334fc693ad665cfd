#include "HostImages.h"

#include "HostCommand.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include <unistd.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;

const std::array<const char*, 6> GCubeFaceNames = {"right", "left", "up", "down", "front", "back"};

namespace
{
std::string LowerExtension(const fs::path& Path)
{
	std::string Extension = Path.extension().string();
	std::transform(Extension.begin(), Extension.end(), Extension.begin(), [](unsigned char C) { return char(std::tolower(C)); });
	return Extension;
}

uint8 ToByte(float Value)
{
	return uint8(std::lround(std::clamp(Value, 0.0f, 1.0f) * 255.0f));
}

void AppendBytes(void* Context, void* Data, int Size)
{
	auto* Out = static_cast<std::vector<uint8>*>(Context);
	Out->insert(Out->end(), static_cast<uint8*>(Data), static_cast<uint8*>(Data) + Size);
}
}

float SrgbToLinear(float Encoded)
{
	return Encoded <= 0.04045f ? Encoded / 12.92f : std::pow((Encoded + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float Linear)
{
	if (!(Linear > 0.0f))
	{
		return 0.0f;
	}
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
	const size_t At = (size_t(Y) * size_t(Width) + size_t(X)) * 4;
	if (Kind == EHostPixels::Srgb8)
	{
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
		FailUsage("cannot write " + Path.string() + ": the name must end in .png or .hdr");
	}
}

FHostImage LoadHostImage(const fs::path& Path)
{
	const std::string Extension = LowerExtension(Path);
	if (Extension != ".png" && Extension != ".hdr")
	{
		FailInput("cannot read " + Path.string() + ": not a .png or .hdr file");
	}
	// Read the bytes ourselves so that the error names the file and the cause.
	std::ifstream File(Path, std::ios::binary);
	if (!File)
	{
		FailInput("cannot open " + Path.string() + ": " + std::strerror(errno));
	}
	const std::vector<uint8> Data((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
	if (File.bad())
	{
		FailInput("cannot read " + Path.string());
	}

	FHostImage Image;
	int Width = 0, Height = 0, Channels = 0;
	if (Extension == ".png")
	{
		stbi_uc* Pixels = stbi_load_from_memory(Data.data(), int(Data.size()), &Width, &Height, &Channels, 4);
		if (!Pixels)
		{
			FailInput("cannot decode " + Path.string() + " as PNG: " + stbi_failure_reason());
		}
		Image.Kind = EHostPixels::Srgb8;
		Image.Bytes.assign(Pixels, Pixels + size_t(Width) * size_t(Height) * 4);
		stbi_image_free(Pixels);
	}
	else
	{
		if (!stbi_is_hdr_from_memory(Data.data(), int(Data.size())))
		{
			FailInput("cannot decode " + Path.string() + ": not a Radiance HDR file");
		}
		float* Pixels = stbi_loadf_from_memory(Data.data(), int(Data.size()), &Width, &Height, &Channels, 4);
		if (!Pixels)
		{
			FailInput("cannot decode " + Path.string() + " as HDR: " + stbi_failure_reason());
		}
		Image.Kind = EHostPixels::LinearFloat;
		Image.Floats.assign(Pixels, Pixels + size_t(Width) * size_t(Height) * 4);
		stbi_image_free(Pixels);
	}
	Image.Width = Width;
	Image.Height = Height;
	return Image;
}

void SaveHostImage(const fs::path& Path, const FHostImage& Image)
{
	CheckImageExtension(Path);
	std::vector<uint8> Encoded;
	int bOk = 0;
	if (LowerExtension(Path) == ".png")
	{
		const FHostImage Srgb = Image.ToSrgb8();
		bOk = stbi_write_png_to_func(AppendBytes, &Encoded, Srgb.Width, Srgb.Height, 4, Srgb.Bytes.data(), Srgb.Width * 4);
	}
	else
	{
		std::vector<float> Rgb(size_t(Image.Width) * size_t(Image.Height) * 3);
		for (int32 Y = 0; Y < Image.Height; ++Y)
		{
			for (int32 X = 0; X < Image.Width; ++X)
			{
				const FLinearColor C = Image.GetLinear(X, Y);
				float* Out = &Rgb[(size_t(Y) * size_t(Image.Width) + size_t(X)) * 3];
				Out[0] = std::max(C.R, 0.0f);
				Out[1] = std::max(C.G, 0.0f);
				Out[2] = std::max(C.B, 0.0f);
			}
		}
		bOk = stbi_write_hdr_to_func(AppendBytes, &Encoded, Image.Width, Image.Height, 3, Rgb.data());
	}
	if (!bOk)
	{
		FailInput("cannot encode " + Path.string());
	}

	// A temporary name beside the target, renamed over it once it is all written.
	fs::path Temporary = Path;
	Temporary += ".tmp" + std::to_string(getpid());
	{
		std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
		if (!File)
		{
			FailInput("cannot write " + Path.string() + ": " + std::strerror(errno));
		}
		File.write(reinterpret_cast<const char*>(Encoded.data()), std::streamsize(Encoded.size()));
		File.close();
		if (!File)
		{
			std::error_code Ignored;
			fs::remove(Temporary, Ignored);
			FailInput("cannot write " + Path.string());
		}
	}
	std::error_code Error;
	fs::rename(Temporary, Path, Error);
	if (Error)
	{
		std::error_code Ignored;
		fs::remove(Temporary, Ignored);
		FailInput("cannot write " + Path.string() + ": " + Error.message());
	}
}

std::array<FHostImage, 6> LoadCubeFaces(const fs::path& Directory)
{
	if (!fs::is_directory(Directory))
	{
		FailInput("face folder " + Directory.string() + " does not exist");
	}
	std::array<FHostImage, 6> Faces;
	std::array<fs::path, 6> Files;
	for (size_t i = 0; i < 6; ++i)
	{
		const fs::path Png = Directory / (std::string(GCubeFaceNames[i]) + ".png");
		const fs::path Hdr = Directory / (std::string(GCubeFaceNames[i]) + ".hdr");
		const bool bPng = fs::exists(Png);
		const bool bHdr = fs::exists(Hdr);
		if (bPng && bHdr)
		{
			FailInput("both " + Png.string() + " and " + Hdr.string() + " exist: keep one");
		}
		if (!bPng && !bHdr)
		{
			FailInput("missing face " + Png.string() + " (or .hdr)");
		}
		Files[i] = bPng ? Png : Hdr;
		Faces[i] = LoadHostImage(Files[i]);
		if (Faces[i].Width != Faces[i].Height)
		{
			FailInput("face " + Files[i].string() + " is " + std::to_string(Faces[i].Width) + "x" + std::to_string(Faces[i].Height) + ": faces must be square");
		}
		if (Faces[i].Width > HostMaxImageSide)
		{
			FailInput("face " + Files[i].string() + " is larger than " + std::to_string(HostMaxImageSide) + " pixels on a side");
		}
		if (i > 0 && Faces[i].Width != Faces[0].Width)
		{
			FailInput("face " + Files[i].string() + " is " + std::to_string(Faces[i].Width) + " pixels wide but " + Files[0].string() + " is " + std::to_string(Faces[0].Width));
		}
	}
	return Faces;
}

void PrepareOutputDirectory(const fs::path& Directory)
{
	std::error_code Error;
	if (fs::exists(Directory, Error) && !fs::is_directory(Directory, Error))
	{
		FailInput("cannot write into " + Directory.string() + ": it is not a folder");
	}
	fs::create_directories(Directory, Error);
	if (Error)
	{
		FailInput("cannot make the folder " + Directory.string() + ": " + Error.message());
	}
}

void SaveCubeFaces(const fs::path& Directory, const std::array<FHostImage, 6>& Faces, const std::string& Extension)
{
	PrepareOutputDirectory(Directory);
	for (size_t i = 0; i < Faces.size(); ++i)
	{
		SaveHostImage(Directory / (std::string(GCubeFaceNames[i]) + Extension), Faces[i]);
	}
}
