// The host's encoders on pixels held elsewhere: Radiance RGBE against a double-precision
// reference, large images encoded in bands, PNG bands joined into one stream, and rows read at the
// view's pitch; and the threads that run the bands.
#include <gtest/gtest.h>

#include "HostPng.h"
#include "HostRadiance.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// RGBE as the format defines it: the exponent of the largest component, mantissas rounded to
// the nearest (halves up) and the exponent raised when one reaches 256.
std::array<uint8, 4> ReferenceRgbe(const float* Rgb)
{
	double C[3];
	for (int i = 0; i < 3; ++i)
	{
		C[i] = Rgb[i] > 0.0f ? std::min(double(Rgb[i]), double(FLT_MAX)) : 0.0;
	}
	const double Largest = std::max({C[0], C[1], C[2]});
	int Exponent = 0;
	std::frexp(Largest, &Exponent);
	if (Largest == 0.0 || Exponent + 128 < 1)
	{
		return {0, 0, 0, 0};
	}
	for (Exponent = std::min(Exponent, 127);; ++Exponent)
	{
		std::array<uint8, 4> Rgbe{};
		bool bOverflow = false;
		for (int i = 0; i < 3; ++i)
		{
			const double Mantissa = std::floor(std::ldexp(C[i], 8 - Exponent) + 0.5);
			bOverflow |= Mantissa > 255.0;
			Rgbe[i] = uint8(std::min(Mantissa, 255.0));
		}
		if (!bOverflow || Exponent == 127)
		{
			Rgbe[3] = uint8(Exponent + 128);
			return Rgbe;
		}
	}
}

FHostPixels LinearImage(int32 Width, int32 Height, const std::vector<float>& Rgb)
{
	FHostPixels Image;
	Image.Width = Width;
	Image.Height = Height;
	Image.Kind = EHostPixels::LinearFloat;
	for (size_t i = 0; i < Rgb.size(); i += 3)
	{
		Image.Floats.insert(Image.Floats.end(), {Rgb[i], Rgb[i + 1], Rgb[i + 2], 1.0f});
	}
	return Image;
}

// The pixels after the header: a width below 8 keeps scanlines flat, four bytes a pixel.
std::vector<uint8> EncodedPixels(const FHostPixels& Image)
{
	const std::vector<uint8> File = EncodeRadiance(Image);
	const std::string Resolution = "-Y " + std::to_string(Image.Height) + " +X " + std::to_string(Image.Width) + "\n";
	const std::string Text(File.begin(), File.end());
	const size_t Start = Text.find(Resolution);
	EXPECT_NE(Start, std::string::npos);
	return std::vector<uint8>(File.begin() + std::ptrdiff_t(Start + Resolution.size()), File.end());
}

// Image's rows copied Padding bytes apart from each other.
std::vector<uint8> PaddedRows(const FHostPixelView& Image, size_t Padding)
{
	const size_t RowBytes = Image.RowPitch;
	std::vector<uint8> Rows((RowBytes + Padding) * size_t(Image.Height), 0x5a);
	for (int32 Y = 0; Y < Image.Height; ++Y)
	{
		std::memcpy(&Rows[size_t(Y) * (RowBytes + Padding)], Image.Row(Y), RowBytes);
	}
	return Rows;
}

float FromBits(uint32 Bits)
{
	float Value;
	std::memcpy(&Value, &Bits, sizeof(Value));
	return Value;
}

TEST(RadianceEncoderTest, EachPixelIsTheReferenceRgbe)
{
	const float Infinity = std::numeric_limits<float>::infinity();
	const float NaN = std::numeric_limits<float>::quiet_NaN();
	// Zero, signs, non-finite values, the ends of the float range and of the exponent byte, halves
	// that round up into the next exponent, and components far below the largest.
	std::vector<float> Rgb = {0.0f, 0.0f, 0.0f, -1.0f, 2.0f, -0.0f, NaN, 0.5f, 1.0f, Infinity, 1.0f, 0.0f, FLT_MAX, FLT_MAX, 1.0f,
		FLT_MIN, 0.0f, 0.0f, FromBits(1), 0.0f, 0.0f, 0.5f * FLT_MIN, 0.25f * FLT_MIN, 0.0f, FromBits(0x007fffff), 0.0f, 0.0f,
		std::ldexp(1.0f, -127), std::ldexp(1.0f, -128), std::ldexp(1.0f, -129), 255.5f / 256.0f, 0.0f, 0.0f,
		255.49998f / 256.0f, 1.0f / 512.0f, 1.5f / 512.0f, 1.0f, 0.5f / 256.0f, 0.49999997f / 256.0f, 1.0e30f, 1.0f, 1.0e-30f,
		std::ldexp(1.0f, 127), std::ldexp(1.0f, 126), 3.0f, 0.999999f, 0.999999f, 0.999999f};
	// And random bit patterns, most of them positive and within a few dozen octaves of 1.
	std::mt19937 Random(17);
	std::uniform_int_distribution<uint32> Mantissa(0, 0x7fffff);
	std::uniform_int_distribution<uint32> Exponent(100, 160);
	for (int i = 0; i < 3 * 60000; ++i)
	{
		const uint32 Sign = Random() % 16 == 0 ? 0x80000000u : 0u;
		const uint32 Bits = Random() % 32 == 0 ? uint32(Random()) : Sign | Exponent(Random) << 23 | Mantissa(Random);
		Rgb.push_back(FromBits(Bits));
	}
	while (Rgb.size() % 12 != 0)
	{
		Rgb.push_back(0.25f);
	}
	const int32 Width = 4;
	const FHostPixels Image = LinearImage(Width, int32(Rgb.size() / 3 / Width), Rgb);
	const std::vector<uint8> Encoded = EncodedPixels(Image);
	ASSERT_EQ(Encoded.size(), Rgb.size() / 3 * 4);
	for (size_t Pixel = 0; Pixel < Rgb.size() / 3; ++Pixel)
	{
		const std::array<uint8, 4> Want = ReferenceRgbe(&Rgb[Pixel * 3]);
		const std::array<uint8, 4> Got = {Encoded[Pixel * 4], Encoded[Pixel * 4 + 1], Encoded[Pixel * 4 + 2], Encoded[Pixel * 4 + 3]};
		ASSERT_EQ(Got, Want) << "pixel " << Pixel << ": " << Rgb[Pixel * 3] << ", " << Rgb[Pixel * 3 + 1] << ", " << Rgb[Pixel * 3 + 2];
	}
}

// A run-length scanline's packets, byte for byte, so that files keep their bytes: runs of four or
// more as runs of at most 127, everything else as literals of at most 128, a component at a time.
TEST(RadianceEncoderTest, ScanlinePacketsKeepTheirBytes)
{
	// Blue 1.0 sets the exponent (129), so red k / 128 has the mantissa k and green 0 has 0.
	std::vector<uint8> Red;
	for (int i = 0; i < 130; ++i)
	{
		Red.push_back(uint8(10 + i % 2));
	}
	Red.insert(Red.end(), 200, 50);
	Red.insert(Red.end(), {60, 60, 60, 61, 70, 70, 70, 70, 80, 80});
	std::vector<float> Rgb;
	for (const uint8 Mantissa : Red)
	{
		Rgb.insert(Rgb.end(), {float(Mantissa) / 128.0f, 0.0f, 1.0f});
	}
	const int32 Width = int32(Red.size());
	ASSERT_EQ(Width, 340);

	std::vector<uint8> Want = {2, 2, 1, 84, 128};
	Want.insert(Want.end(), Red.begin(), Red.begin() + 128);
	Want.insert(Want.end(), {2, 10, 11, 128 + 127, 50, 128 + 73, 50, 4, 60, 60, 60, 61, 132, 70, 2, 80, 80});
	for (const uint8 Value : {uint8(0), uint8(128), uint8(129)})
	{
		Want.insert(Want.end(), {128 + 127, Value, 128 + 127, Value, 128 + 86, Value});
	}
	EXPECT_EQ(EncodedPixels(LinearImage(Width, 1, Rgb)), Want);
}

// Large enough to be encoded in bands on several threads; every row different.
FHostPixels LargeImage()
{
	constexpr int32 Width = 1024;
	constexpr int32 Height = 768;
	std::vector<float> Rgb;
	Rgb.reserve(size_t(Width) * Height * 3);
	for (int32 Y = 0; Y < Height; ++Y)
	{
		for (int32 X = 0; X < Width; ++X)
		{
			// Runs along each row and a value unique to the row, so a row out of place shows.
			Rgb.insert(Rgb.end(), {float(X / 16) * 0.125f, float(Y) / 64.0f, X % 7 == 0 ? 40.0f : 0.001f * float(Y)});
		}
	}
	return LinearImage(Width, Height, Rgb);
}

// Noise in every component, the exponent too: hardly a value repeats along a row, so the scanlines
// are literals, the most a row can take.
FHostPixels NoiseImage()
{
	constexpr int32 Width = 1024;
	constexpr int32 Height = 200;
	std::mt19937 Random(5);
	std::uniform_real_distribution<float> Mantissa(0.5f, 1.0f);
	std::uniform_int_distribution<int> Octave(-3, 3);
	std::vector<float> Rgb;
	for (size_t Pixel = 0; Pixel < size_t(Width) * Height; ++Pixel)
	{
		const float Scale = std::ldexp(1.0f, Octave(Random));
		Rgb.insert(Rgb.end(), {Mantissa(Random) * Scale, Mantissa(Random) * Scale, Mantissa(Random) * Scale});
	}
	return LinearImage(Width, Height, Rgb);
}

TEST(RadianceEncoderTest, BandsDecodeToTheirRowsInOrder)
{
	for (const FHostPixels& Image : {LargeImage(), NoiseImage()})
	{
		const std::vector<uint8> File = EncodeRadiance(Image);
		FHostMemorySource Source(File.data(), File.size(), "large.hdr");
		const FHostPixels Back = DecodeRadiance(Source);
		ASSERT_EQ(Back.Width, Image.Width);
		ASSERT_EQ(Back.Height, Image.Height);
		for (size_t Pixel = 0; Pixel < size_t(Image.Width) * Image.Height; ++Pixel)
		{
			const std::array<uint8, 4> Rgbe = ReferenceRgbe(&Image.Floats[Pixel * 4]);
			for (int C = 0; C < 3; ++C)
			{
				const float Want = Rgbe[3] == 0 ? 0.0f : float(std::ldexp(double(Rgbe[C]), int(Rgbe[3]) - 136));
				ASSERT_EQ(Back.Floats[Pixel * 4 + C], Want) << Image.Height << " rows: row " << Pixel / size_t(Image.Width) << " pixel " << Pixel % size_t(Image.Width) << " channel " << C;
			}
		}
	}
}

TEST(RadianceEncoderTest, PaddedRowsEncodeAsTheTightImage)
{
	const FHostPixels Image = LargeImage();
	const FHostPixelView Tight(Image);
	const std::vector<uint8> Rows = PaddedRows(Tight, 48);
	const FHostPixelView Padded(Image.Width, Image.Height, EHostPixels::LinearFloat, Rows.data(), Tight.RowPitch + 48);
	EXPECT_EQ(EncodeRadiance(Padded), EncodeRadiance(Tight));
}

TEST(PngEncoderTest, PaddedRowsEncodeAsTheTightImage)
{
	for (const bool bOpaque : {true, false})
	{
		FHostPixels Image;
		Image.Width = 37;
		Image.Height = 11;
		Image.Kind = EHostPixels::Srgb8;
		for (int32 i = 0; i < Image.Width * Image.Height; ++i)
		{
			Image.Bytes.insert(Image.Bytes.end(), {uint8(i * 7), uint8(i / 3), uint8(255 - i), uint8(bOpaque ? 255 : i % 256)});
		}
		const FHostPixelView Tight(Image);
		const std::vector<uint8> Rows = PaddedRows(Tight, 12);
		const FHostPixelView Padded(Image.Width, Image.Height, EHostPixels::Srgb8, Rows.data(), Tight.RowPitch + 12);
		const std::vector<uint8> Encoded = EncodePng(Padded);
		EXPECT_EQ(Encoded, EncodePng(Tight)) << (bOpaque ? "opaque" : "translucent");
		FHostMemorySource Source(Encoded.data(), Encoded.size(), "padded.png");
		EXPECT_EQ(DecodePng(Source).Bytes, Image.Bytes) << (bOpaque ? "opaque" : "translucent");
	}
}

// Chunk types of a PNG file in order, each chunk's checksum checked.
std::vector<std::string> PngChunkTypes(const std::vector<uint8>& File)
{
	std::vector<std::string> Types;
	for (size_t At = 8; At + 12 <= File.size();)
	{
		const uint32 Length = uint32(File[At]) << 24 | uint32(File[At + 1]) << 16 | uint32(File[At + 2]) << 8 | File[At + 3];
		Types.emplace_back(File.begin() + std::ptrdiff_t(At + 4), File.begin() + std::ptrdiff_t(At + 8));
		At += size_t(Length) + 12;
	}
	return Types;
}

// Large images are encoded in bands on several threads: the bands must join into one stream that
// decodes, checksums and all, to the same pixels, whichever band holds the only translucent pixel.
TEST(PngEncoderTest, ImagesInBandsDecodeToTheirPixels)
{
	struct FCase
	{
		int32 Width, Height;
		// Where the one translucent pixel is, or -1 for an opaque image.
		int32 TranslucentRow;
	};
	const FCase Cases[] = {{1, 1, -1}, {1, 1, 0}, {5, 3, -1}, {1, 4000, 3999}, {2048, 1024, -1}, {2048, 1024, 1023}, {3000, 701, 0}};
	std::mt19937 Random(7);
	for (const FCase& Case : Cases)
	{
		FHostPixels Image;
		Image.Width = Case.Width;
		Image.Height = Case.Height;
		Image.Kind = EHostPixels::Srgb8;
		Image.Bytes.resize(size_t(Case.Width) * size_t(Case.Height) * 4);
		for (size_t i = 0; i < Image.Bytes.size(); i += 4)
		{
			// Smooth rows with noise, so that rows differ and the up filter matters.
			const size_t Pixel = i / 4;
			for (size_t c = 0; c < 3; ++c)
			{
				Image.Bytes[i + c] = uint8(Pixel % size_t(Case.Width) / 8 + Pixel / size_t(Case.Width) * c + Random() % 4);
			}
			Image.Bytes[i + 3] = 255;
		}
		if (Case.TranslucentRow >= 0)
		{
			Image.Bytes[size_t(Case.TranslucentRow) * size_t(Case.Width) * 4 + 3] = 254;
		}
		const std::string Name = std::to_string(Case.Width) + "x" + std::to_string(Case.Height) + (Case.TranslucentRow >= 0 ? " translucent" : " opaque");

		const std::vector<uint8> Encoded = EncodePng(FHostPixelView(Image));
		ASSERT_GT(Encoded.size(), 33u) << Name;
		// Colour type 2 (RGB) or 6 (RGBA), after the signature, the header's length and type, and its size and depth.
		EXPECT_EQ(Encoded[25], Case.TranslucentRow >= 0 ? 6 : 2) << Name;
		const std::vector<std::string> Types = PngChunkTypes(Encoded);
		ASSERT_GE(Types.size(), 3u) << Name;
		EXPECT_EQ(Types.front(), "IHDR") << Name;
		EXPECT_EQ(Types.back(), "IEND") << Name;
		if (Case.Width * Case.Height >= 2048 * 1024)
		{
			EXPECT_GT(Types.size(), 3u) << Name << ": one band only";
		}
		// The reader checks every chunk's checksum, the end of the stream and its Adler-32.
		FHostMemorySource Source(Encoded.data(), Encoded.size(), "bands.png");
		const FHostPixels Decoded = DecodePng(Source);
		EXPECT_TRUE(Decoded.Bytes == Image.Bytes) << Name;
	}
}

// Six runs at once, as the six faces of a cube encode: every band of each runs once, and the runs
// share one set of threads, one a core at most besides their callers. The second round finds those
// threads idle, so a run must wake them.
TEST(RowBandsTest, RunsSideBySideShareTheThreads)
{
	constexpr int32 Runs = 6;
	const FHostRowBands Bands(64, 400, 64);
	ASSERT_EQ(Bands.Count(), 400);
	for (int Round = 0; Round < 2; ++Round)
	{
		std::vector<std::atomic<int>> Counts(size_t(Runs * Bands.Count()));
		std::mutex IdsMutex;
		std::set<std::thread::id> Ids;
		std::vector<std::thread> Callers;
		for (int32 Run = 0; Run < Runs; ++Run)
		{
			Callers.emplace_back([&, Run]
			{
				Bands.Run([&](int32 Band)
				{
					++Counts[size_t(Run * Bands.Count() + Band)];
					std::this_thread::sleep_for(std::chrono::microseconds(200));
					std::lock_guard Lock(IdsMutex);
					Ids.insert(std::this_thread::get_id());
				});
			});
		}
		for (std::thread& Caller : Callers)
		{
			Caller.join();
		}
		for (size_t i = 0; i < Counts.size(); ++i)
		{
			ASSERT_EQ(Counts[i].load(), 1) << "round " << Round << ", run " << i / 400 << ", band " << i % 400;
		}
		const size_t Cores = std::max(1u, std::thread::hardware_concurrency());
		EXPECT_LE(Ids.size(), Cores - 1 + Runs);
		if (Cores > 1)
		{
			EXPECT_GT(Ids.size(), size_t(Runs)) << "no run had help in round " << Round;
		}
	}
}

// A band that fails ends its run with that error, no band starts after it, and the next run
// still gets every band.
TEST(RowBandsTest, AFailedBandEndsItsRun)
{
	const FHostRowBands Bands(1, 1000, 1);
	std::atomic<int> Started{0};
	const auto Failing = [&](int32 Band)
	{
		++Started;
		if (Band == 0)
		{
			throw std::runtime_error("band 0 failed");
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	};
	try
	{
		Bands.Run(Failing);
		ADD_FAILURE() << "the failure was not rethrown";
	}
	catch (const std::runtime_error& Error)
	{
		EXPECT_STREQ(Error.what(), "band 0 failed");
	}
	// Those already running when band 0 failed, one a thread at most, and a few taken meanwhile.
	EXPECT_LT(Started.load(), int(2 * std::max(1u, std::thread::hardware_concurrency()) + 2));

	std::atomic<int> Ran{0};
	Bands.Run([&](int32) { ++Ran; });
	EXPECT_EQ(Ran.load(), 1000);
}
}
