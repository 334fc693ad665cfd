#pragma once

// PNG files through libspng.

#include "HostFiles.h"
#include "HostPixels.h"

// Any PNG as 8-bit RGBA (Srgb8); the size is checked from the header before anything is decoded.
FHostPixels DecodePng(FHostByteSource& Source);
// Srgb8 pixels as an 8-bit PNG, without the alpha channel when every pixel is opaque.
std::vector<uint8> EncodePng(const FHostPixelView& Image);
