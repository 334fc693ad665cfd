#pragma once

// The folders a run writes into, and the record that lets a later run mend a commit cut short.
//
// A folder is locked (flock on the folder itself, so that nothing stays in it) from the moment a run
// adds an output there until the run ends; a second run into it waits. Only the lock's holder makes
// hidden files in a folder, so whatever hidden velmora file a run finds in a folder it has just
// locked was left by a run that is gone. A commit of several files writes a journal into each of
// its folders before its first rename; the run that next locks one of them rolls that commit back
// to the earlier files, or on to the new ones once every rename was made unless the commit had marked
// itself as going back, and removes the rest.

#include <filesystem>
#include <string>
#include <vector>

// One file of a commit: its folder, and the names in it of the target, of the new content until it
// is renamed into place, and of the earlier file while the commit runs (empty if there was none).
struct FHostCommitEntry
{
	std::filesystem::path Folder;
	std::string Target;
	std::string Temporary;
	std::string Earlier;
};

// Locks Folder for the rest of the run, waiting for another run that holds it (and saying so), then
// mends what a run that is gone left there. A folder that does not exist is left to the caller's
// own checks.
void LockHostOutputFolder(const std::filesystem::path& Folder);

// Writes the journal of Entries into each of their folders, durably, and returns the paths written.
std::vector<std::filesystem::path> WriteHostCommitJournals(const std::vector<FHostCommitEntry>& Entries);

// Marks the commits of Journals as going back to their earlier files, durably, before the first of
// them is put back: once every new file is in place, a later run would otherwise go on to the new set.
void MarkHostCommitsGoingBack(const std::vector<std::filesystem::path>& Journals);

// The mark beside Journal.
std::filesystem::path GetGoingBackMark(const std::filesystem::path& Journal);

// Makes the entries of Folder, renames and removals, durable.
void SyncHostFolder(const std::filesystem::path& Folder);
