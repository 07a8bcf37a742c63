// SPDX-License-Identifier: MIT
// Shared by the fuzz targets: a per-process scratch folder (in memory when /dev/shm exists) for
// the parsers that read files, removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzing
{
class TScratch
{
public:
    TScratch()
    {
        std::error_code Error;
        const std::filesystem::path Base = std::filesystem::is_directory("/dev/shm", Error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        FFolder = Base / ("hexmoor-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
    }
    ~TScratch()
    {
        std::error_code Error;
        std::filesystem::remove_all(FFolder, Error);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    // The folder with a trailing separator.
    std::string Folder() const { return FFolder.string() + "/"; }

    // Writes Size bytes at Data into the file Name of the folder; returns its path.
    std::string Write(const std::string& Name, const std::uint8_t* Data, std::size_t Size) const
    {
        const std::string Path = (FFolder / Name).string();
        std::FILE* File = std::fopen(Path.c_str(), "wb");
        if (File == nullptr || (Size > 0 && std::fwrite(Data, 1, Size, File) != Size))
            std::abort(); // the harness itself failed, not the code under test
        std::fclose(File);
        return Path;
    }

private:
    std::filesystem::path FFolder;
};

// One scratch folder per process, created on first use.
inline const TScratch& Scratch()
{
    static const TScratch Instance;
    return Instance;
}

inline std::string_view AsText(const std::uint8_t* Data, std::size_t Size)
{
    return {reinterpret_cast<const char*>(Data), Size};
}
} // namespace fuzzing
