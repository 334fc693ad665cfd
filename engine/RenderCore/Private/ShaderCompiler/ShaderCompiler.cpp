/*
 * Compiles one HLSL shader to SPIR-V, or takes the result from the disk cache. Compile wraps
 * CompileImpl, which reads the main source, derives the cache key from it and looks for an entry
 * whose includes are unchanged. On a miss it runs shaderc, with FVirtualIncluder feeding it files
 * and recording them. It then checks the entry point, assigns descriptor sets, reflects and stores
 * the result. The includes are not in the key, so each hit depends on IncludesAreCurrent.
 */
#include "ShaderCompiler.h"

#include "ShaderCache.h"

#include <shaderc/shaderc.hpp>

#include <atomic>
#include <exception>
#include <memory>
#include <set>

namespace ShaderCompilerBackend
{
namespace
{

// Part of every cache key: change it whenever compile options, patching or reflection change.
constexpr std::string_view CacheFormatVersion = "ShaderCompilerBackend 2: hlsl vulkan1.3 spirv1.6 O0 -g autobind automap sets(vs0,ps1)";

// Atomic because compiles may run on several threads at once.
std::atomic<uint64_t> RealCompileCount{0};

// The text goes into the cache key as well as into messages, so rewording it orphans existing
// entries.
const char* StageName(EStage Stage)
{
	switch (Stage)
	{
	case EStage::Vertex:
		return "vertex";
	case EStage::Pixel:
		return "pixel";
	case EStage::Compute:
		return "compute";
	}
	return "unknown";
}

shaderc_shader_kind ShadercKind(EStage Stage)
{
	switch (Stage)
	{
	case EStage::Vertex:
		return shaderc_vertex_shader;
	case EStage::Pixel:
		return shaderc_fragment_shader;
	case EStage::Compute:
		return shaderc_compute_shader;
	}
	return shaderc_vertex_shader;
}

// Resolves #include through the caller's resolver and records every file it hands out. glslang
// ignores `#pragma once`, so a file already included in this compilation comes back empty: every
// include is once-only.
class FVirtualIncluder final : public shaderc::CompileOptions::IncluderInterface
{
public:
	FVirtualIncluder(const FSourceResolver& InResolver, const std::string& MainFile, std::vector<FIncludedFile>& OutIncludes)
		: Resolver(InResolver)
		, Includes(OutIncludes)
	{
		// The main file counts as included from the start, so an include that leads back to it
		// comes back empty instead of recursing. It is normalized in the same way as the includes,
		// or the paths would not compare equal.
		Included.insert(ResolveIncludePath("/", MainFile));
	}

	shaderc_include_result* GetInclude(const char* Requested, shaderc_include_type, const char* Requesting, size_t) override
	{
		auto* Include = new FInclude;
		const std::string Path = ResolveIncludePath(Requesting, Requested);
		if (Path.empty())
		{
			Include->Content = std::string("include \"") + Requested + "\" climbs above the virtual root";
		}
		else if (Included.count(Path) != 0)
		{
			// Success with empty content: the name is set, so shaderc does not take it for a
			// failure.
			Include->Name = Path;
		}
		else if (std::optional<std::string> Text = CallResolver(Path))
		{
			Included.insert(Path);
			// The hash has to be taken before Text is moved into Content below.
			Includes.push_back({Path, Fnv1a64(*Text)});
			Include->Name = Path;
			Include->Content = std::move(*Text);
		}
		else
		{
			Include->Content = std::string("cannot resolve include \"") + Requested + "\" (virtual path " + Path + ")";
		}
		// An empty source name is how shaderc tells a failed include; Content is then the message.
		Include->Result = {Include->Name.data(), Include->Name.size(), Include->Content.data(), Include->Content.size(), Include};
		return &Include->Result;
	}

	// Frees the FInclude allocated in GetInclude. Its strings back the pointers in Result, so they
	// have to live until shaderc calls this.
	void ReleaseInclude(shaderc_include_result* Result) override { delete static_cast<FInclude*>(Result->user_data); }

private:
	struct FInclude
	{
		shaderc_include_result Result{};
		std::string Name;
		std::string Content;
	};

	// The resolver is the caller's code; an exception must not unwind through shaderc's C frames.
	std::optional<std::string> CallResolver(const std::string& Path)
	{
		try
		{
			return Resolver(Path);
		}
		catch (...)
		{
			return std::nullopt;
		}
	}

	// Both references belong to the caller of the compile and must outlive the options object that
	// owns this includer.
	const FSourceResolver& Resolver;
	std::set<std::string> Included;
	std::vector<FIncludedFile>& Includes;
};

void SetCommonOptions(shaderc::CompileOptions& Options)
{
	Options.SetSourceLanguage(shaderc_source_language_hlsl);
	Options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
	Options.SetTargetSpirv(shaderc_spirv_version_1_6);
	// Gives resources without an explicit register a binding, which AssignDescriptorSet needs
	// because it overwrites existing decorations and cannot add new ones.
	Options.SetAutoBindUniforms(true);
	Options.SetAutoMapLocations(true);
	// Optimising strips names, and reflection binds by name.
	Options.SetOptimizationLevel(shaderc_optimization_level_zero);
	Options.SetGenerateDebugInfo();
	// No SetHlslFunctionality1: its decorations need a device extension lavapipe lacks.
}

std::string ComputeCacheKey(const FCompileRequest& Request, std::string_view Source)
{
	uint64_t Hash = Fnv1a64(CacheFormatVersion);
	// Length-prefixed fields, so ("AB","C") and ("A","BC") never hash alike.
	auto Field = [&Hash](std::string_view Value) {
		// ("AB","C") is hashed as 2:AB1:C, while ("A","BC") gives 1:A2:BC.
		Hash = Fnv1a64(std::to_string(Value.size()) + ":", Hash);
		Hash = Fnv1a64(Value, Hash);
	};
	Field(StageName(Request.Stage));
	Field(Request.EntryPoint);
	Field(Request.VirtualPath); // lands in the module's debug strings
	// Fixes how many of the following fields are defines, so a define cannot be mistaken for the
	// source. Their order counts too: the same defines listed in another order give another key.
	Field(std::to_string(Request.Defines.size()));
	for (const auto& [Name, Value] : Request.Defines)
	{
		Field(Name);
		Field(Value);
	}
	Field(Source);
	return HashToHex(Hash);
}

// An entry is current when every file it included still reads as it did.
bool IncludesAreCurrent(const std::vector<FIncludedFile>& Includes, const FSourceResolver& Resolver)
{
	for (const FIncludedFile& Include : Includes)
	{
		std::optional<std::string> Text;
		try
		{
			Text = Resolver(Include.VirtualPath);
		}
		catch (...)
		{
			// An include that cannot be read makes the entry stale instead of failing the request;
			// the compile that follows then reports the problem if the file is still needed.
			return false;
		}
		if (!Text || Fnv1a64(*Text) != Include.ContentHash)
		{
			return false;
		}
	}
	return true;
}

FCompileResult CompileImpl(const FCompileRequest& Request, const FSourceResolver& Resolver)
{
	FCompileResult Result;
	const std::string& Path = Request.VirtualPath;

	std::optional<std::string> Source;
	try
	{
		// Read even when the cache will answer, because the source text is part of the key.
		Source = Resolver(Path);
	}
	catch (const std::exception& Error)
	{
		Result.Errors = "reading shader source " + Path + " failed: " + Error.what();
		return Result;
	}
	if (!Source)
	{
		Result.Errors = "cannot read shader source " + Path;
		return Result;
	}

	Result.CacheKey = ComputeCacheKey(Request, *Source);

	std::string CachePath;
	if (!Request.CacheDir.empty())
	{
		CachePath = GetCacheFilePath(Request.CacheDir, Result.CacheKey);
		FCacheEntry Entry;
		const ECacheRead Read = ReadCacheEntry(CachePath, Result.CacheKey, Entry);
		// A stale entry falls through without a warning. The key is unchanged, so the write at the
		// end replaces that file.
		if (Read == ECacheRead::Found && IncludesAreCurrent(Entry.Includes, Resolver))
		{
			// Entries hold no compiler log, so a hit does not repeat the warnings of the original
			// compile.
			Result.Spirv = std::move(Entry.Spirv);
			Result.Reflection = std::move(Entry.Reflection);
			Result.bFromCache = true;
			Result.bSucceeded = true;
			return Result;
		}
		if (Read == ECacheRead::Corrupt)
		{
			Result.Warnings += "cache entry " + CachePath + " is unreadable or corrupt; recompiled\n";
		}
	}

	// Filled by the includer during compilation. It is declared before Options, so it outlives the
	// includer that refers to it.
	std::vector<FIncludedFile> Includes;
	shaderc::CompileOptions Options;
	SetCommonOptions(Options);
	for (const auto& [Name, Value] : Request.Defines)
	{
		Options.AddMacroDefinition(Name, Value);
	}
	Options.SetIncluder(std::make_unique<FVirtualIncluder>(Resolver, Path, Includes));
	// Counted before the call, so failed compilations are included.
	RealCompileCount.fetch_add(1);
	const shaderc::Compiler Compiler;
	const shaderc::SpvCompilationResult Output =
		Compiler.CompileGlslToSpv(*Source, ShadercKind(Request.Stage), Path.c_str(), Request.EntryPoint.c_str(), Options);
	const std::string Log = Output.GetErrorMessage();
	const std::string MissingEntry =
		"entry point '" + Request.EntryPoint + "' (" + StageName(Request.Stage) + " shader) not found in " + Path + "\n";
	if (Output.GetCompilationStatus() != shaderc_compilation_status_success)
	{
		// shaderc reports a missing entry point only as a warning, followed by a vague failure.
		Result.Errors = (Log.find("Entry point not found") != std::string::npos ? MissingEntry : std::string()) + Log;
		return Result;
	}
	Result.Warnings += Log;
	Result.Spirv.assign(Output.cbegin(), Output.cend());
	// A successful status is not taken as proof that the requested entry point is in the module
	// under the right stage.
	if (!HasEntryPoint(Result.Spirv, Request.EntryPoint, Request.Stage))
	{
		Result.Errors = MissingEntry + Log;
		Result.Spirv.clear();
		return Result;
	}

	// Bindings first, then reflection, so what is reflected is exactly what the module says.
	if (!AssignDescriptorSet(Result.Spirv, DescriptorSetForStage(Request.Stage), Result.Errors) ||
		!Reflect(Result.Spirv, Request.Stage, Result.Reflection, Result.Errors))
	{
		// Either step may have stopped halfway, with some words patched or some resources listed,
		// so both outputs are dropped.
		Result.Spirv.clear();
		Result.Reflection = {};
		return Result;
	}
	// Set before the cache is written: a failed write costs a recompile next time and adds a
	// warning, but the shader itself is good.
	Result.bSucceeded = true;

	if (!CachePath.empty())
	{
		std::string CacheError;
		if (!WriteCacheEntry(CachePath, Result.CacheKey, FCacheEntry{std::move(Includes), Result.Spirv, Result.Reflection}, CacheError))
		{
			Result.Warnings += CacheError + "\n";
		}
	}
	return Result;
}

} // namespace

FCompileResult Compile(const FCompileRequest& Request, const FSourceResolver& Resolver)
{
	try
	{
		return CompileImpl(Request, Resolver);
	}
	catch (const std::exception& Error)
	{
		// Starts from a fresh result, so nothing half-filled by CompileImpl gets out; the cache
		// key is empty in this case.
		FCompileResult Result;
		Result.Errors = std::string("shader compile of ") + Request.VirtualPath + " failed: " + Error.what();
		return Result;
	}
}

uint64_t GetRealCompileCount()
{
	return RealCompileCount.load();
}

std::string ResolveIncludePath(const std::string& IncludingFile, const std::string& Requested)
{
	std::string Joined;
	if (!Requested.empty() && Requested.front() == '/')
	{
		Joined = Requested;
	}
	else
	{
		// The text up to and including the last slash is the directory. From
		// /Engine/Private/A.usf, ../Public/B.ush joins to /Engine/Private/../Public/B.ush, which
		// folds to /Engine/Public/B.ush.
		const size_t Slash = IncludingFile.rfind('/');
		Joined = (Slash == std::string::npos ? std::string("/") : IncludingFile.substr(0, Slash + 1)) + Requested;
	}

	std::vector<std::string> Parts;
	size_t Start = 0;
	// Start reaches size() when the path ends in a slash, giving one last empty part. After the
	// final part Start is size() + 1 and the loop ends.
	while (Start <= Joined.size())
	{
		size_t End = Joined.find('/', Start);
		if (End == std::string::npos)
		{
			End = Joined.size();
		}
		const std::string Part = Joined.substr(Start, End - Start);
		if (Part == "..")
		{
			if (Parts.empty())
			{
				return {};
			}
			Parts.pop_back();
		}
		else if (!Part.empty() && Part != ".")
		{
			// Dropping empty parts folds a doubled slash, so that one file has one spelling in the
			// includer's set and in the cache entry.
			Parts.push_back(Part);
		}
		Start = End + 1;
	}

	std::string Normalized;
	for (const std::string& Part : Parts)
	{
		Normalized += "/" + Part;
	}
	return Normalized;
}

} // namespace ShaderCompilerBackend
