/*
 * Joins path pieces and asks the file system about paths, passing each FString through UTF-8 to
 * std::filesystem. The two queries hit the disk, while the splitting functions work on the text
 * alone.
 */
#include "Misc/Paths.h"

#include <filesystem>

void FPaths::CombineInternal(FString& OutPath, const TCHAR** Paths, int32 NumPaths)
{
	OutPath = FString();
	for (int32 i = 0; i < NumPaths; ++i)
	{
		const FString Part(Paths[i]);
		if (Part.IsEmpty())
		{
			continue;
		}
		// One leading slash is dropped from later parts, so "/a" and "/b" give "/a/b"; the first
		// part keeps its slash and the result stays absolute.
		OutPath = OutPath.IsEmpty() ? Part : OutPath / (Part.StartsWith(FString(TEXT("/"))) ? Part.Mid(1) : Part);
	}
}

bool FPaths::FileExists(const FString& Path)
{
	// With an error code the query returns false on failure instead of throwing.
	std::error_code Error;
	return std::filesystem::is_regular_file(Path.ToUtf8(), Error);
}

bool FPaths::DirectoryExists(const FString& Path)
{
	std::error_code Error;
	return std::filesystem::is_directory(Path.ToUtf8(), Error);
}

FString FPaths::GetPath(const FString& Path)
{
	return FString(std::filesystem::path(Path.ToUtf8()).parent_path().string().c_str());
}

FString FPaths::GetCleanFilename(const FString& Path)
{
	return FString(std::filesystem::path(Path.ToUtf8()).filename().string().c_str());
}
