// SPDX-License-Identifier: MIT
// The pull reader: the token parsers over a window of the bytes, which is refilled (and a token cut
// by it parsed again) as the walk goes on.
#include "xml/xml_pull_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace hexmoor
{
// The grammar and its leniencies are those of the document parser behind TXmlDocument, so that
// both accept and reject the same documents and yield the same nodes.
enum class TXmlPullReader::TStatus : std::uint8_t
{
    UnrecognizedTag,
    BadPi,
    BadComment,
    BadCdata,
    BadDoctype,
    BadStartElement,
    BadAttribute,
    BadEndElement,
    EndElementMismatch
};

namespace
{
// A failure this close to the end of the bytes read so far may be a token cut off by the window:
// it is retried with more input (the longest look-ahead of the grammar is 9 bytes).
constexpr std::ptrdiff_t RetryMargin = 16;

// Thrown inside a token parser when the token runs past the bytes read so far.
struct TNeedMore
{
};

enum : std::uint8_t
{
    CharSpace = 1,         // \t \n \r and blank
    CharSymbol = 2,        // name characters: letters, digits, _ : - . and every byte above 127
    CharStartSymbol = 4,   // first name character: letters, _ : and every byte above 127
    CharAttributeStop = 8, // ends a plain run in an attribute value: " ' & \t \n \r NUL
};

constexpr std::array<std::uint8_t, 256> MakeCharTable()
{
    std::array<std::uint8_t, 256> Table{};
    for (const int C : {'\t', '\n', '\r', ' '})
        Table[static_cast<std::size_t>(C)] = CharSpace;
    for (const int C : {'"', '\'', '&', '\t', '\n', '\r', '\0'})
        Table[static_cast<std::size_t>(C)] |= CharAttributeStop;
    for (int C = 0; C < 256; ++C)
    {
        const bool Letter =
            (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C >= 128 || C == '_' || C == ':';
        if (Letter)
            Table[static_cast<std::size_t>(C)] |= CharSymbol | CharStartSymbol;
        if ((C >= '0' && C <= '9') || C == '-' || C == '.')
            Table[static_cast<std::size_t>(C)] |= CharSymbol;
    }
    return Table;
}
constexpr std::array<std::uint8_t, 256> CharTable = MakeCharTable();

inline bool Is(char C, std::uint8_t Class)
{
    return (CharTable[static_cast<unsigned char>(C)] & Class) != 0;
}

const char* SkipSpace(const char* S)
{
    while (Is(*S, CharSpace))
        ++S;
    return S;
}

// Appends the UTF-8 form of Code as the document parser writes it (also for values that are no
// Unicode scalar value: the bytes are then truncated the same way).
void AppendCodePoint(std::uint32_t Code, std::string& Out)
{
    const auto Byte = [&Out](std::uint32_t Value) { Out += static_cast<char>(Value & 0xFF); };
    if (Code < 0x80)
        Byte(Code);
    else if (Code < 0x800)
    {
        Byte(0xC0 | (Code >> 6));
        Byte(0x80 | (Code & 0x3F));
    }
    else if (Code < 0x10000)
    {
        Byte(0xE0 | (Code >> 12));
        Byte(0x80 | ((Code >> 6) & 0x3F));
        Byte(0x80 | (Code & 0x3F));
    }
    else
    {
        Byte(0xF0 | (Code >> 18));
        Byte(0x80 | ((Code >> 12) & 0x3F));
        Byte(0x80 | ((Code >> 6) & 0x3F));
        Byte(0x80 | (Code & 0x3F));
    }
}

// Decodes the reference at S (S[0] is '&') into Out and returns the position after it. A
// reference that is not one of the five predefined entities or a complete character reference
// stays as written: only the '&' is taken, scanning goes on after it.
const char* DecodeReference(const char* S, std::string& Out)
{
    const char* R = S + 1;
    if (*R == '#')
    {
        const bool Hex = R[1] == 'x';
        R += Hex ? 2 : 1;
        std::uint32_t Code = 0;
        bool Complete = *R != ';';
        for (; Complete && *R != ';'; ++R)
        {
            const char C = *R;
            if (static_cast<unsigned>(C - '0') <= 9)
                Code = (Hex ? 16 : 10) * Code + static_cast<std::uint32_t>(C - '0');
            else if (Hex && static_cast<unsigned>((C | ' ') - 'a') <= 5)
                Code = 16 * Code + static_cast<std::uint32_t>((C | ' ') - 'a' + 10);
            else
                Complete = false;
        }
        if (!Complete)
        {
            Out += '&';
            return S + 1;
        }
        AppendCodePoint(Code, Out);
        return R + 1;
    }
    struct TEntity
    {
        std::string_view Text; // after '&', with ';'
        char Value;
    };
    static constexpr TEntity Entities[] = {
        {"amp;", '&'}, {"apos;", '\''}, {"gt;", '>'}, {"lt;", '<'}, {"quot;", '"'}};
    for (const TEntity& Entity : Entities)
    {
        std::size_t I = 0;
        while (I < Entity.Text.size() && R[I] == Entity.Text[I])
            ++I;
        if (I == Entity.Text.size())
        {
            Out += Entity.Value;
            return R + I;
        }
    }
    Out += '&';
    return S + 1;
}

// Character data up to End: references decoded, CR LF and CR made LF. Cut at a decoded NUL
// (only "&#0;" and its like decode to one), as the document parser's values end there.
void DecodeText(const char* S, const char* End, std::string& Out)
{
    Out.clear();
    const char* Plain = S;
    bool Referenced = false;
    while (S < End)
    {
        const char C = *S;
        if (C != '&' && C != '\r')
        {
            ++S;
            continue;
        }
        Out.append(Plain, S);
        if (C == '\r')
        {
            Out += '\n';
            S += (S + 1 < End && S[1] == '\n') ? 2 : 1;
        }
        else
        {
            S = std::min(DecodeReference(S, Out), End);
            Referenced = true;
        }
        Plain = S;
    }
    Out.append(Plain, End);
    if (Referenced)
        if (const std::size_t Nul = Out.find('\0'); Nul != std::string::npos)
            Out.resize(Nul);
}

bool StartsWith(const char* S, std::string_view Prefix)
{
    for (const char C : Prefix)
        if (*S++ != C)
            return false;
    return true;
}
} // namespace

TXmlPullReader::TXmlPullReader(std::size_t WindowSize)
    : FWindowSize(std::max<std::size_t>(WindowSize, 1))
{
}
TXmlPullReader::~TXmlPullReader() = default;

void TXmlPullReader::Start(TXmlByteSource& Source, const std::string& FileName)
{
    FTranscoder.Start(Source);
    FSource = &FTranscoder;
    FFileName = FileName;
    // A window grown for one huge node shrinks back for the next file.
    FWindow.assign(FWindowSize + 1, 0);
    FWindow.shrink_to_fit();
    FPos = 0;
    FEnd = 0;
    FBase = 0;
    FWindow[0] = 0;
    FRawEnd = 0;
    FAtEof = false;
    FStoppedAtNul = false;
    FSeenRoot = false;
    FShortLivedTexts = false;
    FOpenNames.clear();
    FOpenStart.clear();
}

bool TXmlPullReader::Fill()
{
    if (FAtEof)
        return false;
    if (FPos > 0)
    {
        std::memmove(FWindow.data(), FWindow.data() + FPos, FEnd - FPos);
        FBase += FPos;
        FEnd -= FPos;
        FPos = 0;
    }
    if (FEnd + 1 >= FWindow.size())
        FWindow.resize(FWindow.size() * 2); // one node larger than the window
    const std::size_t Before = FEnd;
    while (FEnd + 1 < FWindow.size())
    {
        const std::size_t Got = FSource->Read(FWindow.data() + FEnd, FWindow.size() - 1 - FEnd);
        if (Got == 0)
        {
            FAtEof = true;
            break;
        }
        FEnd += Got;
    }
    // A NUL byte is never part of a document: the reader stops there and reports it.
    FRawEnd = FEnd;
    if (const void* Nul = std::memchr(FWindow.data() + Before, 0, FEnd - Before); Nul != nullptr)
    {
        FStoppedAtNul = true;
        FEnd = static_cast<std::size_t>(static_cast<const char*>(Nul) - FWindow.data());
        FAtEof = true;
    }
    FWindow[FEnd] = 0;
    return FEnd > Before;
}

void TXmlPullReader::Fail(TStatus Status, const char* At)
{
    const char* const End = FWindow.data() + FEnd;
    if (!FAtEof && End - At < RetryMargin)
        throw TNeedMore{};
    if (FStoppedAtNul && At == End)
        throw EXmlError(FFileName + ": not a well-formed XML document: a NUL byte at byte " +
                        std::to_string(FBase + FEnd));
    static constexpr const char* Descriptions[] = {"Could not determine tag type",
                                                   "Error parsing document declaration/processing "
                                                   "instruction",
                                                   "Error parsing comment",
                                                   "Error parsing CDATA section",
                                                   "Error parsing document type declaration",
                                                   "Error parsing start element tag",
                                                   "Error parsing element attribute",
                                                   "Error parsing end element tag",
                                                   "Start-end tags mismatch"};
    const std::uint64_t Offset = FBase + static_cast<std::uint64_t>(At - FWindow.data());
    throw EXmlError(FFileName + ": not a well-formed XML document: " +
                    Descriptions[static_cast<int>(Status)] + " at byte " + std::to_string(Offset));
}

void TXmlPullReader::FailAtEnd(TStatus Status)
{
    Fail(Status, FWindow.data() + FEnd);
}

bool TXmlPullReader::First(TXmlNode& Node)
{
    // A byte order mark (UTF-16 and UTF-32 ones come converted) is not part of the document.
    while (FEnd < 3 && Fill())
    {
    }
    if (StartsWith(FWindow.data(), "\xEF\xBB\xBF"))
        FPos = 3;
    if (!NextNode(Node))
        throw EXmlError(FFileName + ": not a well-formed XML document: no root element");
    return true;
}

bool TXmlPullReader::Following(const TXmlNode&, TXmlNode& Next)
{
    return NextNode(Next);
}

void TXmlPullReader::VisitAttributes(const TXmlNode& Node, TXmlAttributeVisitor& Visitor)
{
    const TSlot& Slot = *static_cast<const TSlot*>(Node.Handle);
    const std::string_view Text = Slot.AttributeText;
    for (const TAttribute& Attribute : Slot.Attributes)
        Visitor.OnAttribute(Node, Text.substr(Attribute.NameStart, Attribute.NameLength),
                            Text.substr(Attribute.ValueStart, Attribute.ValueLength));
}

bool TXmlPullReader::NextNode(TXmlNode& Node)
{
    TSlot& Slot = FSlots[FNextSlot];
    while (true)
    {
        if (FPos == FEnd && !Fill())
        {
            if (FStoppedAtNul || !FOpenStart.empty())
                FailAtEnd(TStatus::EndElementMismatch);
            return false;
        }
        const std::int32_t Depth = static_cast<std::int32_t>(FOpenStart.size());
        const char* const Begin = FWindow.data() + FPos;
        if (*Begin != '<')
        {
            // White space up to the next tag (the common case between elements) is skipped
            // without a search.
            if (const char* AfterSpace = SkipSpace(Begin); *AfterSpace == '<')
            {
                FPos = static_cast<std::size_t>(AfterSpace - FWindow.data());
                continue;
            }
            // Text runs to the next '<' or the end of the input.
            const char* Lt = nullptr;
            std::size_t Scanned = 0;
            while (true)
            {
                const char* From = FWindow.data() + FPos + Scanned;
                Lt = static_cast<const char*>(std::memchr(From, '<', FEnd - FPos - Scanned));
                if (Lt != nullptr || FAtEof)
                    break;
                Scanned = FEnd - FPos;
                Fill();
            }
            const char* const Text = FWindow.data() + FPos;
            const char* const End = Lt != nullptr ? Lt : FWindow.data() + FEnd;
            FPos = static_cast<std::size_t>(End - FWindow.data());
            if (Depth == 0 || SkipSpace(Text) == End)
                continue; // outside the root, or white space between elements
            Slot.Name.clear();
            Slot.Attributes.clear();
            const auto Length = static_cast<std::size_t>(End - Text);
            if (FShortLivedTexts && std::memchr(Text, '&', Length) == nullptr &&
                std::memchr(Text, '\r', Length) == nullptr)
            {
                Slot.Value.clear();
                Node = TXmlNode{Depth + 1, {}, std::string_view(Text, Length), &Slot};
            }
            else
            {
                DecodeText(Text, End, Slot.Value);
                Node = TXmlNode{Depth + 1, {}, Slot.Value, &Slot};
            }
            FNextSlot ^= 1;
            return true;
        }
        try
        {
            const char* S = Begin;
            bool Produced = false;
            bool SelfClosing = false;
            if (Is(S[1], CharStartSymbol))
            {
                S = ParseStartTag(S + 1, Slot, SelfClosing);
                Produced = true;
            }
            else if (S[1] == '/')
                S = ParseEndTag(S + 2);
            else if (S[1] == '?')
                S = ParseQuestion(S + 1);
            else if (S[1] == '!')
                S = ParseExclamation(S + 2, Slot, Produced);
            else
                Fail(TStatus::UnrecognizedTag, S + 1);
            FPos = static_cast<std::size_t>(S - FWindow.data());
            // A CDATA section before the root element is not part of the walk (one after it is
            // a sibling of the root, and part of it).
            if (!Produced || (Slot.Name.empty() && !FSeenRoot))
                continue;
            FSeenRoot = true;
            Node = TXmlNode{Depth + 1, Slot.Name, Slot.Value, &Slot};
            if (!Slot.Name.empty() && !SelfClosing)
            {
                FOpenStart.push_back(static_cast<std::uint32_t>(FOpenNames.size()));
                FOpenNames += Slot.Name;
            }
            FNextSlot ^= 1;
            return true;
        }
        catch (const TNeedMore&)
        {
            Fill(); // the token is read again from its start with more input
        }
    }
}

const char* TXmlPullReader::ParseStartTag(const char* S, TSlot& Slot, bool& SelfClosing)
{
    const char* Name = S;
    while (Is(*S, CharSymbol))
        ++S;
    Slot.Name.assign(Name, S);
    Slot.Value.clear();
    Slot.AttributeText.clear();
    Slot.Attributes.clear();
    SelfClosing = false;
    if (*S == '>')
        return S + 1;
    if (*S == '/')
    {
        if (S[1] != '>')
            Fail(TStatus::BadStartElement, S + 1);
        SelfClosing = true;
        return S + 2;
    }
    if (!Is(*S, CharSpace))
        Fail(TStatus::BadStartElement, S);
    while (true)
    {
        S = SkipSpace(S);
        if (Is(*S, CharStartSymbol))
        {
            const char* AttributeName = S;
            while (Is(*S, CharSymbol))
                ++S;
            TAttribute Attribute{};
            Attribute.NameStart = static_cast<std::uint32_t>(Slot.AttributeText.size());
            Attribute.NameLength = static_cast<std::uint32_t>(S - AttributeName);
            Slot.AttributeText.append(AttributeName, S);
            S = SkipSpace(S);
            if (*S != '=')
                Fail(TStatus::BadAttribute, S);
            S = SkipSpace(S + 1);
            if (*S != '"' && *S != '\'')
                Fail(TStatus::BadAttribute, S);
            Attribute.ValueStart = static_cast<std::uint32_t>(Slot.AttributeText.size());
            S = AttributeValue(S + 1, *S, Slot.AttributeText);
            Attribute.ValueLength =
                static_cast<std::uint32_t>(Slot.AttributeText.size() - Attribute.ValueStart);
            Slot.Attributes.push_back(Attribute);
            if (Is(*S, CharStartSymbol))
                Fail(TStatus::BadAttribute, S);
        }
        else if (*S == '/')
        {
            if (S[1] != '>')
                Fail(TStatus::BadStartElement, S + 1);
            SelfClosing = true;
            return S + 2;
        }
        else if (*S == '>')
            return S + 1;
        else
            Fail(TStatus::BadStartElement, S);
    }
}

// Appends the attribute value starting at S up to the closing Quote; returns the position after
// the quote. White space characters become blanks (CR LF one blank), references are decoded.
const char* TXmlPullReader::AttributeValue(const char* S, char Quote, std::string& Out)
{
    const std::size_t Start = Out.size();
    bool Referenced = false;
    while (true)
    {
        const char* Plain = S;
        while (!Is(*S, CharAttributeStop))
            ++S;
        Out.append(Plain, S);
        if (*S == Quote)
            break;
        if (*S == 0)
            Fail(TStatus::BadAttribute, S);
        if (*S == '&')
        {
            S = DecodeReference(S, Out);
            Referenced = true;
        }
        else if (*S == '"' || *S == '\'')
            Out += *S++; // the other quote
        else
        {
            Out += ' ';
            S += (S[0] == '\r' && S[1] == '\n') ? 2 : 1;
        }
    }
    if (Referenced)
        if (const std::size_t Nul = Out.find('\0', Start); Nul != std::string::npos)
            Out.resize(Nul);
    return S + 1;
}

const char* TXmlPullReader::ParseEndTag(const char* S)
{
    if (FOpenStart.empty())
        Fail(TStatus::EndElementMismatch, S);
    const std::string_view Open = std::string_view(FOpenNames).substr(FOpenStart.back());
    const char* const Mark = S;
    std::size_t I = 0;
    while (Is(*S, CharSymbol))
    {
        if (I == Open.size() || *S != Open[I])
            Fail(TStatus::EndElementMismatch, *S == 0 ? S : Mark);
        ++S;
        ++I;
    }
    if (I != Open.size())
        Fail(TStatus::EndElementMismatch, *S == 0 ? S : Mark);
    S = SkipSpace(S);
    if (*S != '>')
        Fail(TStatus::BadEndElement, S);
    FOpenNames.resize(FOpenStart.back());
    FOpenStart.pop_back();
    return S + 1;
}

// A processing instruction or the XML declaration (S at '?'), skipped.
const char* TXmlPullReader::ParseQuestion(const char* S)
{
    ++S;
    if (!Is(*S, CharStartSymbol))
        Fail(TStatus::BadPi, S);
    while (Is(*S, CharSymbol))
        ++S;
    while (!(S[0] == '?' && S[1] == '>'))
    {
        if (*S == 0)
            Fail(TStatus::BadPi, S);
        ++S;
    }
    return S + 2;
}

// After "<!": a comment (skipped), a CDATA section (a node) or the DOCTYPE (skipped).
const char* TXmlPullReader::ParseExclamation(const char* S, TSlot& Slot, bool& IsCdata)
{
    IsCdata = false;
    if (S[0] == '-')
    {
        if (S[1] != '-')
            Fail(TStatus::BadComment, S + 1);
        S += 2;
        while (!(S[0] == '-' && S[1] == '-' && S[2] == '>'))
        {
            if (*S == 0)
                Fail(TStatus::BadComment, S);
            ++S;
        }
        return S + 3;
    }
    if (S[0] == '[')
    {
        constexpr std::string_view Cdata = "[CDATA[";
        for (std::size_t I = 0; I < Cdata.size(); ++I)
            if (S[I] != Cdata[I])
                Fail(TStatus::BadCdata, S + I);
        S += Cdata.size();
        const char* Content = S;
        while (!(S[0] == ']' && S[1] == ']' && S[2] == '>'))
        {
            if (*S == 0)
                Fail(TStatus::BadCdata, S);
            ++S;
        }
        Slot.Name.clear();
        Slot.Attributes.clear();
        Slot.Value.clear();
        for (const char* C = Content; C < S; ++C)
        {
            if (*C == '\r')
            {
                Slot.Value += '\n';
                if (C + 1 < S && C[1] == '\n')
                    ++C;
            }
            else
                Slot.Value += *C;
        }
        IsCdata = true;
        return S + 3;
    }
    constexpr std::string_view Doctype = "DOCTYPE";
    for (std::size_t I = 0; I < Doctype.size(); ++I)
        if (S[I] != Doctype[I])
            Fail(TStatus::UnrecognizedTag, S + I);
    if (!FOpenStart.empty())
        Fail(TStatus::BadDoctype, S - 2);
    return ParseDoctypeGroup(S - 2) + 1;
}

// The DOCTYPE from its "<!" to its closing '>' (returned): nested declarations, quoted strings,
// comments and processing instructions, ignore sections.
const char* TXmlPullReader::ParseDoctypeGroup(const char* S)
{
    std::size_t Depth = 0;
    S += 2;
    while (*S != 0)
    {
        if (S[0] == '<' && S[1] == '!' && S[2] != '-')
        {
            if (S[2] == '[')
                S = ParseDoctypeIgnore(S);
            else
            {
                S += 2;
                ++Depth;
            }
        }
        else if (S[0] == '<' || S[0] == '"' || S[0] == '\'')
            S = ParseDoctypePrimitive(S);
        else if (*S == '>')
        {
            if (Depth == 0)
                return S;
            --Depth;
            ++S;
        }
        else
            ++S;
    }
    Fail(TStatus::BadDoctype, S);
}

const char* TXmlPullReader::ParseDoctypePrimitive(const char* S)
{
    if (*S == '"' || *S == '\'')
    {
        const char Quote = *S++;
        while (*S != 0 && *S != Quote)
            ++S;
        if (*S == 0)
            Fail(TStatus::BadDoctype, S);
        return S + 1;
    }
    if (S[0] == '<' && S[1] == '?')
    {
        S += 2;
        while (*S != 0 && !(S[0] == '?' && S[1] == '>'))
            ++S;
        if (*S == 0)
            Fail(TStatus::BadDoctype, S);
        return S + 2;
    }
    if (S[0] == '<' && S[1] == '!' && S[2] == '-' && S[3] == '-')
    {
        S += 4;
        while (*S != 0 && !(S[0] == '-' && S[1] == '-' && S[2] == '>'))
            ++S;
        if (*S == 0)
            Fail(TStatus::BadDoctype, S);
        return S + 3;
    }
    Fail(TStatus::BadDoctype, S);
}

const char* TXmlPullReader::ParseDoctypeIgnore(const char* S)
{
    std::size_t Depth = 0;
    S += 3;
    while (*S != 0)
    {
        if (S[0] == '<' && S[1] == '!' && S[2] == '[')
        {
            S += 3;
            ++Depth;
        }
        else if (S[0] == ']' && S[1] == ']' && S[2] == '>')
        {
            S += 3;
            if (Depth == 0)
                return S;
            --Depth;
        }
        else
            ++S;
    }
    Fail(TStatus::BadDoctype, S);
}
} // namespace hexmoor
