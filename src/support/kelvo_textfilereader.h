// SPDX-License-Identifier: MIT
// Reading a text file line by line, in a code page or UTF-16, as UTF-8.
#pragma once

#include "support/kelvo_io.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hexmoor
{
// Reads a text file line by line into UTF-8, one line ahead, so that Eof is exact even when the
// file ends in a line break. A line ends at LF, CR LF or a CR not followed by LF.
class TTextFileReader
{
public:
    // Opens the file for reading (others may read, not write); throws EFOpenError.
    // ACodePage 1200 reads UTF-16LE, 0 the system's default code page, anything else that code
    // page (65001 UTF-8). With 1200 or 65001 a leading byte order mark (UTF-8, UTF-16LE or
    // UTF-16BE) selects its encoding and is skipped.
    TTextFileReader(const std::string& FileName, std::uint16_t ACodePage);
    TTextFileReader(const TTextFileReader&) = delete;
    TTextFileReader& operator=(const TTextFileReader&) = delete;
    ~TTextFileReader();

    // The next line without its line break; empty text after the end.
    std::string ReadLine();
    // The same into Line, whose buffer the reader keeps for a later line: no allocation per line.
    void ReadLine(std::string& Line);
    // True when no line is left. (Named Eof: EOF is a C library macro.)
    bool Eof() const;

    // Characters handed out so far (UTF-16 units), each line counting 2 more for its break.
    std::int64_t Position() const { return FPos; }
    // Size of the file in bytes, taken at creation.
    std::int64_t Size() const { return FSize; }

private:
    enum class TEncoding : std::uint8_t
    {
        Bytes, // a single- or multi-byte code page (UTF-8 included)
        UTF16LE,
        UTF16BE
    };

    bool FillRaw();
    bool NextLine(std::string& Line);

    std::unique_ptr<TKvFileStream> FStream;
    std::vector<char> FRaw;    // read buffer
    std::size_t FRawPos = 0;   // next unread byte in FRaw
    std::size_t FRawEnd = 0;   // valid bytes in FRaw
    bool FStreamAtEnd = false; // the file has no more bytes to read
    TEncoding FEncoding = TEncoding::Bytes;
    std::uint16_t FCodePage = 0; // decoding of TEncoding::Bytes
    std::string FLineBytes;      // raw bytes of the line being split, reused

    std::string FString; // the look-ahead
    std::int64_t FSize = 0;
    std::int64_t FPos = 0;
};
} // namespace hexmoor
