// SPDX-License-Identifier: MIT
// Writing a text file in a chosen code page, with CR LF line breaks.
#pragma once

#include "support/kelvo_io.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hexmoor
{
// Writes UTF-8 text to a file in a chosen code page through a 1 MiB buffered window. Line
// breaks are CR LF. The output is complete after Close (which reports write errors) or after
// destruction (which flushes on a best-effort basis).
class TTextFileWriter
{
public:
    // Creates or truncates the file (others may read). With BOM and code page 65001 the file
    // starts with EF BB BF; BOM has no effect for other code pages. Code page 0 means the
    // system's default code page. Throws EFCreateError.
    TTextFileWriter(const std::string& filename, std::uint16_t Codepage, bool BOM);
    TTextFileWriter(const TTextFileWriter&) = delete;
    TTextFileWriter& operator=(const TTextFileWriter&) = delete;
    ~TTextFileWriter();

    // Appends s converted to the code page; characters it cannot hold become "?".
    void write(std::string_view s);
    // write(s), then the bytes 0D 0A.
    void writeln(std::string_view s);
    // Flushes and closes the file; throws EWriteError naming the file and the system's reason.
    // Writing afterwards throws EWriteError too.
    void Close();
    // Characters written as "?" so far because the code page cannot hold them.
    std::int64_t ReplacedCharacters() const { return FReplaced; }

private:
    std::unique_ptr<TKvBufferedStream> f; // owns the file stream beneath it
    std::uint16_t FTargetCodepage = 0;    // the code page, 0 resolved to the system's
    std::string FBytes;                   // conversion scratch, reused
    std::string FFileName;                // as given, for messages
    std::int64_t FReplaced = 0;           // see ReplacedCharacters
};
} // namespace hexmoor
