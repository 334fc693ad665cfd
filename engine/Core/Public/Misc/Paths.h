/*
 * Path helpers without state. Combine turns a mix of raw and FString parts into one array of
 * character pointers, so a single non-template function can do the joining.
 */
#pragma once

#include "Containers/UnrealString.h"

class CORE_API FPaths
{
public:
	// Joins the parts with one '/' between each two.
	template <typename... PathTypes>
	static FString Combine(PathTypes&&... InPaths)
	{
		// These pointers borrow from the arguments, which outlive the call to CombineInternal.
		const TCHAR* Paths[] = {GetTCHARPtr(InPaths)...};
		FString Out;
		CombineInternal(Out, Paths, int32(sizeof...(InPaths)));
		return Out;
	}

	static void CombineInternal(FString& OutPath, const TCHAR** Paths, int32 NumPaths);
	static bool FileExists(const FString& Path);
	static bool DirectoryExists(const FString& Path);
	static FString GetPath(const FString& Path);
	static FString GetCleanFilename(const FString& Path);

private:
	static const TCHAR* GetTCHARPtr(const TCHAR* Ptr) { return Ptr; }
	static const TCHAR* GetTCHARPtr(const FString& Str) { return *Str; }
};
