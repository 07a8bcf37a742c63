// SPDX-License-Identifier: MIT
// The text file writer: UTF-8 text converted to the file's code page (ASCII copied as it is where
// the code page allows) and written through a buffered stream.
#include "support/kelvo_textfilewriter.h"

#include "support/kelvo_functions.h"

namespace hexmoor
{
TTextFileWriter::TTextFileWriter(const std::string& filename, std::uint16_t Codepage, bool BOM)
    : f(std::make_unique<TKvBufferedStream>(
          std::make_unique<TKvFileStream>(filename, fmCreate | fmShareDenyWrite))),
      FTargetCodepage(Codepage == 0 ? SystemCodePage() : Codepage), FFileName(filename)
{
    if (BOM && IsUTF8CodePage(Codepage))
        f->WriteBuffer("\xEF\xBB\xBF");
}

TTextFileWriter::~TTextFileWriter() = default;

namespace
{
[[noreturn]] void ThrowClosed(const std::string& FileName)
{
    throw EWriteError("Cannot write file \"" + FileName + "\". It is closed already");
}
} // namespace

void TTextFileWriter::write(std::string_view s)
{
    if (s.empty())
        return;
    if (!f)
        ThrowClosed(FFileName);
    // Most output is ASCII, which needs no conversion in the usual code pages.
    if (IsUTF8CodePage(FTargetCodepage) ||
        (IsASCIICompatibleCodePage(FTargetCodepage) && IsASCIIText(s)))
    {
        f->WriteBuffer(s);
        return;
    }
    FBytes.clear();
    FReplaced += static_cast<std::int64_t>(AppendStr2CodePage(s, FTargetCodepage, FBytes));
    f->WriteBuffer(FBytes);
}

void TTextFileWriter::writeln(std::string_view s)
{
    write(s);
    if (!f)
        ThrowClosed(FFileName);
    f->WriteBuffer("\r\n");
}

void TTextFileWriter::Close()
{
    if (!f)
        return;
    f->Flush();
    f.reset();
}
} // namespace hexmoor
