#include "HostFiles.h"

#include "HostCommand.h"
#include "HostOutputFolders.h"
#include "HostSignals.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
	// On disk before a rename can put it in place, so that a power loss leaves the earlier file
	// or the whole new one.
	if (fsync(Descriptor) != 0)
	{
		const int Error = errno;
		close(Descriptor);
		FailInput("cannot write " + Name + ": " + Reason(Error));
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
			FailInput("cannot write into " + Directory.string() + ": " + Existing.string() + (Error ? ": " + Reason(Error.value()) : " is not a folder"));
		}
		// The folder that will hold the new ones, so that two runs making them take turns.
		LockHostOutputFolder(Existing);
		if (!Missing.empty() && access(Existing.c_str(), W_OK | X_OK) != 0)
		{
			FailInput("cannot make the folder " + Missing.back().string() + ": " + Reason(errno));
		}
	}
	else if (Existing.empty() && !Missing.empty())
	{
		LockHostOutputFolder(".");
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
		// Read, not followed: a link to a file not made yet names it all the same.
		fs::path Linked = fs::read_symlink(Path, Error);
		if (!Error && Linked.is_relative())
		{
			Linked = Path.parent_path() / Linked;
		}
		File.Target = Error ? Path : fs::weakly_canonical(Linked, Error);
		if (Error)
		{
			FailInput("cannot write " + Path.string() + ": " + Reason(Error.value()));
		}
	}
	const fs::file_status Status = fs::status(File.Target, Error);
	if (Error && Error != std::errc::no_such_file_or_directory && Error != std::errc::not_a_directory)
	{
		FailInput("cannot write " + Path.string() + ": " + Reason(Error.value()));
	}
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
		LockHostOutputFolder(Directory);
		FHostSignalDeferral Deferral;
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

void FHostOutputFiles::RefuseInput(const fs::path& Input) const
{
	std::error_code Error;
	const fs::path Resolved = fs::weakly_canonical(Input, Error);
	if (Error)
	{
		return;
	}
	const bool bFolder = fs::is_directory(Resolved, Error);
	for (const FPending& File : Pending)
	{
		const fs::path Output = fs::weakly_canonical(File.Target, Error);
		if (Error)
		{
			continue;
		}
		if (Output == Resolved)
		{
			FailUsage("the output " + File.Path.string() + " is the input " + Input.string());
		}
		if (bFolder && std::mismatch(Resolved.begin(), Resolved.end(), Output.begin(), Output.end()).first == Resolved.end())
		{
			FailUsage("the output " + File.Path.string() + " is inside the input folder " + Input.string());
		}
	}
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

namespace
{
// Stops a commit that a signal came into; its rollback follows, then the signal's end of the run.
void StopIfSignalled()
{
	if (HostSignalPending() != 0)
	{
		throw FHostError(HostExitInput, "interrupted");
	}
}

// For tests that signal or kill a run at a chosen moment of its commit: true once, when the test
// setting Variable names Count; the run then says Message on stderr.
bool IsTestPause(const char* Variable, size_t Count, const char* Message)
{
	const char* Setting = std::getenv(Variable);
	if (!Setting || std::to_string(Count) != Setting)
	{
		return false;
	}
	std::fprintf(stderr, "velmora: %s\n", Message);
	std::fflush(stderr);
	return true;
}

// VELMORA_TEST_PAUSE_AFTER_RENAMES=K stops the commit once K files are renamed into place (0: all
// written, none renamed yet), says so on stderr and waits there for a signal.
void PauseForTest(size_t Renamed)
{
	if (IsTestPause("VELMORA_TEST_PAUSE_AFTER_RENAMES", Renamed, ("paused after " + std::to_string(Renamed) + " renames").c_str()))
	{
		while (HostSignalPending() == 0)
		{
			usleep(1000);
		}
	}
}

// VELMORA_TEST_PAUSE_IN_ROLLBACK=K stops a commit that goes back once it has put K files back, says
// so, and waits there to be killed.
void PauseInRollBackForTest(size_t PutBack)
{
	if (IsTestPause("VELMORA_TEST_PAUSE_IN_ROLLBACK", PutBack, ("paused after putting back " + std::to_string(PutBack) + " files").c_str()))
	{
		for (;;)
		{
			usleep(1000);
		}
	}
}

fs::path FolderOf(const fs::path& Target)
{
	return Target.has_parent_path() ? Target.parent_path() : fs::path(".");
}
}

void FHostOutputFiles::WriteTemporary(FPending& File)
{
	struct stat Earlier;
	const bool bReplaces = stat(File.Target.c_str(), &Earlier) == 0;
	File.bReplaces = bReplaces;
	for (int Attempt = 0;; ++Attempt)
	{
		const fs::path Temporary = HiddenBeside(File.Target, "-", Attempt);
		const int Descriptor = open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if (Descriptor >= 0)
		{
			File.Temporary = Temporary;
			if (bReplaces)
			{
				// The owner only where this run may give it (root, or a group of its own); the mode
				// after, since a change of owner clears the set-id bits.
				if (fchown(Descriptor, Earlier.st_uid, Earlier.st_gid) != 0)
				{
					(void)!fchown(Descriptor, uid_t(-1), Earlier.st_gid);
				}
				fchmod(Descriptor, Earlier.st_mode & 07777);
			}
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

void FHostOutputFiles::KeepEarlier(FPending& File)
{
	std::error_code Ignored;
	if (!fs::is_regular_file(File.Target, Ignored))
	{
		return;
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
			return;
		}
		FailInput("cannot write " + File.Path.string() + ": the earlier file cannot be kept: " + Reason(Error ? Error.value() : LinkError));
	}
}

void FHostOutputFiles::RollBack()
{
	// The earlier files back first, the new content last, as a later run would mend it. A single
	// output keeps no second name of the file it replaced: once renamed, it stays.
	MarkHostCommitsGoingBack(Journals);
	size_t PutBack = 0;
	for (FPending& File : Pending)
	{
		if (File.bRenamed && File.Earlier.empty() && !File.bReplaces)
		{
			unlink(File.Target.c_str());
		}
		else if (File.bRenamed && std::rename(File.Earlier.c_str(), File.Target.c_str()) == 0)
		{
			File.Earlier.clear();
		}
		File.bRenamed = false;
		PauseInRollBackForTest(++PutBack);
	}
	for (const FPending& File : Pending)
	{
		for (const fs::path& Hidden : {File.Temporary, File.Earlier})
		{
			if (!Hidden.empty())
			{
				unlink(Hidden.c_str());
			}
		}
	}
	for (const fs::path& Journal : Journals)
	{
		unlink(Journal.c_str());
		unlink(GetGoingBackMark(Journal).c_str());
	}
	// Only folders left empty go; one that holds anything else stays.
	for (auto Folder = MadeFolders.rbegin(); Folder != MadeFolders.rend(); ++Folder)
	{
		rmdir(Folder->c_str());
	}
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
	// A signal from here on is held until the files are back as they were.
	FHostSignalDeferral Deferral;
	try
	{
		for (const fs::path& Folder : FoldersToMake)
		{
			std::error_code Error;
			if (fs::create_directory(Folder, Error))
			{
				MadeFolders.push_back(Folder);
			}
			else if (Error)
			{
				FailInput("cannot make the folder " + Folder.string() + ": " + Reason(Error.value()));
			}
			LockHostOutputFolder(Folder);
		}
		for (FPending& File : Pending)
		{
			StopIfSignalled();
			WriteTemporary(File);
		}
		// A single file goes in by one atomic rename; several need their earlier files, to go back to.
		if (Pending.size() > 1)
		{
			std::vector<FHostCommitEntry> Entries;
			for (FPending& File : Pending)
			{
				KeepEarlier(File);
				Entries.push_back({FolderOf(File.Target), File.Target.filename().string(), File.Temporary.filename().string(), File.Earlier.filename().string()});
			}
			Journals = WriteHostCommitJournals(Entries);
		}
		PauseForTest(0);
		for (size_t k = 0; k < Pending.size(); ++k)
		{
			StopIfSignalled();
			if (std::rename(Pending[k].Temporary.c_str(), Pending[k].Target.c_str()) != 0)
			{
				FailInput("cannot write " + Pending[k].Path.string() + ": " + Reason(errno));
			}
			Pending[k].bRenamed = true;
			Pending[k].Temporary.clear();
			PauseForTest(k + 1);
		}
		std::vector<fs::path> Folders;
		for (const FPending& File : Pending)
		{
			if (std::find(Folders.begin(), Folders.end(), FolderOf(File.Target)) == Folders.end())
			{
				Folders.push_back(FolderOf(File.Target));
			}
		}
		for (const fs::path& Folder : Folders)
		{
			SyncHostFolder(Folder);
		}
		// Up to here a signal still means the earlier files; past here only hidden names go.
		StopIfSignalled();
	}
	catch (...)
	{
		RollBack();
		throw;
	}
	for (FPending& File : Pending)
	{
		if (!File.Earlier.empty())
		{
			unlink(File.Earlier.c_str());
		}
	}
	for (const fs::path& Journal : Journals)
	{
		unlink(Journal.c_str());
	}
	bCommitted = true;
}
