// SPDX-License-Identifier: MIT
// The staging of the output folder: the lock, the hidden staging folder, the publication by moves
// that are undone when one fails, and the clean-up after a run that was killed.
#include "app/output_staging.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hexmoor
{
namespace
{
constexpr const char* LockName = ".hexmoor.lock";
constexpr std::string_view StagingPrefix = ".hexmoor-";
constexpr std::string_view StagingSuffix = ".partial";
// Inside a staging folder: the names being published, one per line, present from the first move
// of a publication until its last, and the files the publication replaces.
constexpr const char* ManifestName = ".publishing";
constexpr const char* PreviousName = ".previous";

std::function<void(std::string_view)>& MoveHook()
{
    static std::function<void(std::string_view)> Hook;
    return Hook;
}

std::string SystemMessage(int Error)
{
    return std::strerror(Error);
}

std::string Shown(const std::string& Folder)
{
    return Folder.empty() ? std::string(".") : Folder;
}

void CloseHandle(int& Handle)
{
    if (Handle >= 0)
        ::close(Handle);
    Handle = -1;
}

bool Exists(int Folder, const std::string& Name, struct stat* Info = nullptr)
{
    struct stat Local
    {
    };
    return ::fstatat(Folder, Name.c_str(), Info != nullptr ? Info : &Local, AT_SYMLINK_NOFOLLOW) ==
           0;
}

// The names of the entries of Folder (a handle that stays open), "." and ".." left out.
std::vector<std::string> Entries(int Folder)
{
    std::vector<std::string> Names;
    const int Copy = ::openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Copy < 0)
        return Names;
    DIR* Listing = ::fdopendir(Copy);
    if (Listing == nullptr)
    {
        ::close(Copy);
        return Names;
    }
    while (const dirent* Entry = ::readdir(Listing))
    {
        const std::string_view Name = Entry->d_name;
        if (Name != "." && Name != "..")
            Names.emplace_back(Name);
    }
    ::closedir(Listing);
    return Names;
}

// Removes the entry Name of Parent with everything in it; best effort.
void RemoveTree(int Parent, const std::string& Name)
{
    const int Folder =
        ::openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Folder < 0)
    {
        ::unlinkat(Parent, Name.c_str(), 0);
        return;
    }
    for (const std::string& Entry : Entries(Folder))
        RemoveTree(Folder, Entry);
    ::close(Folder);
    ::unlinkat(Parent, Name.c_str(), AT_REMOVEDIR);
}

std::vector<std::string> ReadManifest(int Staging)
{
    std::vector<std::string> Names;
    const int File = ::openat(Staging, ManifestName, O_RDONLY | O_CLOEXEC);
    if (File < 0)
        return Names;
    std::string Text;
    char Buffer[4096];
    ssize_t Count = 0;
    while ((Count = ::read(File, Buffer, sizeof Buffer)) > 0)
        Text.append(Buffer, static_cast<std::size_t>(Count));
    ::close(File);
    std::size_t Start = 0;
    for (std::size_t End = Text.find('\n'); End != std::string::npos;
         Start = End + 1, End = Text.find('\n', Start))
        if (End > Start)
            Names.push_back(Text.substr(Start, End - Start));
    return Names;
}

// A staging folder of a run that no longer exists (only the holder of the lock gets here). When
// that run was killed while it published, its moves are undone: the files it replaced go back,
// the new files it had moved in without a predecessor are removed. Then the folder goes.
void RemoveAbandoned(int Output, const std::string& Name)
{
    const int Staging =
        ::openat(Output, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Staging < 0)
        return;
    bool Restored = true;
    if (const std::vector<std::string> Published = ReadManifest(Staging); !Published.empty())
    {
        const int Previous = ::openat(Staging, PreviousName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const std::string& Line : Published)
        {
            // "+name" was being published, "-name" retired (moved aside and not replaced).
            const std::string File = Line.substr(1);
            if (Previous >= 0 && Exists(Previous, File))
                Restored =
                    ::renameat(Previous, File.c_str(), Output, File.c_str()) == 0 && Restored;
            else if (Line.front() == '+' && !Exists(Staging, File))
                ::unlinkat(Output, File.c_str(), 0);
        }
        if (Previous >= 0)
            ::close(Previous);
    }
    ::close(Staging);
    if (Restored) // otherwise the earlier files are still in there: keep them for a later try
        RemoveTree(Output, Name);
}

std::string RandomHex(std::size_t Digits)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::random_device Source;
    std::string Text;
    for (std::size_t i = 0; i < Digits; ++i)
        Text.push_back(Hex[Source() % 16]);
    return Text;
}
} // namespace

void TOutputStaging::SetMoveHook(std::function<void(std::string_view Name)> Hook)
{
    MoveHook() = std::move(Hook);
}

TOutputStaging::TOutputStaging(const std::string& OutputFolder) : FOutputFolder(OutputFolder)
{
    const auto Refuse = [this](int Error)
    {
        const std::string Message = "Cannot write into the output folder \"" +
                                    Shown(FOutputFolder) + "\". " + SystemMessage(Error);
        CloseHandle(FLockHandle);
        CloseHandle(FOutputHandle);
        throw std::runtime_error(Message);
    };
    FOutputHandle = ::open(OutputFolder.empty() ? "." : OutputFolder.c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FOutputHandle < 0)
        Refuse(errno);

    // One run at a time per folder: a second one would publish a mix of two results. The holder
    // removes the lock file when it ends, so a lock taken on a file that is no longer the one
    // under that name is taken again.
    for (;;)
    {
        FLockHandle =
            ::openat(FOutputHandle, LockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (FLockHandle < 0)
            Refuse(errno);
        if (::flock(FLockHandle, LOCK_EX | LOCK_NB) != 0)
        {
            const int Error = errno;
            if (Error != EWOULDBLOCK)
                Refuse(Error);
            char Text[32] = {};
            const ssize_t Count = ::pread(FLockHandle, Text, sizeof Text - 1, 0);
            std::string Holder(Text, Count > 0 ? static_cast<std::size_t>(Count) : 0);
            Holder.erase(std::remove(Holder.begin(), Holder.end(), '\n'), Holder.end());
            CloseHandle(FLockHandle);
            CloseHandle(FOutputHandle);
            throw std::runtime_error(
                "The output folder \"" + Shown(OutputFolder) +
                "\" is in use by another hexmoor run" +
                (Holder.empty() ? std::string() : " (process " + Holder + ")") +
                ". Wait for it to end or choose another folder.");
        }
        struct stat Locked
        {
        };
        struct stat Named
        {
        };
        if (::fstat(FLockHandle, &Locked) == 0 && Exists(FOutputHandle, LockName, &Named) &&
            Locked.st_dev == Named.st_dev && Locked.st_ino == Named.st_ino)
            break;
        CloseHandle(FLockHandle);
    }
    const std::string Pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(FLockHandle, 0) != 0 ||
        ::pwrite(FLockHandle, Pid.data(), Pid.size(), 0) != static_cast<ssize_t>(Pid.size()))
        Refuse(errno);

    // Holding the lock, every staging folder here is one that a killed run left behind.
    for (const std::string& Name : Entries(FOutputHandle))
        if (Name.size() > StagingPrefix.size() + StagingSuffix.size() &&
            Name.starts_with(StagingPrefix) && Name.ends_with(StagingSuffix))
            RemoveAbandoned(FOutputHandle, Name);

    // A random name: runs on two hosts or in two namespaces sharing the folder never meet.
    for (int Attempt = 0;; ++Attempt)
    {
        FName = std::string(StagingPrefix) + RandomHex(16) + std::string(StagingSuffix);
        if (::mkdirat(FOutputHandle, FName.c_str(), 0755) == 0)
            break;
        if (errno != EEXIST || Attempt == 9)
            Refuse(errno);
    }
    FHandle =
        ::openat(FOutputHandle, FName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (FHandle < 0)
    {
        const int Error = errno;
        ::unlinkat(FOutputHandle, FName.c_str(), AT_REMOVEDIR);
        Refuse(Error);
    }
    FFolder = OutputFolder + FName + "/";
}

std::string TOutputStaging::Published(std::string Text) const
{
    const auto Replace = [&Text](const std::string& From, const std::string& To)
    {
        if (From.empty())
            return;
        for (std::size_t At = Text.find(From); At != std::string::npos;
             At = Text.find(From, At + To.size()))
            Text.replace(At, From.size(), To);
    };
    // The absolute form first: with a relative output folder it holds the given form.
    std::error_code Error;
    const std::string Absolute = std::filesystem::absolute(FFolder, Error).string();
    const std::string Inside = FName + "/";
    if (!Error && Absolute.ends_with(Inside))
        Replace(Absolute, Absolute.substr(0, Absolute.size() - Inside.size()));
    Replace(FFolder, FOutputFolder);
    return Text;
}

TOutputStaging::~TOutputStaging()
{
    if (FHandle >= 0 && FOutputHandle >= 0)
        RemoveTree(FOutputHandle, FName);
    CloseHandle(FHandle);
    if (FLockHandle >= 0)
        ::unlinkat(FOutputHandle, LockName, 0); // still held: no other run has it open locked
    CloseHandle(FLockHandle);                   // releases the lock
    CloseHandle(FOutputHandle);
}

std::vector<std::string> TOutputStaging::Commit(const std::vector<std::string>& Retired)
{
    std::vector<std::string> Names = Entries(FHandle);
    std::sort(Names.begin(), Names.end());
    const auto Fail = [this](const std::string& Name, int Error)
    {
        return std::runtime_error("Cannot move \"" + Name + "\" into the output folder \"" +
                                  FOutputFolder + "\". " + SystemMessage(Error));
    };
    for (const std::string& Name : Names)
    {
        // A folder of that name is the user's, not an earlier result: never replace it.
        struct stat Info
        {
        };
        if (Exists(FOutputHandle, Name, &Info) && S_ISDIR(Info.st_mode))
            throw Fail(Name, EISDIR);
    }

    // Retired files of an earlier run that are there (regular files only) and not replaced.
    std::vector<std::string> Retiring;
    for (const std::string& Name : Retired)
    {
        struct stat Info
        {
        };
        if (std::find(Names.begin(), Names.end(), Name) == Names.end() &&
            Exists(FOutputHandle, Name, &Info) && S_ISREG(Info.st_mode))
            Retiring.push_back(Name);
    }

    // The manifest first: a run killed from here on is undone by the next one.
    std::string Manifest;
    for (const std::string& Name : Names)
        Manifest += "+" + Name + "\n";
    for (const std::string& Name : Retiring)
        Manifest += "-" + Name + "\n";
    const int File =
        ::openat(FHandle, ManifestName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (File < 0)
        throw Fail(Names.empty() ? std::string(ManifestName) : Names.front(), errno);
    const bool Written =
        ::write(File, Manifest.data(), Manifest.size()) == static_cast<ssize_t>(Manifest.size()) &&
        ::fsync(File) == 0;
    const int WriteError = errno;
    ::close(File);
    if (!Written || ::mkdirat(FHandle, PreviousName, 0755) != 0)
        throw Fail(Names.empty() ? std::string(ManifestName) : Names.front(),
                   Written ? errno : WriteError);
    const int Previous = ::openat(FHandle, PreviousName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Previous < 0)
        throw Fail(Names.empty() ? std::string(PreviousName) : Names.front(), errno);

    std::vector<std::string> MovedAside;
    std::vector<std::string> Published;
    try
    {
        std::vector<std::string> Aside = Names;
        Aside.insert(Aside.end(), Retiring.begin(), Retiring.end());
        for (const std::string& Name : Aside)
        {
            if (!Exists(FOutputHandle, Name))
                continue;
            if (MoveHook())
                MoveHook()(Name);
            if (::renameat(FOutputHandle, Name.c_str(), Previous, Name.c_str()) != 0)
                throw Fail(Name, errno);
            MovedAside.push_back(Name);
        }
        for (const std::string& Name : Names)
        {
            if (MoveHook())
                MoveHook()(Name);
            if (::renameat(FHandle, Name.c_str(), FOutputHandle, Name.c_str()) != 0)
                throw Fail(Name, errno);
            Published.push_back(Name);
        }
    }
    catch (...)
    {
        Rollback(Published, MovedAside);
        ::close(Previous);
        throw;
    }
    ::close(Previous);
    ::unlinkat(FHandle, ManifestName, 0); // published: nothing to undo any more
    return Names;
}

void TOutputStaging::Rollback(const std::vector<std::string>& Published,
                              const std::vector<std::string>& MovedAside)
{
    const int Previous = ::openat(FHandle, PreviousName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto Name = Published.rbegin(); Name != Published.rend(); ++Name)
        ::renameat(FOutputHandle, Name->c_str(), FHandle, Name->c_str());
    bool Restored = true;
    for (auto Name = MovedAside.rbegin(); Name != MovedAside.rend(); ++Name)
        Restored =
            ::renameat(Previous, Name->c_str(), FOutputHandle, Name->c_str()) == 0 && Restored;
    if (Previous >= 0)
        ::close(Previous);
    if (!Restored)
    {
        // Earlier files that could not be put back stay in the staging folder with its manifest,
        // where the next run into this folder restores them.
        CloseHandle(FHandle);
    }
    else
        ::unlinkat(FHandle, ManifestName, 0);
}
} // namespace hexmoor
