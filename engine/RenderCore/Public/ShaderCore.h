#pragma once

#include "CoreMinimal.h"

#ifndef RENDERCORE_API
#define RENDERCORE_API DLLEXPORT
#endif

// Maps a virtual shader directory such as "/Plugin/Name" onto a real folder. The virtual
// directory starts with '/' and has no trailing separator; a mapping, once made, stays.
RENDERCORE_API void AddShaderSourceDirectoryMapping(const FString& VirtualShaderDirectory, const FString& RealShaderDirectory);
RENDERCORE_API void ResetAllShaderSourceDirectoryMappings();
RENDERCORE_API const TArray<TPair<FString, FString>>& AllShaderSourceDirectoryMappings();
// The real file of a virtual shader path through the longest matching mapping; empty when none maps it.
RENDERCORE_API FString GetShaderSourceFilePath(const FString& VirtualFilePath);
