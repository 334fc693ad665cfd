#pragma once

// The fuzz target of the host's file readers. An input is one selector byte (its value modulo 3:
// PNG, Radiance HDR, raw frame) followed by the file's bytes; a raw frame's bytes start with its
// geometry (see ReaderFuzzTarget.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int ReaderFuzzKinds = 3;
extern const char* const ReaderFuzzKindNames[ReaderFuzzKinds];

// Inputs the readers took, and inputs they refused with a message, by kind.
struct FReaderFuzzCounts
{
	size_t Decoded[ReaderFuzzKinds] = {};
	size_t Refused[ReaderFuzzKinds] = {};
};
FReaderFuzzCounts& GetReaderFuzzCounts();

// Valid inputs of every kind and flavour: PNGs of each colour type, depth and interlacing, HDRs
// with flat, old and new run-length rows, raw frames of both layouts.
std::vector<std::vector<uint8_t>> MakeReaderFuzzSeeds();

// Gives the chunks of a PNG input their right checksums, so that mutations reach what is past them.
void RepairPngChecksums(std::vector<uint8_t>& Input);

// Success or a clear error is a pass; anything else (a wrong message, a round trip that changes the
// pixels) stops the process, as a crash or a sanitizer report does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
