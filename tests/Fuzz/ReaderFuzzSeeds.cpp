#include "ReaderFuzz.h"

#include "HostPng.h"
#include "HostRadiance.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <spng.h>

namespace
{
std::vector<uint8_t> WithSelector(uint8_t Selector, const std::vector<uint8_t>& File)
{
	std::vector<uint8_t> Input(File.size() + 1, Selector);
	std::copy(File.begin(), File.end(), Input.begin() + 1);
	return Input;
}

// Pixel values that change across the image, so that filters and runs have something to do.
uint8_t Pattern(size_t At)
{
	return uint8_t((At * 37) ^ (At >> 3));
}

// A PNG of the given colour type and depth straight from libspng, rows of Pattern bytes.
std::vector<uint8_t> EncodePngOfType(uint32_t Width, uint32_t Height, uint8_t ColorType, uint8_t BitDepth, bool bInterlaced)
{
	spng_ctx* Context = spng_ctx_new(SPNG_CTX_ENCODER);
	spng_set_option(Context, SPNG_ENCODE_TO_BUFFER, 1);
	spng_ihdr Header{};
	Header.width = Width;
	Header.height = Height;
	Header.bit_depth = BitDepth;
	Header.color_type = ColorType;
	Header.interlace_method = bInterlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
	spng_set_ihdr(Context, &Header);
	if (ColorType == SPNG_COLOR_TYPE_INDEXED)
	{
		spng_plte Palette{};
		spng_trns Transparency{};
		Palette.n_entries = 1u << BitDepth;
		Transparency.n_type3_entries = Palette.n_entries / 2;
		for (uint32_t i = 0; i < Palette.n_entries; ++i)
		{
			Palette.entries[i] = {Pattern(i), Pattern(i + 1), Pattern(i + 2), 255};
			Transparency.type3_alpha[i] = Pattern(i + 3);
		}
		spng_set_plte(Context, &Palette);
		spng_set_trns(Context, &Transparency);
	}
	const int Channels = ColorType == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : ColorType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4 : ColorType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2 : 1;
	const size_t RowBytes = (size_t(Width) * Channels * BitDepth + 7) / 8;
	std::vector<uint8_t> Rows(RowBytes * Height);
	for (size_t i = 0; i < Rows.size(); ++i)
	{
		// Palette indices stay inside the palette.
		Rows[i] = ColorType == SPNG_COLOR_TYPE_INDEXED && BitDepth == 8 ? uint8_t(Pattern(i) % 4) : Pattern(i);
	}
	int Error = spng_encode_image(Context, Rows.data(), Rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
	size_t Size = 0;
	void* Buffer = Error ? nullptr : spng_get_png_buffer(Context, &Size, &Error);
	spng_ctx_free(Context);
	if (!Buffer)
	{
		throw std::runtime_error(std::string("a PNG seed could not be made: ") + spng_strerror(Error));
	}
	std::vector<uint8_t> File(static_cast<uint8_t*>(Buffer), static_cast<uint8_t*>(Buffer) + Size);
	free(Buffer);
	return File;
}

// Srgb8 bytes of Pattern, or linear floats in runs of equal values over a wide range of exponents.
FHostPixels PatternImage(int32 Width, int32 Height, EHostPixels Kind, bool bOpaque = true)
{
	FHostPixels Image;
	Image.Width = Width;
	Image.Height = Height;
	Image.Kind = Kind;
	for (size_t i = 0; i < size_t(Width) * size_t(Height) * 4; ++i)
	{
		if (Kind == EHostPixels::Srgb8)
		{
			Image.Bytes.push_back(i % 4 == 3 && bOpaque ? 255 : Pattern(i / 7));
		}
		else
		{
			Image.Floats.push_back(i % 4 == 3 ? 1.0f : float(Pattern(i / 16) % 9) * (i % 3 == 0 ? 1000.0f : 0.01f));
		}
	}
	return Image;
}

std::vector<uint8_t> Text(const std::string& Bytes)
{
	return std::vector<uint8_t>(Bytes.begin(), Bytes.end());
}
}

std::vector<std::vector<uint8_t>> MakeReaderFuzzSeeds()
{
	std::vector<std::vector<uint8_t>> Seeds;
	// PNG: what the host writes, and every colour type and depth another program may.
	Seeds.push_back(WithSelector(0, EncodePng(PatternImage(16, 16, EHostPixels::Srgb8))));
	Seeds.push_back(WithSelector(0, EncodePng(PatternImage(5, 3, EHostPixels::Srgb8, false))));
	Seeds.push_back(WithSelector(0, EncodePngOfType(7, 5, SPNG_COLOR_TYPE_GRAYSCALE, 1, false)));
	Seeds.push_back(WithSelector(0, EncodePngOfType(6, 4, SPNG_COLOR_TYPE_GRAYSCALE, 16, false)));
	Seeds.push_back(WithSelector(0, EncodePngOfType(5, 5, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, false)));
	Seeds.push_back(WithSelector(0, EncodePngOfType(9, 3, SPNG_COLOR_TYPE_INDEXED, 2, false)));
	Seeds.push_back(WithSelector(0, EncodePngOfType(4, 4, SPNG_COLOR_TYPE_INDEXED, 8, false)));
	Seeds.push_back(WithSelector(0, EncodePngOfType(3, 2, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, false)));
	Seeds.push_back(WithSelector(0, EncodePngOfType(11, 9, SPNG_COLOR_TYPE_TRUECOLOR, 8, true)));
	// Radiance HDR: run-length rows (what the host writes), flat rows (narrower than 8), and flat
	// rows with old-style repeats of the pixel before.
	Seeds.push_back(WithSelector(1, EncodeRadiance(PatternImage(16, 4, EHostPixels::LinearFloat))));
	Seeds.push_back(WithSelector(1, EncodeRadiance(PatternImage(3, 2, EHostPixels::LinearFloat))));
	std::vector<uint8_t> OldStyle = Text("#?RGBE\nEXPOSURE=1.0\n\n-Y 2 +X 20\n");
	for (int Row = 0; Row < 2; ++Row)
	{
		OldStyle.insert(OldStyle.end(), {200, 100, 50, 128, 1, 1, 1, 9, 10, 20, 30, 130, 1, 1, 1, 5, 1, 1, 1, 0, 9, 9, 9, 120, 7, 7, 7, 127, 8, 8, 8, 126, 4, 4, 4, 125});
	}
	Seeds.push_back(WithSelector(1, OldStyle));
	// Raw frames: flags, width, height, stride, then the bytes.
	std::vector<uint8_t> Bgra = {0, 0, 3, 0, 2, 0, 0, 0, 0};
	Bgra.resize(Bgra.size() + 4 * 4 * 3, 7);
	Seeds.push_back(WithSelector(2, Bgra));
	std::vector<uint8_t> Uyvy = {1, 0, 4, 0, 1, 0, 0, 0, 12};
	Uyvy.resize(Uyvy.size() + 12 + 8, 9);
	Seeds.push_back(WithSelector(2, Uyvy));
	return Seeds;
}
