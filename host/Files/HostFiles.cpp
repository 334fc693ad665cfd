#include "HostFiles.h"

#include "HostCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string Reason(int Error)
{
	return std::strerror(Error);
}

// A hidden name beside Target, so that renames stay within one file system; Attempt tells
// candidates apart when one is taken.
fs::path HiddenBeside(const fs::path& Target, const char* Kind, int Attempt)
{
	const fs::path Directory = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
	return Directory / ("." + Target.filename().string() + ".velmora-" + std::to_string(getpid()) + Kind + std::to_string(Attempt));
}

// Writes all of Bytes into Descriptor and closes it, or fails naming Name.
void WriteWhole(int Descriptor, const std::vector<uint8>& Bytes, const std::string& Name)
{
	size_t Done = 0;
	while (Done < Bytes.size())
	{
		const ssize_t Count = write(Descriptor, Bytes.data() + Done, Bytes.size() - Done);
		if (Count < 0 && errno == EINTR)
		{
			continue;
		}
		if (Count <= 0)
		{
			const int Error = Count < 0 ? errno : EIO;
			close(Descriptor);
			FailInput("cannot write " + Name + ": " + Reason(Error));
		}
		Done += size_t(Count);
	}
	if (close(Descriptor) != 0)
	{
		FailInput("cannot write " + Name + ": " + Reason(errno));
	}
}
}

FHostInputFile::FHostInputFile(const fs::path& Path) : FHostByteSource(Path.string())
{
	// Opened without blocking, so that a pipe nobody writes to reads as empty instead of hanging.
	Descriptor = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (Descriptor < 0)
	{
		FailInput("cannot open " + GetName() + ": " + Reason(errno));
	}
	const auto Fail = [this](const std::string& Why)
	{
		close(Descriptor);
		Descriptor = -1;
		FailInput("cannot read " + GetName() + ": " + Why);
	};
	struct stat Status;
	if (fstat(Descriptor, &Status) != 0)
	{
		Fail(Reason(errno));
	}
	if (S_ISDIR(Status.st_mode))
	{
		Fail("it is a folder");
	}
	const int Flags = fcntl(Descriptor, F_GETFL);
	if (Flags < 0 || fcntl(Descriptor, F_SETFL, Flags & ~O_NONBLOCK) != 0)
	{
		Fail(Reason(errno));
	}
	if (S_ISREG(Status.st_mode))
	{
		Remaining = uint64(Status.st_size);
	}
}

FHostInputFile::~FHostInputFile()
{
	if (Descriptor >= 0)
	{
		close(Descriptor);
	}
}

size_t FHostInputFile::Read(uint8* Out, size_t Size)
{
	size_t Done = 0;
	while (Done < Size)
	{
		const ssize_t Count = read(Descriptor, Out + Done, Size - Done);
		if (Count < 0 && errno == EINTR)
		{
			continue;
		}
		if (Count < 0)
		{
			FailInput("cannot read " + GetName() + ": " + Reason(errno));
		}
		if (Count == 0)
		{
			break;
		}
		Done += size_t(Count);
	}
	if (Remaining)
	{
		// A file that changes while it is read only makes the estimate wrong, never the reading.
		*Remaining -= std::min<uint64>(*Remaining, Done);
	}
	return Done;
}

std::optional<uint64> FHostInputFile::KnownRemaining() const
{
	return Remaining;
}

size_t FHostMemorySource::Read(uint8* Out, size_t Count)
{
	const size_t Taken = std::min(Count, Size - At);
	if (Taken > 0)
	{
		std::memcpy(Out, Data + At, Taken);
	}
	At += Taken;
	return Taken;
}

FHostOutputFiles::~FHostOutputFiles()
{
	if (bCommitted)
	{
		return;
	}
	std::error_code Ignored;
	for (const FPending& File : Pending)
	{
		if (!File.Temporary.empty())
		{
			fs::remove(File.Temporary, Ignored);
		}
		if (!File.Earlier.empty())
		{
			fs::remove(File.Earlier, Ignored);
		}
	}
	// Only folders left empty go; one that holds anything else stays.
	for (auto Folder = MadeFolders.rbegin(); Folder != MadeFolders.rend(); ++Folder)
	{
		fs::remove(*Folder, Ignored);
	}
}

bool FHostOutputFiles::IsFolderToMake(const fs::path& Directory) const
{
	return std::find(FoldersToMake.begin(), FoldersToMake.end(), Directory) != FoldersToMake.end();
}

void FHostOutputFiles::MakeFolder(const fs::path& Directory)
{
	std::vector<fs::path> Missing;
	fs::path Existing = Directory;
	std::error_code Error;
	while (!Existing.empty() && !IsFolderToMake(Existing) && !fs::exists(fs::symlink_status(Existing, Error)))
	{
		Missing.push_back(Existing);
		Existing = Existing.parent_path();
	}
	if (!Existing.empty() && !IsFolderToMake(Existing))
	{
		if (!fs::is_directory(Existing, Error))
		{
			FailInput("cannot write into " + Directory.string() + ": " + Existing.string() + " is not a folder");
		}
		if (!Missing.empty() && access(Existing.c_str(), W_OK | X_OK) != 0)
		{
			FailInput("cannot make the folder " + Missing.back().string() + ": " + Reason(errno));
		}
	}
	FoldersToMake.insert(FoldersToMake.end(), Missing.rbegin(), Missing.rend());
}

void FHostOutputFiles::Add(const fs::path& Path)
{
	if (bCommitted)
	{
		throw std::logic_error("FHostOutputFiles::Add after Commit");
	}
	for (const FPending& File : Pending)
	{
		if (File.Path == Path)
		{
			FailUsage("the output " + Path.string() + " is named twice");
		}
	}
	FPending File;
	File.Path = Path;
	std::error_code Error;
	File.Target = Path;
	// Through a link to the file it names, so that the link stays a link.
	if (fs::is_symlink(fs::symlink_status(Path, Error)))
	{
		File.Target = fs::weakly_canonical(Path, Error);
		if (Error)
		{
			FailInput("cannot write " + Path.string() + ": " + Error.message());
		}
	}
	const fs::file_status Status = fs::status(File.Target, Error);
	if (fs::is_directory(Status))
	{
		FailInput("cannot write " + Path.string() + ": it is a folder");
	}
	if (fs::exists(Status) && !fs::is_regular_file(Status))
	{
		FailInput("cannot write " + Path.string() + ": it is not a regular file");
	}
	// A file made and removed again proves the place, unless its folder is still to be made.
	const fs::path Directory = File.Target.has_parent_path() ? File.Target.parent_path() : fs::path(".");
	if (!IsFolderToMake(Directory))
	{
		const fs::path Probe = Directory / ("." + File.Target.filename().string() + ".velmora-" + std::to_string(getpid()) + "-probe");
		const int Descriptor = open(Probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (Descriptor < 0 && errno != EEXIST)
		{
			FailInput("cannot write " + Path.string() + ": " + Reason(errno));
		}
		if (Descriptor >= 0)
		{
			close(Descriptor);
			unlink(Probe.c_str());
		}
	}
	Pending.push_back(std::move(File));
}

FHostOutputFiles::FPending& FHostOutputFiles::Find(const fs::path& Path)
{
	for (FPending& File : Pending)
	{
		if (File.Path == Path)
		{
			return File;
		}
	}
	throw std::logic_error("FHostOutputFiles: " + Path.string() + " was not added");
}

void FHostOutputFiles::Write(const fs::path& Path, std::vector<uint8> Bytes)
{
	FPending& File = Find(Path);
	File.Bytes = std::move(Bytes);
	File.bWritten = true;
}

void FHostOutputFiles::Commit()
{
	for (const FPending& File : Pending)
	{
		if (!File.bWritten)
		{
			throw std::logic_error("FHostOutputFiles: " + File.Path.string() + " was never written");
		}
	}
	for (const fs::path& Folder : FoldersToMake)
	{
		std::error_code Error;
		if (fs::create_directory(Folder, Error))
		{
			MadeFolders.push_back(Folder);
		}
		else if (Error)
		{
			FailInput("cannot make the folder " + Folder.string() + ": " + Error.message());
		}
	}
	for (FPending& File : Pending)
	{
		for (int Attempt = 0;; ++Attempt)
		{
			const fs::path Temporary = HiddenBeside(File.Target, "-", Attempt);
			const int Descriptor = open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
			if (Descriptor >= 0)
			{
				File.Temporary = Temporary;
				WriteWhole(Descriptor, File.Bytes, File.Path.string());
				break;
			}
			if (errno != EEXIST || Attempt > 100)
			{
				FailInput("cannot write " + File.Path.string() + ": " + Reason(errno));
			}
		}
		std::vector<uint8>().swap(File.Bytes);
	}
	// The earlier files, kept under a second name until every rename has succeeded, so that a
	// rename that fails part of the way can put them back.
	for (FPending& File : Pending)
	{
		std::error_code Ignored;
		if (!fs::is_regular_file(File.Target, Ignored))
		{
			continue;
		}
		for (int Attempt = 0;; ++Attempt)
		{
			const fs::path Earlier = HiddenBeside(File.Target, "-earlier-", Attempt);
			const int LinkError = link(File.Target.c_str(), Earlier.c_str()) == 0 ? 0 : errno;
			if (LinkError == EEXIST && Attempt < 100)
			{
				continue;
			}
			// Where the file system has no hard links, a copy serves.
			std::error_code Error;
			if (LinkError == 0 || (LinkError != EEXIST && fs::copy_file(File.Target, Earlier, Error)))
			{
				File.Earlier = Earlier;
				break;
			}
			FailInput("cannot write " + File.Path.string() + ": the earlier file cannot be kept: " + (Error ? Error.message() : Reason(LinkError)));
		}
	}
	for (size_t k = 0; k < Pending.size(); ++k)
	{
		std::error_code Error;
		fs::rename(Pending[k].Temporary, Pending[k].Target, Error);
		if (Error)
		{
			for (size_t j = 0; j < k; ++j)
			{
				std::error_code Ignored;
				if (Pending[j].Earlier.empty())
				{
					fs::remove(Pending[j].Target, Ignored);
				}
				else
				{
					fs::rename(Pending[j].Earlier, Pending[j].Target, Ignored);
					Pending[j].Earlier.clear();
				}
			}
			FailInput("cannot write " + Pending[k].Path.string() + ": " + Error.message());
		}
	}
	for (FPending& File : Pending)
	{
		std::error_code Ignored;
		if (!File.Earlier.empty())
		{
			fs::remove(File.Earlier, Ignored);
		}
	}
	bCommitted = true;
}
