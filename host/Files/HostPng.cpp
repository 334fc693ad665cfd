#include "HostPng.h"

#include "HostCommand.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include <spng.h>
#include <zlib.h>

namespace
{
using FSpngContext = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// Chunks other than the image data (which is streamed) are small in any real file: these bound what
// a hostile one costs, a text chunk compressed a thousandfold included.
constexpr size_t PngChunkLimit = size_t(16) << 20;
constexpr size_t PngCachedChunksLimit = size_t(16) << 20;
// Deflate makes at most 1032 bytes of 2 bits: no shorter file can hold the image.
constexpr uint64 DeflateLargestRatio = 1032;

struct FReadStream
{
	FHostByteSource* Source = nullptr;
	// What the source threw, kept until libspng has returned.
	std::exception_ptr Error;
};

int ReadFromSource(spng_ctx*, void* User, void* Destination, size_t Length)
{
	FReadStream& Stream = *static_cast<FReadStream*>(User);
	try
	{
		return Stream.Source->Read(static_cast<uint8*>(Destination), Length) == Length ? 0 : SPNG_IO_EOF;
	}
	catch (...)
	{
		Stream.Error = std::current_exception();
		return SPNG_IO_ERROR;
	}
}

int AppendToVector(spng_ctx*, void* User, void* Source, size_t Length)
{
	auto& Out = *static_cast<std::vector<uint8>*>(User);
	const uint8* Bytes = static_cast<const uint8*>(Source);
	Out.insert(Out.end(), Bytes, Bytes + Length);
	return 0;
}

int ChannelCount(uint8 ColorType)
{
	switch (ColorType)
	{
	case SPNG_COLOR_TYPE_GRAYSCALE: return 1;
	case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
	case SPNG_COLOR_TYPE_INDEXED: return 1;
	case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
	default: return 4;
	}
}
}

FHostPixels DecodePng(FHostByteSource& Source)
{
	const std::string& Name = Source.GetName();
	FReadStream Stream{&Source, nullptr};
	const auto Fail = [&](int Error)
	{
		if (Stream.Error)
		{
			std::rethrow_exception(Stream.Error);
		}
		const std::string Reason = Error == SPNG_IO_EOF ? "the file ends early" : Error == SPNG_ESIGNATURE ? "not a PNG file" : spng_strerror(Error);
		FailInput("cannot decode " + Name + " as PNG: " + Reason);
	};

	FSpngContext Context(spng_ctx_new(0), &spng_ctx_free);
	if (!Context)
	{
		throw std::bad_alloc();
	}
	spng_set_chunk_limits(Context.get(), PngChunkLimit, PngCachedChunksLimit);
	if (const int Error = spng_set_png_stream(Context.get(), &ReadFromSource, &Stream))
	{
		Fail(Error);
	}
	spng_ihdr Header{};
	if (const int Error = spng_get_ihdr(Context.get(), &Header))
	{
		Fail(Error);
	}
	const std::string Size = std::to_string(Header.width) + "x" + std::to_string(Header.height);
	if (Header.width > uint32(HostMaxImageSide) || Header.height > uint32(HostMaxImageSide))
	{
		FailInput(Name + " is " + Size + " pixels: larger than " + std::to_string(HostMaxImageSide) + " on a side");
	}
	const uint64 RowBytes = (uint64(Header.width) * ChannelCount(Header.color_type) * Header.bit_depth + 7) / 8 + 1;
	const std::optional<uint64> Remaining = Source.KnownRemaining();
	if (Remaining && *Remaining * DeflateLargestRatio < RowBytes * Header.height)
	{
		FailInput("cannot decode " + Name + " as PNG: the file is too short to hold a " + Size + " image");
	}

	size_t DecodedSize = 0;
	if (const int Error = spng_decoded_image_size(Context.get(), SPNG_FMT_RGBA8, &DecodedSize))
	{
		Fail(Error);
	}
	FHostPixels Image;
	Image.Width = int32(Header.width);
	Image.Height = int32(Header.height);
	Image.Kind = EHostPixels::Srgb8;
	Image.Bytes.resize(DecodedSize);
	if (const int Error = spng_decode_image(Context.get(), Image.Bytes.data(), DecodedSize, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
	{
		Fail(Error);
	}
	return Image;
}

std::vector<uint8> EncodePng(const FHostPixelView& Image)
{
	const size_t RowBytes = size_t(Image.Width) * 4;
	if (Image.Kind != EHostPixels::Srgb8 || Image.RowPitch < RowBytes)
	{
		throw std::logic_error("EncodePng takes Srgb8 pixels");
	}
	bool bOpaque = true;
	for (int32 Y = 0; Y < Image.Height && bOpaque; ++Y)
	{
		const uint8* Rgba = Image.Row(Y);
		for (size_t At = 3; At < RowBytes && bOpaque; At += 4)
		{
			bOpaque = Rgba[At] == 255;
		}
	}

	std::vector<uint8> Encoded;
	Encoded.reserve(size_t(Image.Height) * RowBytes / 8);
	FSpngContext Context(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
	if (!Context)
	{
		throw std::bad_alloc();
	}
	spng_ihdr Header{};
	Header.width = uint32(Image.Width);
	Header.height = uint32(Image.Height);
	Header.bit_depth = 8;
	Header.color_type = bOpaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
	// Measured on 4096x2048 panoramas: the up filter with run-length deflate is the fastest of
	// zlib's settings, and smaller than level 1 with any single filter.
	int Error = spng_set_png_stream(Context.get(), &AppendToVector, &Encoded);
	Error = Error ? Error : spng_set_ihdr(Context.get(), &Header);
	Error = Error ? Error : spng_set_option(Context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
	Error = Error ? Error : spng_set_option(Context.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
	if (!bOpaque && Image.RowPitch == RowBytes)
	{
		Error = Error ? Error : spng_encode_image(Context.get(), Image.Data, RowBytes * size_t(Image.Height), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
	}
	else
	{
		Error = Error ? Error : spng_encode_image(Context.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
		std::vector<uint8> Row(bOpaque ? size_t(Image.Width) * 3 : 0);
		for (int32 Y = 0; Y < Image.Height && !Error; ++Y)
		{
			const uint8* Rgba = Image.Row(Y);
			if (bOpaque)
			{
				for (int32 X = 0; X < Image.Width; ++X)
				{
					Row[size_t(X) * 3] = Rgba[size_t(X) * 4];
					Row[size_t(X) * 3 + 1] = Rgba[size_t(X) * 4 + 1];
					Row[size_t(X) * 3 + 2] = Rgba[size_t(X) * 4 + 2];
				}
			}
			Error = bOpaque ? spng_encode_row(Context.get(), Row.data(), Row.size()) : spng_encode_row(Context.get(), Rgba, RowBytes);
			if (Error == SPNG_EOI)
			{
				Error = 0;
			}
		}
	}
	if (Error)
	{
		FailInput(std::string("cannot encode a PNG: ") + spng_strerror(Error));
	}
	return Encoded;
}
