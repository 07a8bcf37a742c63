// SPDX-License-Identifier: MIT
// The text file reader: the file read in large blocks, split at line breaks, each line decoded to
// UTF-8.
#include "support/kelvo_textfilereader.h"

#include "support/kelvo_functions.h"

#include <algorithm>
#include <cstring>

namespace hexmoor
{
namespace
{
constexpr std::size_t ReadBufferSize = std::size_t{64} << 10;

// Length in UTF-16 code units of UTF-8 text: what a line counts towards Position.
std::int64_t UTF16Length(const std::string& S)
{
    std::int64_t Units = 0;
    const char* const Data = S.data();
    const std::size_t Size = S.size();
    std::size_t I = 0;
    // Eight bytes at a time while they are ASCII, one unit each.
    for (; I + 8 <= Size; I += 8)
    {
        std::uint64_t Word = 0;
        std::memcpy(&Word, Data + I, sizeof Word);
        if ((Word & 0x8080808080808080ULL) != 0)
            break;
        Units += 8;
    }
    for (; I < Size; ++I)
    {
        const auto Byte = static_cast<unsigned char>(Data[I]);
        if ((Byte & 0xC0u) != 0x80u)
            ++Units;
        if (Byte >= 0xF0u)
            ++Units; // a character outside the basic plane takes a surrogate pair
    }
    return Units;
}

// The first CR or LF in [Begin, End), or End.
const char* FindLineBreak(const char* Begin, const char* End)
{
    const auto Size = static_cast<std::size_t>(End - Begin);
    const auto* LF = static_cast<const char*>(std::memchr(Begin, '\n', Size));
    const char* Limit = LF != nullptr ? LF : End;
    const auto* CR =
        static_cast<const char*>(std::memchr(Begin, '\r', static_cast<std::size_t>(Limit - Begin)));
    return CR != nullptr ? CR : Limit;
}
} // namespace

TTextFileReader::TTextFileReader(const std::string& FileName, std::uint16_t ACodePage)
    : FStream(std::make_unique<TKvFileStream>(FileName, fmOpenRead | fmShareDenyWrite)),
      FRaw(ReadBufferSize)
{
    FCodePage = ACodePage == 0 ? SystemCodePage() : ACodePage;
    if (ACodePage == 1200)
        FEncoding = TEncoding::UTF16LE;
    FSize = FStream->Size();
    FillRaw();
    if (ACodePage == 1200 || ACodePage == 65001)
    {
        const std::string_view Start(FRaw.data(), FRawEnd);
        if (Start.starts_with("\xEF\xBB\xBF"))
        {
            FEncoding = TEncoding::Bytes;
            FCodePage = 65001;
            FRawPos = 3;
        }
        else if (Start.starts_with("\xFF\xFE"))
        {
            FEncoding = TEncoding::UTF16LE;
            FRawPos = 2;
        }
        else if (Start.starts_with("\xFE\xFF"))
        {
            FEncoding = TEncoding::UTF16BE;
            FRawPos = 2;
        }
    }
    NextLine(FString);
    FPos = 0;
}

TTextFileReader::~TTextFileReader() = default;

bool TTextFileReader::FillRaw()
{
    FRawPos = 0;
    FRawEnd = 0;
    if (FStreamAtEnd)
        return false;
    const std::int32_t Done = FStream->Read(FRaw.data(), static_cast<std::int32_t>(FRaw.size()));
    FRawEnd = static_cast<std::size_t>(std::max(Done, 0));
    // The handle stream reads until the count or the end, so a short read is the end.
    if (FRawEnd < FRaw.size())
        FStreamAtEnd = true;
    return FRawEnd > 0;
}

// Splits off the next line's bytes and decodes them. Returns false at the end of the data (Line
// empty). Leaves the read buffer non-empty unless the data is exhausted, so Eof needs no read.
bool TTextFileReader::NextLine(std::string& Line)
{
    FLineBytes.clear();
    bool Any = false;
    bool Complete = false;
    if (FEncoding == TEncoding::Bytes)
    {
        // CR and LF bytes are line breaks in every code page read here: multi-byte code pages
        // use only bytes from 0x40 up as trail bytes.
        while (!Complete && (FRawPos < FRawEnd || FillRaw()))
        {
            Any = true;
            const char* Begin = FRaw.data() + FRawPos;
            const char* End = FRaw.data() + FRawEnd;
            const char* Break = FindLineBreak(Begin, End);
            FLineBytes.append(Begin, Break);
            FRawPos = static_cast<std::size_t>(Break - FRaw.data());
            if (Break == End)
                continue;
            ++FRawPos;
            Complete = true;
            if (*Break == '\r' && (FRawPos < FRawEnd || FillRaw()) && FRaw[FRawPos] == '\n')
                ++FRawPos;
        }
        // UTF-8 lines are taken as they are: the line's bytes change places with Line's buffer.
        if (IsUTF8CodePage(FCodePage))
            Line.swap(FLineBytes);
        else
            Line = CodePage2Str(FLineBytes, FCodePage);
    }
    else
    {
        const bool BigEndian = FEncoding == TEncoding::UTF16BE;
        // Next 16-bit unit with its two bytes in Pair, or -1 at the end (an odd last byte is
        // kept for the decoder, which reports it as U+FFFD).
        const auto NextUnit = [this, BigEndian](char(&Pair)[2]) -> int
        {
            int Have = 0;
            while (Have < 2 && (FRawPos < FRawEnd || FillRaw()))
                Pair[Have++] = FRaw[FRawPos++];
            if (Have < 2)
            {
                if (Have == 1)
                    FLineBytes += Pair[0];
                return -1;
            }
            const auto Low = static_cast<unsigned char>(Pair[BigEndian ? 1 : 0]);
            const auto High = static_cast<unsigned char>(Pair[BigEndian ? 0 : 1]);
            return Low | (High << 8);
        };
        // Units start at even offsets of the buffer (its size is even, a mark has 2 bytes), so
        // a unit after CR is either whole in the buffer or begins a fresh fill.
        const auto PeekIsLF = [this, BigEndian]()
        {
            if (FRawPos == FRawEnd && !FillRaw())
                return false;
            if (FRawEnd - FRawPos < 2)
                return false;
            const char* p = FRaw.data() + FRawPos;
            return BigEndian ? (p[0] == 0 && p[1] == '\n') : (p[0] == '\n' && p[1] == 0);
        };
        char Pair[2];
        int Unit;
        while ((Unit = NextUnit(Pair)) >= 0)
        {
            Any = true;
            if (Unit == '\n')
                break;
            if (Unit == '\r')
            {
                if (PeekIsLF())
                    FRawPos += 2;
                break;
            }
            FLineBytes.append(Pair, 2);
        }
        Any = Any || !FLineBytes.empty();
        Line = CodePage2Str(FLineBytes, BigEndian ? 1201 : 1200);
    }
    if (FRawPos == FRawEnd)
        FillRaw();
    return Any;
}

std::string TTextFileReader::ReadLine()
{
    std::string Result;
    ReadLine(Result);
    return Result;
}

void TTextFileReader::ReadLine(std::string& Line)
{
    FPos += UTF16Length(FString) + 2;
    Line.swap(FString);
    FString.clear();
    NextLine(FString);
}

bool TTextFileReader::Eof() const
{
    return FString.empty() && FRawPos == FRawEnd && FStreamAtEnd;
}
} // namespace hexmoor
