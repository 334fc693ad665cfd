/*
 * Feeds one fuzz input to the image reader its first byte selects and aborts when the reader
 * breaks a promise. A reader may refuse input with an FHostError, whose message is then checked,
 * or return data whose shape must be consistent. Accepted PNG and HDR images are also encoded and
 * decoded again and compared, while raw frames are compared with the input bytes. Refusals and
 * successes are tallied per kind in one set of counts shared by the whole process.
 */
#include "ReaderFuzz.h"

#include "HostCommand.h"
#include "HostPng.h"
#include "HostRadiance.h"
#include "HostRawFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <zlib.h>

// Indexed by the same kind number that the selector byte yields and the counts use, so the order
// must match the switch in LLVMFuzzerTestOneInput.
const char* const ReaderFuzzKindNames[ReaderFuzzKinds] = {"PNG", "HDR", "raw"};

namespace
{
const std::string InputName = "fuzz-input";

[[noreturn]] void Stop(const std::string& What)
{
	std::fprintf(stderr, "reader fuzz: %s\n", What.c_str());
	std::fflush(stderr);
	std::abort();
}

// Reads no more than 4 bytes without losing the top ones, and leaves bounds to the caller; bytes
// 1, 2 give 258.
uint32_t ReadBigEndian(const uint8_t* At, int Bytes)
{
	uint32_t Value = 0;
	for (int i = 0; i < Bytes; ++i)
	{
		Value = Value << 8 | At[i];
	}
	return Value;
}

// A refusal must say which file and why.
void CheckRefusal(const FHostError& Error, int Kind)
{
	const std::string Message = Error.what();
	if (Message.find(InputName) == std::string::npos || Message.size() < InputName.size() + 12 || Message.back() == ' ' || Message.back() == ':')
	{
		Stop(std::string(ReaderFuzzKindNames[Kind]) + " refused with an unclear message: '" + Message + "'");
	}
	++GetReaderFuzzCounts().Refused[Kind];
}

void CheckShape(const FHostPixels& Image, const std::string& Kind)
{
	const size_t Values = size_t(Image.Width) * size_t(Image.Height) * 4;
	const size_t Held = Image.Kind == EHostPixels::Srgb8 ? Image.Bytes.size() : Image.Floats.size();
	if (Image.Width < 1 || Image.Height < 1 || Image.Width > HostMaxImageSide || Image.Height > HostMaxImageSide || Held != Values)
	{
		Stop(Kind + " decoded to " + std::to_string(Image.Width) + "x" + std::to_string(Image.Height) + " with " + std::to_string(Held) + " values");
	}
}

using FDecoder = FHostPixels (*)(FHostByteSource&);

// The image, or nothing when the reader refused the input as it should.
std::optional<FHostPixels> Decode(FDecoder Decoder, const uint8_t* Data, size_t Size, int Kind)
{
	// Only FHostError counts as a refusal; any other exception passes through and ends the run.
	try
	{
		FHostMemorySource Source(Data, Size, InputName);
		FHostPixels Image = Decoder(Source);
		CheckShape(Image, ReaderFuzzKindNames[Kind]);
		return Image;
	}
	catch (const FHostError& Error)
	{
		CheckRefusal(Error, Kind);
		return std::nullopt;
	}
}

// What was decoded writes and reads back as it was; a refusal of our own file stops the target.
FHostPixels WriteAndReadBack(FDecoder Decoder, const std::vector<uint8_t>& Encoded, int Kind)
{
	FHostMemorySource Source(Encoded.data(), Encoded.size(), InputName);
	FHostPixels Image = Decoder(Source);
	CheckShape(Image, ReaderFuzzKindNames[Kind]);
	return Image;
}

void FuzzPng(const uint8_t* Data, size_t Size)
{
	const std::optional<FHostPixels> Image = Decode(&DecodePng, Data, Size, 0);
	if (!Image)
	{
		return;
	}
	if (WriteAndReadBack(&DecodePng, EncodePng(*Image), 0).Bytes != Image->Bytes)
	{
		Stop("a decoded PNG does not survive writing and reading back");
	}
	++GetReaderFuzzCounts().Decoded[0];
}

void FuzzRadiance(const uint8_t* Data, size_t Size)
{
	const std::optional<FHostPixels> Image = Decode(&DecodeRadiance, Data, Size, 1);
	if (!Image)
	{
		return;
	}
	const FHostPixels Back = WriteAndReadBack(&DecodeRadiance, EncodeRadiance(*Image), 1);
	for (size_t Pixel = 0; Pixel < Image->Floats.size(); Pixel += 4)
	{
		const float* A = &Image->Floats[Pixel];
		const float* B = &Back.Floats[Pixel];
		// RGBE keeps 8 bits of mantissa under the pixel's largest component.
		const float Tolerance = std::max({A[0], A[1], A[2]}) / 256.0f + 1e-30f;
		for (int C = 0; C < 4; ++C)
		{
			// Written as a negated <= so that a NaN on either side fails too.
			if (!(std::abs(A[C] - B[C]) <= Tolerance))
			{
				Stop("a decoded HDR does not survive writing and reading back: " + std::to_string(A[C]) + " became " + std::to_string(B[C]));
			}
		}
	}
	++GetReaderFuzzCounts().Decoded[1];
}

// Geometry first, as receive would take it from its options: a flags byte (bit 0: UYVY), the
// width and height (2 bytes each, 1 to 8192) and the stride (4 bytes, 0 for tight rows).
void FuzzRawFrame(const uint8_t* Data, size_t Size)
{
	if (Size < 9)
	{
		return;
	}
	const bool bUyvy = Data[0] & 1;
	// The remainder plus one keeps each side in range without rejecting input: bytes 0, 3 give a
	// width of 4.
	const uint64_t Width = 1 + ReadBigEndian(Data + 1, 2) % HostMaxImageSide;
	const uint64_t Height = 1 + ReadBigEndian(Data + 3, 2) % HostMaxImageSide;
	// Four UYVY bytes hold two pixels, so width 5 takes 8 bytes a row and drops the odd column;
	// width 1 still takes one group.
	const uint64_t RowBytes = (bUyvy ? std::max<uint64_t>(Width / 2, 1) : Width) * 4;
	const uint64_t StrideOption = ReadBigEndian(Data + 5, 4) & 0x7fffffff;
	const uint64_t Stride = StrideOption > 0 ? StrideOption : RowBytes;
	if (Stride < RowBytes)
	{
		return;
	}
	// The last row carries no padding: 2 rows of 8 bytes at stride 12 need 12 + 8 = 20. The
	// largest geometries exceed 32 bits, hence uint64_t.
	const uint64_t Needed = (Height - 1) * Stride + RowBytes;
	std::vector<uint8_t> Frame;
	try
	{
		FHostMemorySource Source(Data + 9, Size - 9, InputName);
		Frame = ReadRawFrame(Source, Needed, "a " + std::to_string(Width) + "x" + std::to_string(Height) + " frame");
	}
	catch (const FHostError& Error)
	{
		CheckRefusal(Error, 2);
		return;
	}
	if (Frame.size() != Needed || !std::equal(Frame.begin(), Frame.end(), Data + 9))
	{
		Stop("a raw frame of " + std::to_string(Needed) + " bytes was read as " + std::to_string(Frame.size()) + " other bytes");
	}
	++GetReaderFuzzCounts().Decoded[2];
}
}

FReaderFuzzCounts& GetReaderFuzzCounts()
{
	static FReaderFuzzCounts Counts;
	return Counts;
}

// Walks the chunks, each 12 bytes (length, type, checksum) plus its data, and rewrites every
// checksum in place, so mutated chunk contents are not refused for the checksum alone. Stops at
// the first chunk that claims more than the input holds, keeping the repairs made so far.
void RepairPngChecksums(std::vector<uint8_t>& Input)
{
	// The selector byte, then the 8-byte signature.
	size_t At = 9;
	while (At + 12 <= Input.size())
	{
		const uint64_t Length = ReadBigEndian(&Input[At], 4);
		if (At + 12 + Length > Input.size())
		{
			return;
		}
		// The checksum covers the 4 type bytes and the data, but not the length.
		const uint32_t Checksum = uint32_t(crc32(0, &Input[At + 4], uInt(4 + Length)));
		for (int i = 0; i < 4; ++i)
		{
			Input[At + 8 + Length + size_t(i)] = uint8_t(Checksum >> (24 - 8 * i));
		}
		At += 12 + Length;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	switch (Data[0] % ReaderFuzzKinds)
	{
	case 0:
	{
		FuzzPng(Data + 1, Size - 1);
		std::vector<uint8_t> Repaired(Data, Data + Size);
		RepairPngChecksums(Repaired);
		// Decoding again is worthwhile only if a checksum changed; such an input can add two
		// results to the counts.
		if (!std::equal(Repaired.begin(), Repaired.end(), Data))
		{
			FuzzPng(Repaired.data() + 1, Repaired.size() - 1);
		}
		break;
	}
	case 1: FuzzRadiance(Data + 1, Size - 1); break;
	default: FuzzRawFrame(Data + 1, Size - 1); break;
	}
	return 0;
}
