// SPDX-License-Identifier: MIT
// The transcoder: the encoding told from the first bytes and the declaration, and UTF-16, UTF-32
// and ISO-8859-1 converted to UTF-8 as the bytes are read.
#include "xml/xml_transcoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace hexmoor
{
namespace
{
constexpr std::size_t RawSize = 64 * 1024;

bool IsSpace(int C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// Name characters of the XML readers: letters, digits, _ : - . and every byte above 127.
bool IsSymbol(int C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
           C == ':' || C == '-' || C == '.' || C >= 128;
}

// The UTF-8 form of Code as the document parser writes it (values that are no Unicode scalar
// value included: their bytes are cut the same way); returns the byte count.
std::size_t EncodeUtf8(std::uint32_t Code, unsigned char* Out)
{
    if (Code < 0x80)
    {
        Out[0] = static_cast<unsigned char>(Code);
        return 1;
    }
    if (Code < 0x800)
    {
        Out[0] = static_cast<unsigned char>(0xC0 | (Code >> 6));
        Out[1] = static_cast<unsigned char>(0x80 | (Code & 0x3F));
        return 2;
    }
    if (Code < 0x10000)
    {
        Out[0] = static_cast<unsigned char>(0xE0 | (Code >> 12));
        Out[1] = static_cast<unsigned char>(0x80 | ((Code >> 6) & 0x3F));
        Out[2] = static_cast<unsigned char>(0x80 | (Code & 0x3F));
        return 3;
    }
    Out[0] = static_cast<unsigned char>((0xF0 | (Code >> 18)) & 0xFF);
    Out[1] = static_cast<unsigned char>(0x80 | ((Code >> 12) & 0x3F));
    Out[2] = static_cast<unsigned char>(0x80 | ((Code >> 6) & 0x3F));
    Out[3] = static_cast<unsigned char>(0x80 | (Code & 0x3F));
    return 4;
}

std::uint32_t Unit16(const unsigned char* U, bool BigEndian)
{
    return BigEndian ? (std::uint32_t{U[0]} << 8) | U[1] : (std::uint32_t{U[1]} << 8) | U[0];
}

std::uint32_t Unit32(const unsigned char* U, bool BigEndian)
{
    if (BigEndian)
        return (std::uint32_t{U[0]} << 24) | (std::uint32_t{U[1]} << 16) |
               (std::uint32_t{U[2]} << 8) | U[3];
    return (std::uint32_t{U[3]} << 24) | (std::uint32_t{U[2]} << 16) | (std::uint32_t{U[1]} << 8) |
           U[0];
}
} // namespace

TXmlTranscoder::TXmlTranscoder() : FRaw(RawSize) {}

void TXmlTranscoder::Start(TXmlByteSource& Source)
{
    FSource = &Source;
    FEncoding = TXmlEncoding::UTF8;
    FTold = false;
    // A buffer grown for a long declaration shrinks back for the next document.
    FRaw.assign(RawSize, 0);
    FRaw.shrink_to_fit();
    FRawPos = FRawEnd = 0;
    FRawAtEnd = false;
    FPendingPos = FPendingEnd = 0;
}

bool TXmlTranscoder::FillRaw()
{
    if (FRawAtEnd)
        return false;
    if (FRawPos > 0)
    {
        std::memmove(FRaw.data(), FRaw.data() + FRawPos, FRawEnd - FRawPos);
        FRawEnd -= FRawPos;
        FRawPos = 0;
    }
    if (FRawEnd == FRaw.size())
        FRaw.resize(FRaw.size() * 2); // only while a long declaration is being read
    const std::size_t Got = FSource->Read(FRaw.data() + FRawEnd, FRaw.size() - FRawEnd);
    if (Got == 0)
    {
        FRawAtEnd = true;
        return false;
    }
    FRawEnd += Got;
    return true;
}

int TXmlTranscoder::RawByte(std::size_t I)
{
    while (FRawPos + I >= FRawEnd)
        if (!FillRaw())
            return -1;
    return static_cast<unsigned char>(FRaw[FRawPos + I]);
}

// The XML declaration's encoding, read like the document parser does: the first "en" after
// "<?xml " must start the encoding; a '?' before it ends the search.
bool TXmlTranscoder::DeclaresLatin1()
{
    if (RawByte(4) != 'l' || !IsSpace(RawByte(5)))
        return false;
    for (std::size_t I = 6; RawByte(I + 1) >= 0; ++I)
    {
        if (RawByte(I) == '?')
            return false;
        if (RawByte(I) != 'e' || RawByte(I + 1) != 'n')
            continue;
        std::size_t At = I;
        for (const char C : std::string_view("encoding"))
            if (RawByte(At++) != C)
                return false;
        while (IsSpace(RawByte(At)))
            ++At;
        if (RawByte(At++) != '=')
            return false;
        while (IsSpace(RawByte(At)))
            ++At;
        const int Quote = RawByte(At) == '"' ? '"' : '\'';
        if (RawByte(At++) != Quote)
            return false;
        const std::size_t Start = At;
        while (IsSymbol(RawByte(At)))
            ++At;
        if (RawByte(At) != Quote)
            return false;
        // Letters match in either case, the other characters exactly.
        const auto Matches = [this, Start, Length = At - Start](std::string_view Name)
        {
            if (Length != Name.size())
                return false;
            for (std::size_t K = 0; K < Length; ++K)
            {
                const int C = RawByte(Start + K);
                const bool Letter = Name[K] >= 'a' && Name[K] <= 'z';
                if ((Letter ? (C | 0x20) : C) != Name[K])
                    return false;
            }
            return true;
        };
        return Matches("iso-8859-1") || Matches("latin1");
    }
    return false;
}

void TXmlTranscoder::TellEncoding()
{
    FTold = true;
    const int D0 = RawByte(0);
    const int D1 = RawByte(1);
    const int D2 = RawByte(2);
    const int D3 = RawByte(3);
    if (D3 < 0)
        return; // fewer than four bytes: UTF-8
    using E = TXmlEncoding;
    const auto Is = [&](int A, int B, int C, int D)
    { return D0 == A && D1 == B && (C < 0 || D2 == C) && (D < 0 || D3 == D); };
    // Byte order marks, then "<" and "<?" in the wide encodings.
    if (Is(0, 0, 0xFE, 0xFF))
        FEncoding = E::UTF32BE;
    else if (Is(0xFF, 0xFE, 0, 0))
        FEncoding = E::UTF32LE;
    else if (Is(0xFE, 0xFF, -1, -1))
        FEncoding = E::UTF16BE;
    else if (Is(0xFF, 0xFE, -1, -1))
        FEncoding = E::UTF16LE;
    else if (Is(0xEF, 0xBB, 0xBF, -1))
        FEncoding = E::UTF8;
    else if (Is(0, 0, 0, '<'))
        FEncoding = E::UTF32BE;
    else if (Is('<', 0, 0, 0))
        FEncoding = E::UTF32LE;
    else if (Is(0, '<', -1, -1))
        FEncoding = E::UTF16BE;
    else if (Is('<', 0, -1, -1))
        FEncoding = E::UTF16LE;
    else if (Is('<', '?', 'x', 'm') && DeclaresLatin1())
        FEncoding = E::Latin1;
}

std::size_t TXmlTranscoder::Convert(char* Dest, std::size_t Capacity)
{
    const bool BigEndian = FEncoding == TXmlEncoding::UTF16BE || FEncoding == TXmlEncoding::UTF32BE;
    std::size_t Done = 0;
    while (Done < Capacity)
    {
        const auto* U = reinterpret_cast<const unsigned char*>(FRaw.data()) + FRawPos;
        const std::size_t Left = FRawEnd - FRawPos;
        std::uint32_t Code = 0;
        std::size_t Used = 0;
        switch (FEncoding)
        {
        case TXmlEncoding::Latin1:
            if (Left < 1)
                return Done;
            Code = U[0];
            Used = 1;
            break;
        case TXmlEncoding::UTF16LE:
        case TXmlEncoding::UTF16BE:
        {
            if (Left < 2)
                return Done;
            Code = Unit16(U, BigEndian);
            Used = 2;
            if (Code >= 0xD800 && Code < 0xE000)
            {
                // A surrogate counts only as the lead of a pair; anything else is dropped.
                const bool Lead = Code < 0xDC00;
                if (Lead && Left < 4 && !FRawAtEnd)
                    return Done; // its partner may follow
                const std::uint32_t Next = Lead && Left >= 4 ? Unit16(U + 2, BigEndian) : 0;
                if (Next < 0xDC00 || Next >= 0xE000)
                {
                    FRawPos += 2;
                    continue;
                }
                Code = 0x10000 + ((Code & 0x3FF) << 10) + (Next & 0x3FF);
                Used = 4;
            }
            break;
        }
        case TXmlEncoding::UTF32LE:
        case TXmlEncoding::UTF32BE:
            if (Left < 4)
                return Done;
            Code = Unit32(U, BigEndian);
            Used = 4;
            break;
        case TXmlEncoding::UTF8:
            return Done;
        }
        FRawPos += Used;
        unsigned char Bytes[4];
        const std::size_t Count = EncodeUtf8(Code, Bytes);
        const std::size_t Fits = std::min(Count, Capacity - Done);
        std::memcpy(Dest + Done, Bytes, Fits);
        Done += Fits;
        if (Fits < Count)
        {
            std::memcpy(FPending, Bytes + Fits, Count - Fits);
            FPendingPos = 0;
            FPendingEnd = Count - Fits;
        }
    }
    return Done;
}

std::size_t TXmlTranscoder::Read(char* Dest, std::size_t Capacity)
{
    if (!FTold)
        TellEncoding();
    std::size_t Done = 0;
    while (FPendingPos < FPendingEnd && Done < Capacity)
        Dest[Done++] = FPending[FPendingPos++];
    if (FEncoding == TXmlEncoding::UTF8)
    {
        // The bytes read to tell the encoding, then the source's bytes as they come.
        const std::size_t Count = std::min(Capacity - Done, FRawEnd - FRawPos);
        std::memcpy(Dest + Done, FRaw.data() + FRawPos, Count);
        FRawPos += Count;
        Done += Count;
        if (Done > 0 || Capacity == 0 || FRawAtEnd)
            return Done;
        const std::size_t Got = FSource->Read(Dest, Capacity);
        FRawAtEnd = Got == 0;
        return Got;
    }
    if (Capacity == 0)
        return 0;
    while (true)
    {
        Done += Convert(Dest + Done, Capacity - Done);
        // At the end of the input an incomplete code unit is left over and dropped.
        if (Done > 0 || FRawAtEnd)
            return Done;
        FillRaw();
    }
}
} // namespace hexmoor
