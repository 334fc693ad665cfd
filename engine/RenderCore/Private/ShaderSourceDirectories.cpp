/*
 * Keeps one process-wide table from virtual shader folders to real directories and resolves
 * virtual file paths through it. Mappings have to be added before the paths beneath them are
 * resolved; the deepest matching folder wins.
 */
#include "ShaderCore.h"
#include "Misc/Paths.h"

#include <mutex>

namespace
{
std::mutex GMappingsMutex;

TArray<TPair<FString, FString>>& Mappings()
{
	// Built on first use, so a static initialiser in another source file can already add mappings.
	static TArray<TPair<FString, FString>> Instance;
	return Instance;
}
}

void AddShaderSourceDirectoryMapping(const FString& VirtualShaderDirectory, const FString& RealShaderDirectory)
{
	checkf(VirtualShaderDirectory.StartsWith(FString(TEXT("/"))), TEXT("VirtualShaderDirectory must start with '/': %s"), *VirtualShaderDirectory);
	// Lookup appends the '/' itself, so a key ending in one would never match an ordinary path.
	checkf(!VirtualShaderDirectory.EndsWith(FString(TEXT("/"))), TEXT("VirtualShaderDirectory must not end with '/': %s"), *VirtualShaderDirectory);
	std::lock_guard Lock(GMappingsMutex);
	for (const TPair<FString, FString>& Mapping : Mappings())
	{
		if (Mapping.Key == VirtualShaderDirectory)
		{
			// Mapping the same folder again (a module loaded twice) changes nothing.
			checkf(Mapping.Value == RealShaderDirectory, TEXT("Directory %s is already mapped to %s"), *VirtualShaderDirectory, *Mapping.Value);
			return;
		}
	}
	Mappings().Add({VirtualShaderDirectory, RealShaderDirectory});
}

void ResetAllShaderSourceDirectoryMappings()
{
	std::lock_guard Lock(GMappingsMutex);
	Mappings().Empty();
}

const TArray<TPair<FString, FString>>& AllShaderSourceDirectoryMappings()
{
	return Mappings();
}

FString GetShaderSourceFilePath(const FString& VirtualFilePath)
{
	std::lock_guard Lock(GMappingsMutex);
	const TPair<FString, FString>* Best = nullptr;
	for (const TPair<FString, FString>& Mapping : Mappings())
	{
		// The added '/' keeps "/Engine" from matching "/EngineExtra/A.usf".
		const bool bUnder = VirtualFilePath.StartsWith(Mapping.Key + TEXT("/"));
		if (bUnder && (!Best || Mapping.Key.Len() > Best->Key.Len()))
		{
			Best = &Mapping;
		}
	}
	// With "/Engine" and "/Engine/Private" mapped, "/Engine/Private/A.usf" picks the second;
	// Mid(15 + 1) leaves "A.usf" to join to its directory. An unmapped path gives an empty string.
	return Best ? FPaths::Combine(Best->Value, VirtualFilePath.Mid(Best->Key.Len() + 1)) : FString();
}
