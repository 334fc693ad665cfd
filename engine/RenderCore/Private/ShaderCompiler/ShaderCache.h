// On-disk cache of compiled shaders: SPIR-V and its reflection, keyed by a hash of the request and its
// main source. Each entry lists the files the compile included, so a lookup can check them without
// running the compiler.
#pragma once

#include "ShaderReflection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ShaderCompilerBackend
{

// A file the compile included, as it read it.
struct FIncludedFile
{
	std::string VirtualPath;
	uint64_t ContentHash = 0;

	bool operator==(const FIncludedFile&) const = default;
};

struct FCacheEntry
{
	std::vector<FIncludedFile> Includes;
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

enum class ECacheRead : uint8_t
{
	Found,
	Missing,
	// There is a file, but it cannot be read or something in it does not check out.
	Corrupt,
};

// Out is set only when Found. Whether the entry's includes are still current is the caller's to check.
ECacheRead ReadCacheEntry(const std::string& Path, const std::string& Hash, FCacheEntry& Out);
// Writes a temporary file beside Path and renames it over, so readers never see half a file.
bool WriteCacheEntry(const std::string& Path, const std::string& Hash, const FCacheEntry& Entry, std::string& Error);

} // namespace ShaderCompilerBackend
