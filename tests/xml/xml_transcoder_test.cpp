// SPDX-License-Identifier: MIT
// The transcoder tells a document's encoding from its first bytes and hands it out as UTF-8, the
// same whatever pieces the input arrives in and however little room each read offers.
#include "test_support/piece_source.h"
#include "xml/xml_transcoder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using namespace hexmoor;

namespace
{
std::string Bytes(std::initializer_list<int> Values)
{
    std::string Text;
    for (const int Value : Values)
        Text += static_cast<char>(Value);
    return Text;
}

struct TCase
{
    const char* Name;
    std::string Input;
    TXmlEncoding Encoding;
    std::string Utf8;
};

const TCase Cases[] = {
    // UTF-8 and everything the document parser takes for it: handed out unchanged
    {"plain UTF-8", "<r>caf\xC3\xA9</r>", TXmlEncoding::UTF8, "<r>caf\xC3\xA9</r>"},
    {"UTF-8 mark kept for the reader", "\xEF\xBB\xBF<r/>", TXmlEncoding::UTF8, "\xEF\xBB\xBF<r/>"},
    {"fewer than four bytes", "<r>", TXmlEncoding::UTF8, "<r>"},
    {"nothing", "", TXmlEncoding::UTF8, ""},
    {"another declared encoding", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xE9</r>",
     TXmlEncoding::UTF8, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xE9</r>"},
    {"a question mark before the encoding", "<?xml version=\"1?\" encoding=\"latin1\"?><r>\xE9</r>",
     TXmlEncoding::UTF8, "<?xml version=\"1?\" encoding=\"latin1\"?><r>\xE9</r>"},
    {"invalid UTF-8 passes", "<r>\xFF\xFE</r>", TXmlEncoding::UTF8, "<r>\xFF\xFE</r>"},
    // ISO-8859-1 by declaration
    {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r n='\xE9'>\xFF</r>",
     TXmlEncoding::Latin1,
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r n='\xC3\xA9'>\xC3\xBF</r>"},
    {"latin1, any letter case, spaced", "<?xml  encoding = 'LaTiN1' ?>\xA3", TXmlEncoding::Latin1,
     "<?xml  encoding = 'LaTiN1' ?>\xC2\xA3"},
    {"ISO-8859-15 is not ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\xE9",
     TXmlEncoding::UTF8, "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\xE9"},
    // UTF-16 by byte order mark or by "<" and "<?"
    {"UTF-16LE with mark", Bytes({0xFF, 0xFE, '<', 0, 'r', 0, 0xE9, 0, 0xAC, 0x20}),
     TXmlEncoding::UTF16LE, "\xEF\xBB\xBF<r\xC3\xA9\xE2\x82\xAC"},
    {"UTF-16BE with mark", Bytes({0xFE, 0xFF, 0, '<', 0x20, 0xAC}), TXmlEncoding::UTF16BE,
     "\xEF\xBB\xBF<\xE2\x82\xAC"},
    {"UTF-16LE declaration", Bytes({'<', 0, '?', 0, 'x', 0, 'm', 0}), TXmlEncoding::UTF16LE,
     "<?xm"},
    {"UTF-16BE element", Bytes({0, '<', 0, 'r', 0, '/', 0, '>'}), TXmlEncoding::UTF16BE, "<r/>"},
    {"UTF-16 surrogate pair", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 'x', 0}),
     TXmlEncoding::UTF16LE, "\xEF\xBB\xBF\xF0\x9F\x98\x80x"},
    {"UTF-16 surrogates without partner are dropped",
     Bytes({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0, 0x00, 0xDE, 'b', 0, 0x3D, 0xD8}), TXmlEncoding::UTF16LE,
     "\xEF\xBB\xBF"
     "ab"},
    {"UTF-16 odd last byte is dropped", Bytes({0, '<', 0, 'r', '>'}), TXmlEncoding::UTF16BE, "<r"},
    {"UTF-16 lead surrogate and an odd byte at the end", Bytes({'<', 0, 0x3D, 0xD8, 0x00}),
     TXmlEncoding::UTF16LE, "<"},
    // UTF-32 by byte order mark or by "<"
    {"UTF-32LE with mark", Bytes({0xFF, 0xFE, 0, 0, '<', 0, 0, 0, 0x00, 0xF6, 0x01, 0}),
     TXmlEncoding::UTF32LE, "\xEF\xBB\xBF<\xF0\x9F\x98\x80"},
    {"UTF-32BE with mark", Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 0xE9}), TXmlEncoding::UTF32BE,
     "\xEF\xBB\xBF\xC3\xA9"},
    {"UTF-32BE element", Bytes({0, 0, 0, '<', 0, 0, 0, 'r'}), TXmlEncoding::UTF32BE, "<r"},
    {"UTF-32LE element, incomplete last unit dropped", Bytes({'<', 0, 0, 0, 'r', 0, 0}),
     TXmlEncoding::UTF32LE, "<"},
    // Values beyond Unicode are written in four bytes, cut like the document parser cuts them.
    {"UTF-32 beyond U+10FFFF", Bytes({'<', 0, 0, 0, 0x00, 0x00, 0x00, 0x7F}), TXmlEncoding::UTF32LE,
     "<\xF0\x80\x80\x80"},
};

// The whole output of a transcoder over Input arriving in pieces of Piece bytes, read Room
// bytes at a time.
std::string ReadAll(const std::string& Input, std::size_t Piece, std::size_t Room,
                    TXmlEncoding& Encoding)
{
    test_support::TPieceSource Source(Input, Piece);
    TXmlTranscoder Transcoder;
    Transcoder.Start(Source);
    std::string Out;
    std::string Buffer(Room, '\0');
    while (const std::size_t Got = Transcoder.Read(Buffer.data(), Room))
        Out.append(Buffer, 0, Got);
    Encoding = Transcoder.Encoding();
    return Out;
}
} // namespace

TEST(TXmlTranscoder, TellsTheEncodingAndConvertsToUtf8)
{
    for (const TCase& Case : Cases)
        for (const std::size_t Piece : {1, 3, 4096})
            for (const std::size_t Room : {1, 2, 3, 5, 65536})
            {
                TXmlEncoding Encoding = TXmlEncoding::UTF8;
                EXPECT_EQ(ReadAll(Case.Input, Piece, Room, Encoding), Case.Utf8)
                    << Case.Name << ", pieces of " << Piece << ", room " << Room;
                EXPECT_EQ(Encoding, Case.Encoding) << Case.Name;
            }
}

TEST(TXmlTranscoder, ReadsALongDeclarationToItsEncoding)
{
    // Far more blanks than the input buffer holds before the encoding is named.
    const std::string Input =
        "<?xml version=\"1.0\"" + std::string(300000, ' ') + "encoding=\"iso-8859-1\"?><r>\xE9</r>";
    TXmlEncoding Encoding = TXmlEncoding::UTF8;
    const std::string Out = ReadAll(Input, 1000, 4096, Encoding);
    EXPECT_EQ(Encoding, TXmlEncoding::Latin1);
    EXPECT_EQ(Out.substr(Out.size() - 11), "?><r>\xC3\xA9</r>");
}

TEST(TXmlTranscoder, StartsAfreshForEveryDocument)
{
    const std::string Utf16 = Bytes({0xFF, 0xFE, 'a', 0});
    test_support::TPieceSource First(Utf16, 100);
    test_support::TPieceSource Second("<b/>", 100);
    TXmlTranscoder Transcoder;
    char Buffer[16];
    Transcoder.Start(First);
    ASSERT_EQ(Transcoder.Read(Buffer, sizeof Buffer), 4U);
    EXPECT_EQ(Transcoder.Encoding(), TXmlEncoding::UTF16LE);
    Transcoder.Start(Second);
    ASSERT_EQ(Transcoder.Read(Buffer, sizeof Buffer), 4U);
    EXPECT_EQ(std::string(Buffer, 4), "<b/>");
    EXPECT_EQ(Transcoder.Encoding(), TXmlEncoding::UTF8);
    EXPECT_EQ(Transcoder.Read(Buffer, sizeof Buffer), 0U);
}
