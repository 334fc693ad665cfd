// The floor of a PNG panorama job: what the PNG library alone needs for it. Decodes six faces on
// six threads, encodes a given panorama with libspng at the host's settings (up filter, run-length
// deflate) on one thread and writes it, then prints the seconds taken. The panorama is decoded
// before the clock starts. --host-encoder encodes with the host's own encoder instead (bands on
// several threads).
//
//     VelmoraPngFloor FACES_DIR PANORAMA.png OUT.png [--host-encoder]
#include "HostPng.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include <spng.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{
using FSpngContext = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// Write callback for libspng: User is the vector given to spng_set_png_stream, and returning 0
// reports success.
int AppendToVector(spng_ctx*, void* User, void* Source, size_t Length)
{
	auto& Out = *static_cast<std::vector<uint8>*>(User);
	const uint8* Bytes = static_cast<const uint8*>(Source);
	Out.insert(Out.end(), Bytes, Bytes + Length);
	return 0;
}

// Encodes as RGB when every pixel is opaque, otherwise as RGBA. Rows may be padded in memory; bad
// input and library errors are thrown.
std::vector<uint8> EncodeWithLibspng(const FHostPixelView& Image)
{
	const size_t RowBytes = size_t(Image.Width) * 4;
	if (Image.Kind != EHostPixels::Srgb8 || Image.RowPitch < RowBytes)
	{
		throw std::logic_error("EncodeWithLibspng takes Srgb8 pixels");
	}
	bool bOpaque = true;
	for (int32 Y = 0; Y < Image.Height && bOpaque; ++Y)
	{
		const uint8* Rgba = Image.Row(Y);
		// Visits the alpha bytes at 3, 7, 11 and so on, and both loops stop at the first one that
		// is not 255.
		for (size_t At = 3; At < RowBytes && bOpaque; At += 4)
		{
			bOpaque = Rgba[At] == 255;
		}
	}

	std::vector<uint8> Encoded;
	// A starting guess of an eighth of the raw size, 4 MiB for 4096x2048; the vector grows if the
	// PNG needs more.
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
	int Error = spng_set_png_stream(Context.get(), &AppendToVector, &Encoded);
	// Each step runs only if no earlier one failed, so Error keeps the first failure for the
	// message below.
	Error = Error ? Error : spng_set_ihdr(Context.get(), &Header);
	Error = Error ? Error : spng_set_option(Context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
	Error = Error ? Error : spng_set_option(Context.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
	// One call can take the whole image only if it needs no repacking and its rows lie back to
	// back.
	if (!bOpaque && Image.RowPitch == RowBytes)
	{
		Error = Error ? Error : spng_encode_image(Context.get(), Image.Data, RowBytes * size_t(Image.Height), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
	}
	else
	{
		// Progressive mode takes no pixels here; they follow row by row, and the finalize flag
		// completes the file after the last one.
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
			// libspng answers the last row with SPNG_EOI, which marks the end of the image and not
			// a failure.
			if (Error == SPNG_EOI)
			{
				Error = 0;
			}
		}
	}
	if (Error)
	{
		throw std::runtime_error(std::string("cannot encode a PNG: ") + spng_strerror(Error));
	}
	return Encoded;
}
}

int main(int argc, char** argv)
{
	const bool bHostEncoder = argc == 5 && std::string(argv[4]) == "--host-encoder";
	if (argc != 4 && !bHostEncoder)
	{
		std::fprintf(stderr, "usage: VelmoraPngFloor FACES_DIR PANORAMA.png OUT.png [--host-encoder]\n");
		return 2;
	}
	try
	{
		FHostInputFile PanoramaFile{fs::path(argv[2])};
		const FHostPixels Panorama = DecodePng(PanoramaFile);

		const auto Start = std::chrono::steady_clock::now();
		std::array<std::future<FHostPixels>, 6> Faces;
		const char* Names[6] = {"right", "left", "up", "down", "front", "back"};
		for (size_t i = 0; i < Faces.size(); ++i)
		{
			const fs::path Path = fs::path(argv[1]) / (std::string(Names[i]) + ".png");
			// The async policy gives each face its own thread instead of deferring the work to
			// get(). Path is captured by value because it ends with the loop's iteration.
			Faces[i] = std::async(std::launch::async, [Path] {
				FHostInputFile File(Path);
				return DecodePng(File);
			});
		}
		for (std::future<FHostPixels>& Face : Faces)
		{
			// Waits for the face and drops its pixels, since only the time counts; an exception
			// from its decoding is rethrown here.
			Face.get();
		}
		const std::vector<uint8> Encoded = bHostEncoder ? EncodePng(Panorama) : EncodeWithLibspng(Panorama);
		// The temporary stream closes at the end of this statement, so flushing it falls within
		// the measured time.
		std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(Encoded.data()), std::streamsize(Encoded.size()));
		std::printf("%.4f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
	}
	catch (const std::exception& Error)
	{
		std::fprintf(stderr, "VelmoraPngFloor: %s\n", Error.what());
		return 1;
	}
	return 0;
}
