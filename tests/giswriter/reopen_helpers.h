// SPDX-License-Identifier: MIT
// Helpers of the writer tests: whole-file reads, decoding of binary fields at fixed offsets, and
// running the independent readers (ogrinfo, shpdump, dbfdump, xmllint).
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_io.h"
#include "test_support/temp_folder.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace hexmoor::testing
{
inline std::string ReadBytes(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint8_t Byte(const std::string& Bytes, std::size_t Offset)
{
    return static_cast<std::uint8_t>(Bytes.at(Offset));
}
inline std::uint16_t LE16(const std::string& Bytes, std::size_t Offset)
{
    return static_cast<std::uint16_t>(Byte(Bytes, Offset) | Byte(Bytes, Offset + 1) << 8);
}
inline std::uint32_t LE32(const std::string& Bytes, std::size_t Offset)
{
    return static_cast<std::uint32_t>(Byte(Bytes, Offset)) |
           static_cast<std::uint32_t>(Byte(Bytes, Offset + 1)) << 8 |
           static_cast<std::uint32_t>(Byte(Bytes, Offset + 2)) << 16 |
           static_cast<std::uint32_t>(Byte(Bytes, Offset + 3)) << 24;
}
inline std::uint32_t BE32(const std::string& Bytes, std::size_t Offset)
{
    return static_cast<std::uint32_t>(Byte(Bytes, Offset)) << 24 |
           static_cast<std::uint32_t>(Byte(Bytes, Offset + 1)) << 16 |
           static_cast<std::uint32_t>(Byte(Bytes, Offset + 2)) << 8 |
           static_cast<std::uint32_t>(Byte(Bytes, Offset + 3));
}
inline double LEDouble(const std::string& Bytes, std::size_t Offset)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(LE32(Bytes, Offset)) |
                               static_cast<std::uint64_t>(LE32(Bytes, Offset + 4)) << 32;
    return std::bit_cast<double>(bits);
}

struct CommandResult
{
    int Status = -1;    // exit status; -1 when the command did not exit normally
    std::string Output; // standard output and standard error together
};

// Runs a shell command line and collects what it prints.
inline CommandResult RunCommand(const std::string& Command)
{
    CommandResult result;
    FILE* pipe = ::popen((Command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.Output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status))
        result.Status = WEXITSTATUS(status);
    return result;
}

inline std::string Quoted(const std::string& Path)
{
    return "'" + Path + "'";
}

// Number of descriptors of this process that refer to files inside Folder.
inline int OpenFilesIn(const std::filesystem::path& Folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(Folder.string(), 0) == 0)
            ++count;
    }
    return count;
}
// A layer whose folder does not exist fails at StartHeader with the stream's message naming
// FileName + Extension; closing or dropping the writer afterwards does nothing further.
template <typename TWriter>
void ExpectMissingFolderFailsCleanly(TObjectTypes Kind, const std::string& Extension)
{
    test_support::TTempFolder folder;
    TWriter writer;
    writer.FileName = folder / "missing/layer";
    EXPECT_THAT([&] { writer.StartHeader(1, Kind); },
                ::testing::ThrowsMessage<EFCreateError>(::testing::HasSubstr(
                    "Cannot create file \"" + writer.FileName + Extension + "\".")));
    EXPECT_NO_THROW(writer.Close());
    EXPECT_NO_THROW(writer.Drop());
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
}
} // namespace hexmoor::testing
