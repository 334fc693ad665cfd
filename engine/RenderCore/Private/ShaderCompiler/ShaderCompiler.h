// HLSL to SPIR-V (Vulkan 1.3 / SPIR-V 1.6) through shaderc, with reflection and an on-disk cache.
// Knows nothing about folders: every source, the main file and its includes, comes from the resolver.
#pragma once

#include "ShaderReflection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ShaderCompilerBackend
{

// Returns the text of a virtual path such as "/Engine/Public/Platform.ush", or nullopt if there is none.
using FSourceResolver = std::function<std::optional<std::string>(const std::string& VirtualPath)>;

struct FCompileRequest
{
	std::string VirtualPath; // e.g. "/Plugin/ZYLVelmora/Private/ZYL360Shader.usf"
	std::string EntryPoint;
	EStage Stage = EStage::Pixel;
	std::vector<std::pair<std::string, std::string>> Defines;
	// Empty: no disk cache.
	std::string CacheDir;
};

struct FCompileResult
{
	bool bSucceeded = false;
	std::string Errors;
	std::string Warnings; // compiler warnings, and cache entries that could not be read or written
	std::vector<uint32_t> Spirv;
	FReflection Reflection;
	// Cache key: main source, defines, entry point, stage, path and format version. The entry under it
	// also records the included files, so editing one of them replaces the entry.
	std::string CacheKey;
	bool bFromCache = false;
};

// Never throws: every failure is in the result.
FCompileResult Compile(const FCompileRequest& Request, const FSourceResolver& Resolver);

// Number of shaderc compilations in this process; a cache hit runs none, nor any preprocessing.
uint64_t GetRealCompileCount();

// Virtual path an #include names: absolute ("/Engine/...") as is, otherwise relative to the
// including file's directory; "." and ".." are folded. Empty if ".." climbs above the root.
std::string ResolveIncludePath(const std::string& IncludingFile, const std::string& Requested);

} // namespace ShaderCompilerBackend
