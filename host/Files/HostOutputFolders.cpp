#include "HostOutputFolders.h"

#include "HostCommand.h"
#include "HostSignals.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct FHeldFolder
{
	dev_t Device;
	ino_t Inode;
	bool bMended;
};
// Held until the run ends: the descriptors stay open, and the kernel lets go of them then. A deque,
// so that a folder's record stays where it is as others are added.
std::deque<FHeldFolder> GHeldFolders;

const char* const JournalHeader = "velmora commit journal 1\n";
const char* const JournalTrailer = "end\n";

// What a velmora run leaves in a folder it writes into: .NAME.velmora-PID-N (new content),
// .NAME.velmora-PID-earlier-N (the file it replaces), .NAME.velmora-PID-probe, and its journal with
// the journal's mark of a commit going back.
bool IsLeftoverName(const std::string& Name)
{
	static const std::regex Pattern(R"(\..+\.velmora-[0-9]+-([0-9]+|earlier-[0-9]+|probe)|\.velmora-[0-9]+-[0-9a-f]+\.journal(-part|-back)?)");
	return std::regex_match(Name, Pattern);
}

bool IsJournalName(const std::string& Name)
{
	static const std::regex Pattern(R"(\.velmora-[0-9]+-[0-9a-f]+\.journal)");
	return std::regex_match(Name, Pattern);
}

bool Exists(const fs::path& Path)
{
	struct stat Status;
	return lstat(Path.c_str(), &Status) == 0;
}

void AppendField(std::string& Out, const std::string& Field)
{
	Out += std::to_string(Field.size()) + ":" + Field;
}

std::optional<std::string> ReadField(std::istream& In)
{
	size_t Size = 0;
	if (!(In >> Size) || In.get() != ':' || Size > 4096)
	{
		return std::nullopt;
	}
	std::string Field(Size, '\0');
	if (!In.read(Field.data(), std::streamsize(Size)))
	{
		return std::nullopt;
	}
	return Field;
}

std::optional<std::vector<FHostCommitEntry>> ReadJournal(const fs::path& Path)
{
	std::ifstream File(Path, std::ios::binary);
	std::stringstream Text;
	Text << File.rdbuf();
	std::string Line;
	if (!std::getline(Text, Line) || Line + "\n" != JournalHeader)
	{
		return std::nullopt;
	}
	std::vector<FHostCommitEntry> Entries;
	while (Text.peek() != 'e')
	{
		FHostCommitEntry Entry;
		const std::optional<std::string> Folder = ReadField(Text), Target = ReadField(Text), Temporary = ReadField(Text), Earlier = ReadField(Text);
		if (!Folder || !Target || !Temporary || !Earlier || Text.get() != '\n')
		{
			return std::nullopt;
		}
		// Names in their folder, nothing that leads out of it.
		for (const std::string* Name : {&*Target, &*Temporary, &*Earlier})
		{
			if (Name->find('/') != std::string::npos || *Name == "." || *Name == "..")
			{
				return std::nullopt;
			}
		}
		if (Target->empty() || Temporary->empty() || !fs::path(*Folder).is_absolute())
		{
			return std::nullopt;
		}
		Entries.push_back({*Folder, *Target, *Temporary, *Earlier});
	}
	if (!std::getline(Text, Line) || Line + "\n" != JournalTrailer || Entries.empty())
	{
		return std::nullopt;
	}
	return Entries;
}

std::vector<fs::path> FoldersOf(const std::vector<FHostCommitEntry>& Entries)
{
	std::vector<fs::path> Folders;
	for (const FHostCommitEntry& Entry : Entries)
	{
		if (std::find(Folders.begin(), Folders.end(), Entry.Folder) == Folders.end())
		{
			Folders.push_back(Entry.Folder);
		}
	}
	return Folders;
}

// Takes Folder's lock if it is free or already this run's; with bWait, waits for it.
enum class ELock { Taken, Held, Busy, NoFolder };
ELock LockFolder(const fs::path& Folder, bool bWait, FHeldFolder** Held)
{
	const int Descriptor = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (Descriptor < 0)
	{
		if (errno == ENOENT || errno == ENOTDIR)
		{
			return ELock::NoFolder;
		}
		FailInput("cannot lock the folder " + Folder.string() + ": " + std::strerror(errno));
	}
	struct stat Status;
	fstat(Descriptor, &Status);
	for (FHeldFolder& Known : GHeldFolders)
	{
		if (Known.Device == Status.st_dev && Known.Inode == Status.st_ino)
		{
			close(Descriptor);
			*Held = &Known;
			return ELock::Held;
		}
	}
	if (flock(Descriptor, LOCK_EX | LOCK_NB) != 0)
	{
		if (!bWait)
		{
			close(Descriptor);
			return ELock::Busy;
		}
		std::fprintf(stderr, "velmora: %s\n", MakePrintableMessage("waiting for another velmora run that writes into " + Folder.string()).c_str());
		// Polled, so that a signal held by a commit that waits here still ends the wait.
		while (flock(Descriptor, LOCK_EX | LOCK_NB) != 0)
		{
			const int Error = errno;
			if ((Error != EWOULDBLOCK && Error != EINTR) || HostSignalPending() != 0)
			{
				close(Descriptor);
				FailInput("cannot lock the folder " + Folder.string() + ": " + (Error == EWOULDBLOCK ? std::string("interrupted") : std::strerror(Error)));
			}
			usleep(10000);
		}
	}
	GHeldFolders.push_back({Status.st_dev, Status.st_ino, false});
	*Held = &GHeldFolders.back();
	return ELock::Taken;
}

// Back to the earlier files unless every new file was renamed into place, then on to the new ones.
// Each step can be taken again after a kill: the new content goes last, so that a commit rolled
// back part of the way is rolled back again.
void Recover(const std::vector<FHostCommitEntry>& Entries, const std::string& JournalName)
{
	const std::vector<fs::path> Folders = FoldersOf(Entries);
	const bool bBack = std::any_of(Entries.begin(), Entries.end(), [](const FHostCommitEntry& Entry) { return Exists(Entry.Folder / Entry.Temporary); })
		|| std::any_of(Folders.begin(), Folders.end(), [&JournalName](const fs::path& Folder) { return Exists(GetGoingBackMark(Folder / JournalName)); });
	for (const FHostCommitEntry& Entry : Entries)
	{
		const fs::path Target = Entry.Folder / Entry.Target;
		if (bBack && !Exists(Entry.Folder / Entry.Temporary))
		{
			if (Entry.Earlier.empty())
			{
				unlink(Target.c_str());
			}
			else if (Exists(Entry.Folder / Entry.Earlier))
			{
				std::rename((Entry.Folder / Entry.Earlier).c_str(), Target.c_str());
			}
		}
	}
	for (const FHostCommitEntry& Entry : Entries)
	{
		unlink((Entry.Folder / Entry.Temporary).c_str());
		if (!Entry.Earlier.empty())
		{
			unlink((Entry.Folder / Entry.Earlier).c_str());
		}
	}
	for (const fs::path& Folder : Folders)
	{
		SyncHostFolder(Folder);
	}
	for (const fs::path& Folder : Folders)
	{
		unlink((Folder / JournalName).c_str());
		unlink(GetGoingBackMark(Folder / JournalName).c_str());
		SyncHostFolder(Folder);
	}
}

// Recovers the journals in Folder whose every folder this run can lock, and removes the leftovers
// that no other journal there still needs.
void Mend(const fs::path& Folder)
{
	std::set<std::string> Needed;
	std::error_code Error;
	for (const fs::directory_entry& Item : fs::directory_iterator(Folder, Error))
	{
		const std::string Name = Item.path().filename().string();
		if (!IsJournalName(Name))
		{
			continue;
		}
		// Only a journal this user wrote, and that each of its folders still there holds, as a commit
		// leaves it: one that another user put in a shared folder must not rename or remove anything.
		// Any other is a leftover like the rest.
		struct stat Status;
		if (lstat(Item.path().c_str(), &Status) != 0 || !S_ISREG(Status.st_mode) || Status.st_uid != geteuid())
		{
			continue;
		}
		const std::optional<std::vector<FHostCommitEntry>> Entries = ReadJournal(Item.path());
		if (!Entries)
		{
			continue;
		}
		const std::vector<fs::path> Folders = FoldersOf(*Entries);
		if (!std::all_of(Folders.begin(), Folders.end(), [&Name](const fs::path& Other) { return !Exists(Other) || Exists(Other / Name); }))
		{
			continue;
		}
		bool bAllLocked = true;
		for (const fs::path& Other : Folders)
		{
			FHeldFolder* Held = nullptr;
			const ELock Lock = LockFolder(Other, false, &Held);
			bAllLocked = bAllLocked && Lock != ELock::Busy;
		}
		if (bAllLocked)
		{
			Recover(*Entries, Name);
			continue;
		}
		// Its other folders are another live run's, which has the journal to mend them by.
		Needed.insert({Name, GetGoingBackMark(Name).string()});
		for (const FHostCommitEntry& Entry : *Entries)
		{
			Needed.insert({Entry.Temporary, Entry.Earlier});
		}
	}
	bool bRemoved = false;
	for (const fs::directory_entry& Item : fs::directory_iterator(Folder, Error))
	{
		const std::string Name = Item.path().filename().string();
		if (IsLeftoverName(Name) && !Needed.count(Name) && Item.is_regular_file(Error) && !Item.is_symlink(Error))
		{
			bRemoved = unlink(Item.path().c_str()) == 0 || bRemoved;
		}
	}
	if (bRemoved)
	{
		SyncHostFolder(Folder);
	}
}
}

void LockHostOutputFolder(const fs::path& Folder)
{
	FHeldFolder* Held = nullptr;
	if (LockFolder(Folder, true, &Held) == ELock::NoFolder || Held->bMended)
	{
		return;
	}
	FHostSignalDeferral Deferral;
	Mend(Folder);
	Held->bMended = true;
}

std::vector<fs::path> WriteHostCommitJournals(const std::vector<FHostCommitEntry>& Entries)
{
	std::string Text = JournalHeader;
	std::vector<FHostCommitEntry> Absolute = Entries;
	for (FHostCommitEntry& Entry : Absolute)
	{
		Entry.Folder = fs::absolute(Entry.Folder).lexically_normal();
		AppendField(Text, Entry.Folder.string());
		AppendField(Text, Entry.Target);
		AppendField(Text, Entry.Temporary);
		AppendField(Text, Entry.Earlier);
		Text += "\n";
	}
	Text += JournalTrailer;
	std::random_device Random;
	char Name[64];
	std::snprintf(Name, sizeof(Name), ".velmora-%d-%08x%08x.journal", int(getpid()), unsigned(Random()), unsigned(Random()));

	std::vector<fs::path> Written;
	for (const fs::path& Folder : FoldersOf(Absolute))
	{
		const fs::path Part = Folder / (std::string(Name) + "-part");
		const int Descriptor = open(Part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		bool bWritten = Descriptor >= 0 && write(Descriptor, Text.data(), Text.size()) == ssize_t(Text.size()) && fsync(Descriptor) == 0;
		const int Error = errno;
		if (Descriptor >= 0)
		{
			bWritten = close(Descriptor) == 0 && bWritten;
		}
		if (!bWritten || std::rename(Part.c_str(), (Folder / Name).c_str()) != 0)
		{
			const int Reason = bWritten ? errno : Error;
			unlink(Part.c_str());
			for (const fs::path& Journal : Written)
			{
				unlink(Journal.c_str());
			}
			FailInput("cannot write the commit journal in " + Folder.string() + ": " + std::strerror(Reason));
		}
		Written.push_back(Folder / Name);
		SyncHostFolder(Folder);
	}
	return Written;
}

fs::path GetGoingBackMark(const fs::path& Journal)
{
	return Journal.string() + "-back";
}

void MarkHostCommitsGoingBack(const std::vector<fs::path>& Journals)
{
	for (const fs::path& Journal : Journals)
	{
		const int Descriptor = open(GetGoingBackMark(Journal).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
		if (Descriptor >= 0)
		{
			close(Descriptor);
		}
		SyncHostFolder(Journal.parent_path());
	}
}

void SyncHostFolder(const fs::path& Folder)
{
	const int Descriptor = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (Descriptor >= 0)
	{
		fsync(Descriptor);
		close(Descriptor);
	}
}
