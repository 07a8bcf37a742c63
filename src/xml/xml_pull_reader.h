// SPDX-License-Identifier: MIT
// A streaming node source: reads a document piece by piece from a byte source and yields, in
// document order, exactly the nodes that the document-backed source (TXmlDocument) yields for the
// same bytes: elements (qualified name as written, attributes with the predefined entities and
// character references decoded, white space characters of values turned into blanks, CR LF and
// CR into blanks), text (references decoded, CR LF and CR into LF; white-space-only text
// dropped) and CDATA sections (raw, CR LF and CR into LF). Comments, processing instructions, the
// XML declaration and the DOCTYPE are skipped; entities other than the predefined ones are never
// expanded. Text outside the root element is ignored. A NUL character is an error (the document
// parser would silently end the document there when it comes after the root element).
//
// The document is read in UTF-8: a TXmlTranscoder in front converts UTF-16, UTF-32 and ISO-8859-1
// documents as they are read, exactly as the document parser converts them, so byte offsets in
// messages count the bytes of the document in UTF-8.
//
// Memory: a window holding the node being read (it grows only for a node larger than the
// window), the transcoder's fixed buffer and the two nodes the walk holds; nothing grows with the
// document's length, whatever its encoding.
#pragma once

#include "xml/xml_node_source.h"
#include "xml/xml_transcoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
class TXmlPullReader final : public TXmlNodeSource
{
public:
    // WindowSize: the bytes read ahead at a time (small values are for tests of cut tokens).
    explicit TXmlPullReader(std::size_t WindowSize = std::size_t{1} << 20);
    ~TXmlPullReader() override;
    TXmlPullReader(const TXmlPullReader&) = delete;
    TXmlPullReader& operator=(const TXmlPullReader&) = delete;

    // Starts reading a new document from Source (which must outlive the walk), in the encoding
    // its first bytes tell. FileName names the file in EXmlError messages.
    void Start(TXmlByteSource& Source, const std::string& FileName);

    // Throws EXmlError (naming the file) when the document is not well-formed or has no root.
    bool First(TXmlNode& Node) override;
    bool Following(const TXmlNode& Node, TXmlNode& Next) override;
    void VisitAttributes(const TXmlNode& Node, TXmlAttributeVisitor& Visitor) override;
    // Allowed: a text without references or carriage returns is handed out as it lies in the
    // window, valid until the next call, rather than copied into the node's slot. Start ends it.
    void SetShortLivedTexts(bool Allowed) override { FShortLivedTexts = Allowed; }

private:
    struct TAttribute
    {
        std::uint32_t NameStart, NameLength, ValueStart, ValueLength;
    };
    // One node held for the walk: its texts live here until the slot is reused.
    struct TSlot
    {
        std::string Name;
        std::string Value;
        std::string AttributeText; // names and values of the attributes, back to back
        std::vector<TAttribute> Attributes;
    };
    enum class TStatus : std::uint8_t;

    bool NextNode(TXmlNode& Node);
    // Reads more input behind the unread bytes; grows the window when they fill it. Returns
    // false at the end of the input.
    bool Fill();
    [[noreturn]] void Fail(TStatus Status, const char* At);
    [[noreturn]] void FailAtEnd(TStatus Status);

    // Token parsers over the window; each returns the position after its token.
    const char* ParseStartTag(const char* S, TSlot& Slot, bool& SelfClosing);
    const char* ParseEndTag(const char* S);
    const char* ParseQuestion(const char* S);
    const char* ParseExclamation(const char* S, TSlot& Slot, bool& IsCdata);
    const char* ParseDoctypeGroup(const char* S);
    const char* ParseDoctypePrimitive(const char* S);
    const char* ParseDoctypeIgnore(const char* S);
    const char* AttributeValue(const char* S, char Quote, std::string& Out);

    TXmlTranscoder FTranscoder;        // the document's bytes in UTF-8
    TXmlByteSource* FSource = nullptr; // the transcoder, once started
    std::string FFileName;
    std::size_t FWindowSize;
    std::vector<char> FWindow; // bytes [FPos, FEnd) unread; FWindow[FEnd] is always 0
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
    std::uint64_t FBase = 0; // input offset of FWindow[0]
    std::size_t FRawEnd = 0; // bytes read into the window, a NUL byte and what follows included
    bool FAtEof = false;
    bool FStoppedAtNul = false;
    bool FSeenRoot = false; // an element has been read
    bool FShortLivedTexts = false;
    TSlot FSlots[2];
    int FNextSlot = 0;
    std::string FOpenNames;                // names of the open elements, back to back
    std::vector<std::uint32_t> FOpenStart; // where each open element's name starts
};
} // namespace hexmoor
