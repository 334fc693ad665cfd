#pragma once

// Reading input files without trusting them, and writing outputs that appear whole or not at all.
// Every failure is an FHostError whose message names the file and the reason.

#include "CoreTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Bytes read in order, from a file or from memory; readers ask for what they need next.
class FHostByteSource
{
public:
	explicit FHostByteSource(std::string InName) : Name(std::move(InName)) {}
	virtual ~FHostByteSource() = default;

	// Reads up to Size bytes into Out; fewer only at the end.
	virtual size_t Read(uint8* Out, size_t Size) = 0;
	// The bytes still to come, where that is known beforehand (a regular file, memory).
	virtual std::optional<uint64> KnownRemaining() const = 0;
	// The path, for messages.
	const std::string& GetName() const { return Name; }

private:
	std::string Name;
};

// A file opened for reading. A folder, or a file that cannot be opened, fails here; a pipe or a
// device is read as it comes, without a size.
class FHostInputFile final : public FHostByteSource
{
public:
	explicit FHostInputFile(const std::filesystem::path& Path);
	~FHostInputFile() override;
	FHostInputFile(const FHostInputFile&) = delete;
	FHostInputFile& operator=(const FHostInputFile&) = delete;

	size_t Read(uint8* Out, size_t Size) override;
	std::optional<uint64> KnownRemaining() const override;

private:
	int Descriptor = -1;
	std::optional<uint64> Remaining;
};

class FHostMemorySource final : public FHostByteSource
{
public:
	FHostMemorySource(const uint8* InData, size_t InSize, std::string Name) : FHostByteSource(std::move(Name)), Data(InData), Size(InSize) {}

	size_t Read(uint8* Out, size_t Count) override;
	std::optional<uint64> KnownRemaining() const override { return Size - At; }

private:
	const uint8* Data;
	size_t Size;
	size_t At = 0;
};

// Output files that appear together once every one is complete, or not at all, also when the run
// is signalled, killed, or runs beside another. MakeFolder and Add lock the folders written into
// (another run into them waits; what a run that is gone left there is mended) and check their places
// before any work is done; Write keeps the content in memory; Commit makes the folders, writes each
// file under a temporary name beside its target and renames them all into place. A single file needs
// only its rename; for several, a journal in each folder, written before the first rename, lets the
// next run go back to the earlier files or on to the new ones after a kill. A Commit that fails or
// is signalled removes its temporaries and the folders it made, and puts back the earlier files of
// the targets it had already renamed into place. A replaced file keeps its mode and, where the run
// may set it, its owner.
class FHostOutputFiles
{
public:
	FHostOutputFiles() = default;
	~FHostOutputFiles() = default;
	FHostOutputFiles(const FHostOutputFiles&) = delete;
	FHostOutputFiles& operator=(const FHostOutputFiles&) = delete;

	// Directory and its missing parents, made by Commit; fails now if they cannot be.
	void MakeFolder(const std::filesystem::path& Directory);
	// Fails now unless a file can be made at Path: its folder exists or is to be made.
	void Add(const std::filesystem::path& Path);
	// Fails (a usage error) if an added output is Input, through links, or lies inside it when it
	// is a folder.
	void RefuseInput(const std::filesystem::path& Input) const;
	// The whole content of an added file.
	void Write(const std::filesystem::path& Path, std::vector<uint8> Bytes);
	// Every added file must have been written.
	void Commit();

private:
	struct FPending
	{
		std::filesystem::path Path;
		// The file renamed: Path, or what Path links to.
		std::filesystem::path Target;
		std::filesystem::path Temporary;
		// A second name of the file that Target held before, while Commit renames.
		std::filesystem::path Earlier;
		std::vector<uint8> Bytes;
		bool bWritten = false;
		// Target held a file when the commit began.
		bool bReplaces = false;
		bool bRenamed = false;
	};
	FPending& Find(const std::filesystem::path& Path);
	bool IsFolderToMake(const std::filesystem::path& Directory) const;
	void WriteTemporary(FPending& File);
	void KeepEarlier(FPending& File);
	void RollBack();

	std::vector<FPending> Pending;
	// Parents first.
	std::vector<std::filesystem::path> FoldersToMake;
	std::vector<std::filesystem::path> MadeFolders;
	std::vector<std::filesystem::path> Journals;
	bool bCommitted = false;
};
