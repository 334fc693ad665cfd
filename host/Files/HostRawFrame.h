#pragma once

// Raw video frames as `receive` reads them: a known number of bytes, nothing parsed.

#include "HostFiles.h"

#include <string>
#include <vector>

// The largest frame the host reads: 8192 rows of 128 KiB.
inline constexpr uint64 HostMaxFrameBytes = uint64(1) << 30;

// The first Needed bytes of Source, a frame that What describes ("a 4x2 uyvy frame"). Fails before
// reading when Needed is above HostMaxFrameBytes, and when the source holds fewer bytes, saying
// how many it holds. Bytes after the frame are not read.
std::vector<uint8> ReadRawFrame(FHostByteSource& Source, uint64 Needed, const std::string& What);
