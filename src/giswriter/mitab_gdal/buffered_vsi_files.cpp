// SPDX-License-Identifier: MIT
// A GDAL virtual file system that keeps the files of a MapInfo table in a page cache of its own.
//
// Why it exists: GDAL's MapInfo driver reads and writes its files in 512-byte blocks through
// stdio, seeks before nearly every block (and each seek flushes the stdio buffer) and takes a
// file's size with a seek to its end (an fstat). A table of a few hundred thousand features
// costs millions of system calls that way, several times the work of the driver itself. Here an
// open file keeps its position and size in memory and a bounded set of 64 KiB pages: seeks,
// tells, sizes and flushes cost no system call, a page is read once with pread and written with
// pwrite when it leaves the cache and on close.
//
// The driver sees what the plain file would show (the same bytes, sizes, end of file, zeros in
// gaps), so tables come out byte for byte the same. Bounds:
//   memory     at most CachePages() pages per open file, taken as needed
//   disk size  the file on disk trails the size written by at most AppendLag bytes (pages
//              written at the end go to disk once they are that far ahead): the TAB writer
//              measures the files on disk to start a new table before they reach 2 GB
// A failed read or write (a full disk, a size limit) fails the driver's call, marks the file
// failed (every later call on it fails, closing it too, so nothing half-written passes for
// finished) and is kept as FileFailure() with the real path. Handles that open the same file
// share its cache.
#include "giswriter/mitab_gdal/buffered_vsi_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mitab_gdal
{
namespace
{
// GDAL keeps the pointer, not a copy.
constexpr const char PrefixText[] = "/vsihexmoorbuf/";
constexpr std::string_view Prefix = PrefixText;
constexpr std::size_t PageSize = 64 * 1024;
constexpr std::size_t DefaultCachePages = 64; // 4 MiB a file
constexpr std::uint64_t AppendLag = 2 * PageSize;

thread_local TFileFailure Failure;

// Pages each file opened from now on may keep; 0 only through the test variable.
std::size_t CachePages()
{
    const char* Text = std::getenv(CachePagesTestVariable);
    if (Text == nullptr)
        return DefaultCachePages;
    std::size_t Pages = 0;
    const std::string_view View(Text);
    const auto [End, Error] = std::from_chars(View.data(), View.data() + View.size(), Pages);
    return Error == std::errc() && End == View.data() + View.size() ? Pages : DefaultCachePages;
}

struct TPage
{
    std::uint64_t Index = 0; // the page holds bytes Index * PageSize ...
    std::unique_ptr<std::byte[]> Bytes;
    std::size_t DirtyFrom = 0, DirtyTo = 0; // bytes [From, To) of the page are not on disk yet
    bool Dirty() const { return DirtyTo > DirtyFrom; }
};

struct TFile
{
    std::mutex Lock;
    int Descriptor = -1;
    bool Writable = false; // the descriptor was opened for writing
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Path;         // as first opened, for messages
    std::uint64_t Size = 0;   // as written; bytes of the pages beyond it are 0
    std::uint64_t OnDisk = 0; // size of the file on disk, never above Size
    std::size_t MaxPages = 1;
    std::list<TPage> Pages; // most recently used first
    std::unordered_map<std::uint64_t, std::list<TPage>::iterator> PageOf;
    int FailedWith = 0; // errno of the failure that ended the file; 0: none
    int Users = 0;      // open handles
};

struct THandle
{
    std::shared_ptr<TFile> File;
    std::uint64_t Position = 0;
    bool CanRead = false, CanWrite = false, Append = false;
    bool AtEnd = false; // a read reached the end of the file
};

// The open files by device and inode; never destroyed, GDAL may close files at exit.
std::mutex& RegistryLock()
{
    static auto* Lock = new std::mutex;
    return *Lock;
}
std::map<std::pair<dev_t, ino_t>, std::shared_ptr<TFile>>& Registry()
{
    static auto* Files = new std::map<std::pair<dev_t, ino_t>, std::shared_ptr<TFile>>;
    return *Files;
}

// Ends File with the system error Error: kept as this thread's failure, raised as a GDAL
// error, left in errno.
void Fail(TFile& File, int Error)
{
    File.FailedWith = Error;
    if (Failure.Message.empty())
    {
        Failure.SystemError = Error;
        Failure.Message = File.Path + ": " + std::strerror(Error);
    }
    CPLError(CE_Failure, CPLE_FileIO, "%s: %s", File.Path.c_str(), std::strerror(Error));
    errno = Error;
}

// The calls on a failed file fail at once, with its error.
bool Failed(const TFile& File)
{
    if (File.FailedWith == 0)
        return false;
    errno = File.FailedWith;
    return true;
}

bool WriteAll(TFile& File, const std::byte* Bytes, std::size_t Count, std::uint64_t Offset)
{
    while (Count > 0)
    {
        const ssize_t Written = ::pwrite(File.Descriptor, Bytes, Count, static_cast<off_t>(Offset));
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
        {
            Fail(File, Written < 0 ? errno : ENOSPC);
            return false;
        }
        Bytes += Written;
        Count -= static_cast<std::size_t>(Written);
        Offset += static_cast<std::uint64_t>(Written);
    }
    File.OnDisk = std::max(File.OnDisk, Offset);
    return true;
}

bool WritePage(TFile& File, TPage& Page)
{
    if (!Page.Dirty())
        return true;
    if (!WriteAll(File, Page.Bytes.get() + Page.DirtyFrom, Page.DirtyTo - Page.DirtyFrom,
                  Page.Index * PageSize + Page.DirtyFrom))
        return false;
    Page.DirtyFrom = Page.DirtyTo = 0;
    return true;
}

// Writes the dirty pages that Wanted picks, in file order.
template <typename TWanted> bool WritePages(TFile& File, TWanted Wanted)
{
    std::vector<TPage*> Dirty;
    for (TPage& Page : File.Pages)
        if (Page.Dirty() && Wanted(Page))
            Dirty.push_back(&Page);
    std::sort(Dirty.begin(), Dirty.end(),
              [](const TPage* a, const TPage* b) { return a->Index < b->Index; });
    return std::all_of(Dirty.begin(), Dirty.end(),
                       [&File](TPage* Page) { return WritePage(File, *Page); });
}

bool WriteAllPages(TFile& File)
{
    return WritePages(File, [](const TPage&) { return true; });
}

// Once the file on disk trails by more than AppendLag, the pages beyond its end go to disk.
bool KeepDiskSizeClose(TFile& File)
{
    if (File.Size - File.OnDisk <= AppendLag)
        return true;
    return WritePages(File, [&File](const TPage& Page)
                      { return Page.Index * PageSize + Page.DirtyTo > File.OnDisk; });
}

// The page of the given index, made the most recent; read in when it is not cached (not when
// the caller overwrites it whole). nullptr when reading it, or writing the page it displaces,
// failed.
TPage* PageAt(TFile& File, std::uint64_t Index, bool Overwritten)
{
    if (const auto Found = File.PageOf.find(Index); Found != File.PageOf.end())
    {
        if (Found->second != File.Pages.begin())
            File.Pages.splice(File.Pages.begin(), File.Pages, Found->second);
        return &File.Pages.front();
    }
    TPage Page;
    Page.Index = Index;
    if (File.Pages.size() >= File.MaxPages)
    {
        // The least recently used page leaves, and its bytes serve the new one.
        TPage& Oldest = File.Pages.back();
        const bool Written = WritePage(File, Oldest);
        File.PageOf.erase(Oldest.Index);
        Page.Bytes = std::move(Oldest.Bytes);
        File.Pages.pop_back(); // even when its write failed: the file is failed then
        if (!Written)
            return nullptr;
    }
    else
        Page.Bytes = std::make_unique_for_overwrite<std::byte[]>(PageSize);
    std::size_t Read = 0;
    const std::uint64_t Start = Index * PageSize;
    if (!Overwritten && Start < File.OnDisk)
    {
        const std::size_t Wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(PageSize, File.OnDisk - Start));
        while (Read < Wanted)
        {
            const ssize_t Got = ::pread(File.Descriptor, Page.Bytes.get() + Read, Wanted - Read,
                                        static_cast<off_t>(Start + Read));
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got < 0)
            {
                Fail(File, errno);
                return nullptr;
            }
            if (Got == 0)
                break; // shortened behind our back: the rest reads as zeros
            Read += static_cast<std::size_t>(Got);
        }
    }
    if (!Overwritten)
        std::memset(Page.Bytes.get() + Read, 0, PageSize - Read);
    File.Pages.push_front(std::move(Page));
    File.PageOf.emplace(Index, File.Pages.begin());
    return &File.Pages.front();
}

// ---------------------------------------------------------------------------------------------
// The callbacks

void* Open(void*, const char* Path, const char* Access)
{
    const char Mode = Access != nullptr ? Access[0] : '\0';
    const bool Plus = Access != nullptr && std::strchr(Access, '+') != nullptr;
    int Flags = O_CLOEXEC;
    switch (Mode)
    {
    case 'r':
        Flags |= Plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        Flags |= O_RDWR | O_CREAT | O_TRUNC; // read too: pages are read back
        break;
    case 'a':
        Flags |= O_RDWR | O_CREAT;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    int Descriptor = ::open(Path, Flags, 0666);
    if (Descriptor < 0)
        return nullptr; // GDAL reports it, with errno
    struct stat Status;
    if (::fstat(Descriptor, &Status) != 0)
    {
        const int Error = errno;
        ::close(Descriptor);
        errno = Error;
        return nullptr;
    }
    auto Handle = std::make_unique<THandle>();
    Handle->CanRead = Mode == 'r' || Plus;
    Handle->CanWrite = Mode != 'r' || Plus;
    Handle->Append = Mode == 'a';
    const std::lock_guard RegistryGuard(RegistryLock());
    std::shared_ptr<TFile>& Shared = Registry()[{Status.st_dev, Status.st_ino}];
    if (Shared == nullptr)
    {
        Shared = std::make_shared<TFile>();
        Shared->Descriptor = Descriptor;
        Shared->Writable = (Flags & O_ACCMODE) != O_RDONLY;
        Shared->Device = Status.st_dev;
        Shared->Inode = Status.st_ino;
        Shared->Path = Path;
        Shared->Size = Shared->OnDisk = static_cast<std::uint64_t>(Status.st_size);
        Shared->MaxPages = std::max<std::size_t>(1, CachePages());
    }
    else
    {
        const std::lock_guard Guard(Shared->Lock);
        if ((Flags & O_TRUNC) != 0)
        {
            Shared->Pages.clear(); // the open emptied the file
            Shared->PageOf.clear();
            Shared->Size = Shared->OnDisk = 0;
        }
        if ((Flags & O_ACCMODE) != O_RDONLY && !Shared->Writable)
        {
            std::swap(Shared->Descriptor, Descriptor); // the cache reads through either
            Shared->Writable = true;
        }
        ::close(Descriptor);
    }
    ++Shared->Users;
    Handle->File = Shared;
    return Handle.release();
}

vsi_l_offset Tell(void* Opened)
{
    return static_cast<THandle*>(Opened)->Position;
}

int Seek(void* Opened, vsi_l_offset Offset, int Whence)
{
    auto& Handle = *static_cast<THandle*>(Opened);
    std::int64_t Base = 0;
    if (Whence == SEEK_CUR)
        Base = static_cast<std::int64_t>(Handle.Position);
    else if (Whence == SEEK_END)
    {
        const std::lock_guard Guard(Handle.File->Lock);
        Base = static_cast<std::int64_t>(Handle.File->Size);
    }
    else if (Whence != SEEK_SET)
    {
        errno = EINVAL;
        return -1;
    }
    // An offset from the current position or the end may be negative (two's complement).
    const std::int64_t Target = Whence == SEEK_SET ? static_cast<std::int64_t>(Offset)
                                                   : Base + static_cast<std::int64_t>(Offset);
    if (Target < 0)
    {
        errno = EINVAL;
        return -1;
    }
    Handle.Position = static_cast<std::uint64_t>(Target);
    Handle.AtEnd = false;
    return 0;
}

// Walks Total bytes from Position page by page, calling Body(page, offset in the page, bytes in
// the page, bytes before them); returns the bytes walked, fewer when a page cannot be had. For a
// write, a part that covers a whole page does not read the page first.
template <typename TBody>
std::uint64_t ForEachPagePart(TFile& File, std::uint64_t Position, std::uint64_t Total,
                              bool ForWrite, TBody Body)
{
    std::uint64_t Done = 0;
    while (Done < Total)
    {
        const std::uint64_t At = Position + Done;
        const auto InPage = static_cast<std::size_t>(At % PageSize);
        const auto Part =
            static_cast<std::size_t>(std::min<std::uint64_t>(PageSize - InPage, Total - Done));
        TPage* Page = PageAt(File, At / PageSize, ForWrite && InPage == 0 && Part == PageSize);
        if (Page == nullptr)
            break;
        Body(*Page, InPage, Part, Done);
        Done += Part;
    }
    return Done;
}

// Whether a read or write of Size * Count bytes has nothing to do: not Allowed on the handle
// (EBADF), nothing asked for, or the file failed before.
bool Refused(bool Allowed, TFile& File, size_t Size, size_t Count)
{
    if (!Allowed)
    {
        errno = EBADF;
        return true;
    }
    return Size == 0 || Count == 0 || Failed(File);
}

size_t Read(void* Opened, void* Buffer, size_t Size, size_t Count)
{
    auto& Handle = *static_cast<THandle*>(Opened);
    TFile& File = *Handle.File;
    const std::lock_guard Guard(File.Lock);
    if (Refused(Handle.CanRead, File, Size, Count))
        return 0;
    const std::uint64_t Wanted = static_cast<std::uint64_t>(Size) * Count;
    const std::uint64_t Available = Handle.Position < File.Size ? File.Size - Handle.Position : 0;
    const std::uint64_t Total = std::min(Wanted, Available);
    auto* Out = static_cast<std::byte*>(Buffer);
    const std::uint64_t Done =
        ForEachPagePart(File, Handle.Position, Total, false,
                        [Out](TPage& Page, std::size_t InPage, std::size_t Part, std::uint64_t At)
                        { std::memcpy(Out + At, Page.Bytes.get() + InPage, Part); });
    Handle.Position += Done;
    if (Done < Wanted)
        Handle.AtEnd = true;
    return static_cast<size_t>(Done / Size);
}

int ReadMultiRange(void* Opened, int Ranges, void** Buffers, const vsi_l_offset* Offsets,
                   const size_t* Sizes)
{
    for (int i = 0; i < Ranges; ++i)
        if (Seek(Opened, Offsets[i], SEEK_SET) != 0 ||
            Read(Opened, Buffers[i], 1, Sizes[i]) != Sizes[i])
            return -1;
    return 0;
}

int Eof(void* Opened)
{
    return static_cast<THandle*>(Opened)->AtEnd ? 1 : 0;
}

size_t Write(void* Opened, const void* Buffer, size_t Size, size_t Count)
{
    auto& Handle = *static_cast<THandle*>(Opened);
    TFile& File = *Handle.File;
    const std::lock_guard Guard(File.Lock);
    if (Refused(Handle.CanWrite, File, Size, Count))
        return 0;
    if (Handle.Append)
        Handle.Position = File.Size;
    const std::uint64_t Total = static_cast<std::uint64_t>(Size) * Count;
    const auto* In = static_cast<const std::byte*>(Buffer);
    const std::uint64_t Start = Handle.Position;
    const std::uint64_t Done = ForEachPagePart(
        File, Start, Total, true,
        [In, Start, &File](TPage& Page, std::size_t InPage, std::size_t Part, std::uint64_t At)
        {
            std::memcpy(Page.Bytes.get() + InPage, In + At, Part);
            Page.DirtyFrom = Page.Dirty() ? std::min(Page.DirtyFrom, InPage) : InPage;
            Page.DirtyTo = std::max(Page.DirtyTo, InPage + Part);
            File.Size = std::max(File.Size, Start + At + Part);
        });
    Handle.Position += Done;
    if (Done < Total)
        return static_cast<size_t>(Done / Size);
    return KeepDiskSizeClose(File) ? Count : 0;
}

// The driver flushes after every block it commits: the pages stay. The file is read through
// this handler (which has them) and its size on disk is kept close by the writes themselves.
int Flush(void* Opened)
{
    TFile& File = *static_cast<THandle*>(Opened)->File;
    const std::lock_guard Guard(File.Lock);
    return Failed(File) ? -1 : 0;
}

int Truncate(void* Opened, vsi_l_offset NewSize)
{
    auto& Handle = *static_cast<THandle*>(Opened);
    TFile& File = *Handle.File;
    const std::lock_guard Guard(File.Lock);
    if (!Handle.CanWrite)
    {
        errno = EBADF;
        return -1;
    }
    if (Failed(File))
        return -1;
    if (::ftruncate(File.Descriptor, static_cast<off_t>(NewSize)) != 0)
    {
        Fail(File, errno);
        return -1;
    }
    for (auto Page = File.Pages.begin(); Page != File.Pages.end();)
    {
        const std::uint64_t Start = Page->Index * PageSize;
        if (Start >= NewSize)
        {
            File.PageOf.erase(Page->Index);
            Page = File.Pages.erase(Page);
            continue;
        }
        if (NewSize - Start < PageSize)
        {
            const auto Kept = static_cast<std::size_t>(NewSize - Start);
            std::memset(Page->Bytes.get() + Kept, 0, PageSize - Kept);
            Page->DirtyTo = std::min(Page->DirtyTo, Kept);
            if (!Page->Dirty())
                Page->DirtyFrom = Page->DirtyTo = 0;
        }
        ++Page;
    }
    File.Size = File.OnDisk = NewSize;
    return 0;
}

int Close(void* Opened)
{
    std::unique_ptr<THandle> Handle(static_cast<THandle*>(Opened));
    TFile& File = *Handle->File;
    bool Done = false;
    {
        const std::lock_guard Guard(File.Lock);
        Done = !Failed(File) && WriteAllPages(File);
        // Only an extension by truncation leaves the end unwritten; the disk file gets it too.
        if (Done && File.OnDisk < File.Size)
        {
            if (::ftruncate(File.Descriptor, static_cast<off_t>(File.Size)) == 0)
                File.OnDisk = File.Size;
            else
            {
                Fail(File, errno);
                Done = false;
            }
        }
    }
    const std::lock_guard RegistryGuard(RegistryLock());
    const std::lock_guard Guard(File.Lock);
    if (--File.Users == 0)
    {
        Registry().erase({File.Device, File.Inode});
        if (::close(File.Descriptor) != 0 && errno != EINTR && Done)
        {
            Fail(File, errno);
            Done = false;
        }
        File.Descriptor = -1;
        File.Pages.clear();
        File.PageOf.clear();
    }
    if (!Done)
        errno = File.FailedWith;
    return Done ? 0 : -1;
}

// Calls on paths (GDAL takes the prefix off) go to the real file system; an open file has the
// size written, not the size it has on disk yet.
int Stat(void*, const char* Path, VSIStatBufL* Status, int Flags)
{
    if (VSIStatExL(Path, Status, Flags) != 0)
        return -1;
    const std::lock_guard RegistryGuard(RegistryLock());
    const auto Found = Registry().find({Status->st_dev, Status->st_ino});
    if (Found != Registry().end())
    {
        const std::lock_guard Guard(Found->second->Lock);
        Status->st_size = static_cast<decltype(Status->st_size)>(Found->second->Size);
    }
    return 0;
}

int Unlink(void*, const char* Path)
{
    return VSIUnlink(Path);
}

int Rename(void*, const char* From, const char* To)
{
    return VSIRename(From, To);
}

int Mkdir(void*, const char* Path, long Mode)
{
    return VSIMkdir(Path, Mode);
}

int Rmdir(void*, const char* Path)
{
    return VSIRmdir(Path);
}

char** ReadDir(void*, const char* Path, int MaxFiles)
{
    return VSIReadDirEx(Path, MaxFiles);
}

void Install()
{
    static std::once_flag Once;
    std::call_once(Once,
                   []
                   {
                       // Kept for the life of the process, as the handler is.
                       static VSIFilesystemPluginCallbacksStruct* Callbacks =
                           VSIAllocFilesystemPluginCallbacksStruct();
                       Callbacks->stat = Stat;
                       Callbacks->unlink = Unlink;
                       Callbacks->rename = Rename;
                       Callbacks->mkdir = Mkdir;
                       Callbacks->rmdir = Rmdir;
                       Callbacks->read_dir = ReadDir;
                       Callbacks->open = Open;
                       Callbacks->tell = Tell;
                       Callbacks->seek = Seek;
                       Callbacks->read = Read;
                       Callbacks->read_multi_range = ReadMultiRange;
                       Callbacks->eof = Eof;
                       Callbacks->write = Write;
                       Callbacks->flush = Flush;
                       Callbacks->truncate = Truncate;
                       Callbacks->close = Close;
                       Callbacks->nBufferSize = 0; // no read-ahead layer of GDAL's on top
                       Callbacks->nCacheSize = 0;
                       VSIInstallPluginHandler(PrefixText, Callbacks);
                   });
}
} // namespace

std::string BufferedPath(std::string_view RealPath)
{
    if (RealPath.starts_with("/vsi") || CachePages() == 0)
        return std::string(RealPath);
    Install();
    return std::string(Prefix).append(RealPath);
}

std::string WithoutBufferPrefix(std::string_view Text)
{
    std::string Result;
    for (std::size_t At = 0;;)
    {
        const std::size_t Found = Text.find(Prefix, At);
        Result.append(Text.substr(At, Found - At));
        if (Found == std::string_view::npos)
            return Result;
        At = Found + Prefix.size();
    }
}

void ResetFileFailure()
{
    Failure = TFileFailure{};
}

const TFileFailure& FileFailure()
{
    return Failure;
}
} // namespace mitab_gdal
