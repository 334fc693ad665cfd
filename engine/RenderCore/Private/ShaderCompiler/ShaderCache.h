// On-disk cache of compiled shaders: SPIR-V and its reflection, keyed by a hash of the input.
#pragma once

#include "ShaderReflection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ShaderCompilerBackend
{

struct FCacheEntry
{
	std::vector<uint32_t> Spirv;
	FReflection Reflection;

	bool operator==(const FCacheEntry&) const = default;
};

// 64-bit FNV-1a; pass the previous result as Seed to hash in pieces.
constexpr uint64_t Fnv1aOffsetBasis = 0xcbf29ce484222325ull;
uint64_t Fnv1a64(std::string_view Bytes, uint64_t Seed = Fnv1aOffsetBasis);
std::string HashToHex(uint64_t Hash);

std::string GetCacheFilePath(const std::string& CacheDir, const std::string& Hash);

// The file records its own key and a checksum, so a stale, truncated or foreign file is refused.
std::vector<uint8_t> SerializeCacheEntry(const std::string& Hash, const FCacheEntry& Entry);
bool DeserializeCacheEntry(const std::vector<uint8_t>& Bytes, const std::string& Hash, FCacheEntry& Out);

// False when the file is missing or anything in it does not check out.
bool ReadCacheEntry(const std::string& Path, const std::string& Hash, FCacheEntry& Out);
// Writes a temporary file beside Path and renames it over, so readers never see half a file.
bool WriteCacheEntry(const std::string& Path, const std::string& Hash, const FCacheEntry& Entry, std::string& Error);

} // namespace ShaderCompilerBackend
