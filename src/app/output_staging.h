// SPDX-License-Identifier: MIT
// The output folder of a run, all or nothing. A run holds an exclusive lock on the folder
// (".hexmoor.lock", flock, removed when the run ends) for as long as it lives, writes into a fresh
// hidden staging folder inside it and publishes what it wrote only at the end, replacing files of
// the same names: first every file it replaces is moved aside into the staging folder, then the new
// files are moved in. When a move fails, the moves already made are undone, so the folder holds the
// earlier set again; when the run is killed in the middle, the next run into the folder undoes
// them. A folder that is renamed or replaced while the run goes on is followed through open
// handles, so the staging folder is removed wherever it went.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
class TOutputStaging
{
public:
    // Locks OutputFolder (ending in a path separator, or empty for the current folder), restores
    // what a killed run's publication left behind, removes abandoned staging folders and creates
    // this run's. Throws std::runtime_error naming the folder when it cannot be written or another
    // run holds it.
    explicit TOutputStaging(const std::string& OutputFolder);
    // Removes the staging folder and everything in it (a run that did not publish) and releases
    // the lock. Never throws.
    ~TOutputStaging();
    TOutputStaging(const TOutputStaging&) = delete;
    TOutputStaging& operator=(const TOutputStaging&) = delete;

    // The staging folder, ending in a path separator: writers put their files here.
    const std::string& Folder() const { return FFolder; }
    // Text (a message) with every path into the staging folder, as given or absolute, turned into
    // the path the file is published under: users know the output folder, not the staging one.
    std::string Published(std::string Text) const;

    // Publishes every file of the staging folder into the output folder, all or nothing, and
    // removes the files named in Retired (of an earlier run, which no longer belong beside the new
    // ones) in the same step; returns the names published, sorted. Throws std::runtime_error
    // naming the file and the folder when a move fails; the output folder then holds the files it
    // held before.
    std::vector<std::string> Commit(const std::vector<std::string>& Retired = {});

    // Tests only: called before every move of a publication with the file's name; it may throw
    // (a failed move) or end the process (a kill between two moves).
    static void SetMoveHook(std::function<void(std::string_view Name)> Hook);

private:
    void Rollback(const std::vector<std::string>& Published,
                  const std::vector<std::string>& MovedAside);

    std::string FOutputFolder; // as given, for messages
    std::string FFolder;       // the staging folder's path
    std::string FName;         // the staging folder's name inside the output folder
    int FOutputHandle = -1;    // the output folder
    int FLockHandle = -1;      // ".hexmoor.lock", locked
    int FHandle = -1;          // the staging folder
};
} // namespace hexmoor
