// SPDX-License-Identifier: MIT
// What a run's readers report besides the log: where the run stands, for a progress display, and
// the failures that name an input file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace hexmoor
{
// A failure while a product file was being read; the message starts with the file's path.
class EInputFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Memory ran out; the message says so and names the file being read at the time: "out of memory
// while reading <path>".
class EOutOfMemory : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where a run stands, for a front end's progress display.
struct TProgress
{
    std::string_view Stage;       // "road links", ...
    std::int32_t FileIndex = 0;   // 1-based number of the file being read
    std::int32_t FileCount = 0;   // files of the stage
    std::uint64_t BytesDone = 0;  // bytes of the stage's files read so far (after decompression)
    std::uint64_t BytesTotal = 0; // the bytes the stage's files are expected to give (a hint)
};

class TProgressSink
{
public:
    virtual ~TProgressSink() = default;
    virtual void OnProgress(const TProgress& Progress) = 0;
};
} // namespace hexmoor
