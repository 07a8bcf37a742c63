// SPDX-License-Identifier: MIT
// The bytes of a document as UTF-8, converted while they are read. A document tells its encoding
// the way the document parser behind TXmlDocument reads it: a UTF-32 or UTF-16 byte order mark,
// else "<" or "<?" in UTF-32 or UTF-16 in its first four bytes, else an XML declaration naming
// ISO-8859-1 ("latin1" too, letter case ignored); everything else is taken as UTF-8, whatever
// encoding a declaration names. The conversion is that parser's too, so that a streaming reader
// behind it yields the same text: a UTF-16 surrogate without its partner is dropped, a UTF-32
// value above U+FFFF is written in the four-byte form whatever its size (cut to bytes the same
// way), a byte order mark is converted like any character (U+FEFF, for the XML reader to skip),
// and an incomplete code unit at the end of the input is dropped.
//
// Memory: a fixed buffer of input bytes; only an XML declaration longer than the buffer grows it
// while the encoding is being told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hexmoor
{
// Where the XML readers get their bytes from (the decompressor of the current file, say).
class TXmlByteSource
{
public:
    virtual ~TXmlByteSource() = default;
    // Copies up to Capacity bytes to Dest and returns their count; 0 only at the end of the
    // input. Errors of the source (a corrupt file) are thrown from here.
    virtual std::size_t Read(char* Dest, std::size_t Capacity) = 0;
};

enum class TXmlEncoding : std::uint8_t
{
    UTF8 = 0, // handed out as read
    UTF16LE = 1,
    UTF16BE = 2,
    UTF32LE = 3,
    UTF32BE = 4,
    Latin1 = 5 // ISO-8859-1
};

// Reads a document from a byte source and hands it out as UTF-8.
class TXmlTranscoder final : public TXmlByteSource
{
public:
    TXmlTranscoder();

    // Starts on a new document from Source (which must outlive the reading).
    void Start(TXmlByteSource& Source);
    // The next bytes of the document in UTF-8; 0 only at its end. The first call tells the
    // encoding (reading as far as the XML declaration needs).
    std::size_t Read(char* Dest, std::size_t Capacity) override;
    // The document's encoding; UTF8 before the first Read.
    TXmlEncoding Encoding() const { return FEncoding; }

private:
    // Reads more input behind the unread bytes; false at the end of the input.
    bool FillRaw();
    void TellEncoding();
    // Input byte I after the unread position, reading more as needed; -1 past the end.
    int RawByte(std::size_t I);
    bool DeclaresLatin1();
    // Converts whole code units into Dest; returns the bytes written.
    std::size_t Convert(char* Dest, std::size_t Capacity);

    TXmlByteSource* FSource = nullptr;
    TXmlEncoding FEncoding = TXmlEncoding::UTF8;
    bool FTold = false;
    std::vector<char> FRaw;  // input bytes [FRawPos, FRawEnd) unread
    std::size_t FRawPos = 0; // next unread input byte
    std::size_t FRawEnd = 0; // input bytes in FRaw
    bool FRawAtEnd = false;  // the source has no more bytes
    char FPending[4] = {};   // the UTF-8 bytes of a character that did not fit the caller's room
    std::size_t FPendingPos = 0;
    std::size_t FPendingEnd = 0;
};
} // namespace hexmoor
