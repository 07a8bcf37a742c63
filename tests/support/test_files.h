// SPDX-License-Identifier: MIT
// Whole-file reads and writes of bytes for the support tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace hexmoor::test
{
inline std::string ReadBytes(const std::string& FileName)
{
    std::ifstream In(FileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& FileName, const std::string& Bytes)
{
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}
} // namespace hexmoor::test
