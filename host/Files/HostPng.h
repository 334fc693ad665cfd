#pragma once

// PNG files through libspng.

#include "HostFiles.h"
#include "HostPixels.h"

#include <memory>

// Reads the signature and the header chunk of a PNG.
std::unique_ptr<FHostImageReader> OpenPng(FHostByteSource& Source);
// Any PNG as 8-bit RGBA (Srgb8), read to its end: every chunk's checksum and the end of the
// compressed image data are checked. The size is checked from the header before anything is decoded.
FHostPixels DecodePng(FHostByteSource& Source);
// Srgb8 pixels as an 8-bit PNG, without the alpha channel when every pixel is opaque.
std::vector<uint8> EncodePng(const FHostPixelView& Image);
