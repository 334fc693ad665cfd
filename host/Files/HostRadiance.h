#pragma once

// Radiance RGBE (.hdr) files, read strictly: flat, old and new run-length scanlines in the usual
// -Y H +X W orientation; a short, truncated or inconsistent file fails naming the row.

#include "HostFiles.h"
#include "HostPixels.h"

#include <memory>

// Reads the header up to the resolution line.
std::unique_ptr<FHostImageReader> OpenRadiance(FHostByteSource& Source);
// As a LinearFloat image with alpha 1.
FHostPixels DecodeRadiance(FHostByteSource& Source);
// The colour of LinearFloat pixels (alpha dropped; negative values and NaN as 0, infinity as
// the largest float) in run-length scanlines; large images are encoded in bands of rows on
// several threads.
std::vector<uint8> EncodeRadiance(const FHostPixelView& Image);
