// SPDX-License-Identifier: MIT
#include "network/gml_walk.h"

#include "support/kelvo_functions.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <limits>
#include <locale.h>
#include <pugixml.hpp>

namespace hexmoor
{
namespace
{
constexpr bool IsXmlSpace(char C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

std::string_view Trim(std::string_view Text)
{
    while (!Text.empty() && IsXmlSpace(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsXmlSpace(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// Full Unicode lower-casing comes from the C.UTF-8 locale of the C library; without it only
// ASCII letters are lowered.
locale_t Utf8Locale()
{
    static const locale_t Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return Locale;
}

// Decodes one UTF-8 sequence at Text[Pos]; malformed bytes come back one by one as themselves.
char32_t DecodeUtf8(std::string_view Text, std::size_t& Pos)
{
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = Byte(Pos);
    std::size_t Length = 0;
    char32_t Code = 0;
    if (Lead < 0x80)
    {
        ++Pos;
        return Lead;
    }
    if ((Lead & 0xE0) == 0xC0)
    {
        Length = 2;
        Code = Lead & 0x1F;
    }
    else if ((Lead & 0xF0) == 0xE0)
    {
        Length = 3;
        Code = Lead & 0x0F;
    }
    else if ((Lead & 0xF8) == 0xF0)
    {
        Length = 4;
        Code = Lead & 0x07;
    }
    // Length stays 0 for a stray continuation byte (10xxxxxx) or a lead of 0xF8 and above, and a
    // sequence cut off by the end of the text fails too. 0xFFFFFFFF lies outside Unicode, so it
    // cannot be mistaken for a decoded character.
    if (Length == 0 || Pos + Length > Text.size())
    {
        ++Pos;
        return 0xFFFFFFFF; // marks a raw byte
    }
    for (std::size_t I = 1; I < Length; ++I)
    {
        // Only the lead byte is consumed on a bad continuation, so the byte that broke the
        // sequence is looked at again on the next call.
        if ((Byte(Pos + I) & 0xC0) != 0x80)
        {
            ++Pos;
            return 0xFFFFFFFF;
        }
        Code = (Code << 6) | (Byte(Pos + I) & 0x3F);
    }
    Pos += Length;
    return Code;
}

// Inverse of DecodeUtf8 for codes up to four bytes: 0xE9 becomes 0xC0 | 0x03 = C3 and 0x80 | 0x29
// = A9.
void EncodeUtf8(char32_t Code, std::string& Out)
{
    if (Code < 0x80)
        Out += static_cast<char>(Code);
    else if (Code < 0x800)
    {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
    else if (Code < 0x10000)
    {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
    else
    {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

// Each character takes one of four routes: a raw byte is copied as it is, so invalid input
// survives byte for byte; ASCII is lowered without the locale; other characters go through
// towlower_l when the locale exists and are otherwise copied unchanged. A lowered character may
// need another number of bytes, so the reserve is only a first guess.
std::string LowerCaseUtf8(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    const locale_t Locale = Utf8Locale();
    std::size_t Pos = 0;
    while (Pos < Text.size())
    {
        const std::size_t Start = Pos;
        const char32_t Code = DecodeUtf8(Text, Pos);
        if (Code == 0xFFFFFFFF)
            Out += Text[Start];
        else if (Code < 0x80)
            Out += AsciiLower(static_cast<char>(Code));
        else if (Locale != locale_t{})
            EncodeUtf8(static_cast<char32_t>(towlower_l(static_cast<wint_t>(Code), Locale)), Out);
        else
            Out.append(Text.substr(Start, Pos - Start));
    }
    return Out;
}
} // namespace

std::size_t TCaseInsensitiveHash::operator()(std::string_view Text) const
{
    // Only ASCII letters are folded, matching TCaseInsensitiveEqual, so keys that compare equal
    // always hash equal; "É" and "é" stay different keys in both.
    std::size_t Hash = 14695981039346656037ULL; // FNV-1a over the lower-cased bytes
    for (const char C : Text)
    {
        Hash ^= static_cast<unsigned char>(AsciiLower(C));
        Hash *= 1099511628211ULL;
    }
    return Hash;
}

bool TCaseInsensitiveEqual::operator()(std::string_view A, std::string_view B) const noexcept
{
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (AsciiLower(A[I]) != AsciiLower(B[I]))
            return false;
    return true;
}

// ---- The document-backed node source ----

struct TGmlDocument::TImpl
{
    // load_buffer_inplace parses the caller's buffer without copying it, so that buffer must stay
    // alive and unchanged while this tree is used.
    pugi::xml_document Document;
};

TGmlDocument::TGmlDocument() : FImpl(std::make_unique<TImpl>()) {}

TGmlDocument::~TGmlDocument() = default;

// Data is changed in place by the parser, and encoding_auto picks the encoding from a byte order
// mark or the XML declaration. A failure throws with the file name and either "no root element" or
// pugixml's description and byte offset.
void TGmlDocument::Load(char* Data, std::size_t Size, const std::string& FileName)
{
    // parse_default keeps elements, text and CDATA, drops white-space-only text, comments,
    // processing instructions and the DOCTYPE, and expands only predefined entities.
    constexpr unsigned Options = pugi::parse_default;
    const pugi::xml_parse_result Result =
        FImpl->Document.load_buffer_inplace(Data, Size, Options, pugi::encoding_auto);
    if (!Result)
    {
        const std::string What =
            Result.status == pugi::status_no_document_element
                ? std::string("no root element")
                : std::string(Result.description()) + " at byte " + std::to_string(Result.offset);
        // Resetting leaves no partial tree behind, so First on a failed document reports no root.
        FImpl->Document.reset();
        throw EXmlError(FileName + ": not a well-formed XML document: " + What);
    }
}

void TGmlDocument::Clear()
{
    // Every TXmlNode handle taken from the released tree becomes unusable.
    FImpl->Document.reset();
}

namespace
{
// Element nodes have an empty value, and text or CDATA nodes have an empty name and their text as
// value; the walk tells them apart by that. Handle keeps the pugixml node so that NodeOf can get
// it back.
void Fill(const pugi::xml_node& Source, std::int32_t Depth, TXmlNode& Node)
{
    Node.Depth = Depth;
    Node.Name = Source.name();
    Node.Value = Source.value();
    Node.Handle = Source.internal_object();
}

pugi::xml_node NodeOf(const TXmlNode& Node)
{
    // Handle is stored as const void*, hence the const_cast; a null handle gives an empty node.
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(Node.Handle)));
}
} // namespace

// Numbering starts at the root element with depth 1, so the root's children, the feature
// containers the walk looks for, have depth 2.
bool TGmlDocument::First(TXmlNode& Node)
{
    const pugi::xml_node Root = FImpl->Document.document_element();
    if (!Root)
        return false;
    Fill(Root, 1, Node);
    return true;
}

// Steps in document order: the first child if there is one (depth + 1), else the next sibling of
// this node or of the nearest ancestor that has one, at that ancestor's depth. For
// <a><b>t</b></a>, a(1) leads to b(2), then to "t"(3), then the climb passes b and a, reaches the
// document node and returns false.
bool TGmlDocument::Following(const TXmlNode& Node, TXmlNode& Next)
{
    pugi::xml_node Current = NodeOf(Node);
    if (const pugi::xml_node Child = Current.first_child())
    {
        Fill(Child, Node.Depth + 1, Next);
        return true;
    }
    std::int32_t Depth = Node.Depth;
    while (Current && Current.type() != pugi::node_document)
    {
        if (const pugi::xml_node Sibling = Current.next_sibling())
        {
            Fill(Sibling, Depth, Next);
            return true;
        }
        Current = Current.parent();
        --Depth;
    }
    return false;
}

// Text nodes have no attributes, so for them nothing reaches the reader.
void TGmlDocument::VisitAttributes(const TXmlNode& Node, TFeatureReader& Reader)
{
    for (pugi::xml_attribute Attribute = NodeOf(Node).first_attribute(); Attribute;
         Attribute = Attribute.next_attribute())
        Reader.OnAttribute(Node, Attribute.name(), Attribute.value());
}

// ---- The walk ----

bool WalkDocument(TXmlNodeSource& Source, TFeatureReader& Reader, TWalkState& State)
{
    // A node is handled only once its successor in Next is known, because the property rule needs
    // the text that follows an element. Node therefore trails Next by one step through the whole
    // loop.
    const bool HonoursOperations = Reader.HonoursOperations();
    TXmlNode Node;
    TXmlNode Next;
    bool HaveNode = false;
    bool HaveNext = Source.First(Next);
    while (HaveNext)
    {
        if (HaveNode)
        {
            if (Node.Depth == 2)
            {
                // A new feature container begins: where a run asked to stop does so.
                ThrowIfCancelled(State.Cancel);
                Reader.Flush();
                // The counter lives in State, so progress is reported every ProgressInterval
                // feature containers.
                if (State.Progress != nullptr &&
                    ++State.FeaturesSinceProgress == TWalkState::ProgressInterval)
                {
                    State.FeaturesSinceProgress = 0;
                    State.Progress->OnFeatures();
                }
            }
            // A depth-2 element named "os:insert" and not followed directly by text sets Operation
            // to "insert" for what follows, until the next such element.
            if (HonoursOperations && Next.Value.empty() && Node.Value.empty() && Node.Depth == 2 &&
                Node.Name.starts_with("os:"))
                State.Operation.assign(Node.Name.substr(3));
            // An element followed in document order by a text node (its first child when it has
            // one) is passed with that text.
            if (!Next.Value.empty() && Node.Value.empty())
                Reader.OnNode(Node, Next);
            Source.VisitAttributes(Node, Reader);
        }
        // A stop returns false without the final Flush, so a feature still being collected is not
        // flushed.
        if (Reader.StopRequested())
            return false;
        Node = Next;
        HaveNode = true;
        HaveNext = Source.Following(Node, Next);
    }
    if (HaveNode)
    {
        // The document's last node has no successor, so the property rule cannot apply, but a
        // reference on it (the "highway:roadLink" that closes a connecting node, say) must not
        // be lost: it gets the container flush, the operation rule and the attribute rule.
        if (Node.Depth == 2)
        {
            ThrowIfCancelled(State.Cancel);
            Reader.Flush();
        }
        if (HonoursOperations && Node.Value.empty() && Node.Depth == 2 &&
            Node.Name.starts_with("os:"))
            State.Operation.assign(Node.Name.substr(3));
        Source.VisitAttributes(Node, Reader);
        if (Reader.StopRequested())
            return false;
    }
    // Emits the feature collected from the last container; true means the whole document was
    // walked.
    Reader.Flush();
    return true;
}

// ---- Shared text rules ----

std::string_view TextOf(const TXmlNode& Node, const TXmlNode& Next)
{
    // The same pairing as the walk: an element whose following node carries text.
    if (Node.Value.empty() && !Next.Value.empty())
        return Next.Value;
    return {};
}

std::string_view TakeIdFromGmlId(std::string_view Value)
{
    // Skips the first 4 characters and keeps at most 16, since substr clamps: a 25-character value
    // gives characters 4 to 19, and values of 4 characters or fewer give an empty id.
    if (Value.size() <= 4)
        return {};
    return Value.substr(4, 16);
}

std::string_view TakeIdFromHref(std::string_view Value)
{
    // As TakeIdFromGmlId, but skipping 5 characters.
    if (Value.size() <= 5)
        return {};
    return Value.substr(5, 16);
}

bool IsTrueString(std::string_view Text)
{
    // Exact and case-sensitive: "True" and "1" count as false.
    return Text == "true";
}

std::string TitleCase(std::string_view Text)
{
    // Everything is lowered first, and then only an ASCII letter right after a space is raised:
    // "NORTH STREET" becomes "North Street", "ST-JOHN" becomes "St-john", and "ÉCOLE" becomes
    // "école", since bytes of multi-byte characters never fall in a-z.
    std::string Result = LowerCaseUtf8(Text);
    bool AtWordStart = true;
    for (char& C : Result)
    {
        if (AtWordStart && C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
        AtWordStart = C == ' ';
    }
    return Result;
}

bool IsFeatureOperation(std::string_view Operation)
{
    return Operation == "featureMember" || Operation == "insert" || Operation == "replace";
}

bool ChangeRuleAdmits(TSupersededIds& Ids, std::string_view Operation, const std::string& Key)
{
    // Ids collects keys that were deleted or replaced. Traced: replace K is admitted and recorded,
    // so a later insert K is refused; delete K first refuses every later operation on K.
    if (Operation == "delete")
    {
        Ids.insert(Key);
        return false;
    }
    const bool Admitted = IsFeatureOperation(Operation) && !Ids.contains(Key);
    if (Operation == "replace")
        Ids.insert(Key);
    return Admitted;
}

std::int32_t ParseInteger(std::string_view Text, std::string_view What)
{
    // from_chars takes a '-' but no '+' or blanks, hence the trimming and the dropped '+': " +42 "
    // gives 42, while "4.0", "" and values beyond 32 bits throw with the original text in the
    // message.
    std::string_view Digits = Trim(Text);
    if (!Digits.empty() && Digits.front() == '+')
        Digits.remove_prefix(1);
    std::int32_t Value = 0;
    const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    if (Digits.empty() || Error != std::errc() || End != Digits.data() + Digits.size())
        throw EConvertError("'" + std::string(Text) + "' is not a valid integer value for " +
                            std::string(What));
    return Value;
}

// Such a number is a whole number below 10^15 (exact in a double) over a power of ten up to
// 10^15 (exact too), so one correctly rounded division gives the double nearest to it: the
// value the general conversion gives.
bool TryParsePlainDecimal(std::string_view Text, double& Value)
{
    // "-12.50" gives Whole 1250, Digits 4 and Decimals 2, so 1250 / 100 = 12.5, negated to -12.5.
    // A '+', blanks, an exponent, ".5" and "5." are all refused here and left to the general
    // conversion.
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t I = 0;
    const std::size_t N = Text.size();
    const bool Negative = N > 0 && Text[0] == '-';
    if (Negative)
        ++I;
    std::uint64_t Whole = 0;
    std::size_t Digits = 0;
    std::size_t Decimals = 0;
    bool Point = false;
    for (; I < N; ++I)
    {
        const char C = Text[I];
        if (C >= '0' && C <= '9')
        {
            Whole = Whole * 10 + static_cast<std::uint64_t>(C - '0');
            ++Digits;
            Decimals += Point ? 1 : 0;
        }
        else if (C == '.' && !Point && Digits > 0)
            Point = true;
        else
            return false;
    }
    // Decimals never exceed Digits, so with at most 15 digits the index stays within the 16
    // powers.
    if (Digits == 0 || Digits > 15 || (Point && Decimals == 0))
        return false;
    const double Magnitude = static_cast<double>(Whole) / PowersOfTen[Decimals];
    Value = Negative ? -Magnitude : Magnitude;
    return true;
}

bool TryParseDecimal(std::string_view Text, double& Value)
{
    // On every failure Value is left as it was.
    if (TryParsePlainDecimal(Text, Value))
        return true;
    // The general conversion accepts exponents and also "inf" and "nan", which the finiteness
    // check then refuses.
    std::string_view Number = Trim(Text);
    if (!Number.empty() && Number.front() == '+')
        Number.remove_prefix(1);
    double Parsed = 0;
    const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Parsed,
                                              std::chars_format::general);
    if (Number.empty() || Error != std::errc() || End != Number.data() + Number.size() ||
        !std::isfinite(Parsed))
        return false;
    Value = Parsed;
    return true;
}

double ParseDecimal(std::string_view Text)
{
    double Value = 0;
    // A text that cannot be parsed gives 0, the same as "0".
    return TryParseDecimal(Text, Value) ? Value : 0;
}

void ParsePosList(std::string_view Text, TLinkGeometry& Geometry)
{
    const std::int32_t Dimension = Geometry.Dimension;
    // One pass counts tokens and a second fills the points, so the arrays grow at most once.
    if (Dimension < 2)
        throw EConvertError("srsDimension " + std::to_string(Dimension) +
                            " is not valid: a position needs at least 2 coordinates");
    // Count the tokens first so that the arrays are sized once.
    std::size_t Tokens = 0;
    for (std::size_t I = 0; I < Text.size();)
    {
        while (I < Text.size() && IsXmlSpace(Text[I]))
            ++I;
        if (I == Text.size())
            break;
        ++Tokens;
        while (I < Text.size() && !IsXmlSpace(Text[I]))
            ++I;
    }
    const std::size_t PerPoint = static_cast<std::size_t>(Dimension);
    // Tokens left over after the last whole position are counted in Values but not parsed: with
    // dimension 2, "1 2 3 4 5" gives Count 2, Values 5 and points (1,2) and (3,4).
    const std::size_t Count = Tokens / PerPoint;
    Geometry.Values = Tokens;
    const bool WithHeights = Dimension == 3;
    // Pnt only grows, so it can hold stale points from an earlier list; Points.Count marks the
    // valid length.
    if (Geometry.Points.Pnt.size() < Count)
        Geometry.Points.Pnt.resize(Count);
    Geometry.Points.Count = static_cast<std::int32_t>(Count);
    if (WithHeights)
        Geometry.Heights.resize(Count);
    std::size_t Token = 0;
    // The bound stops the scan before any partial last position.
    for (std::size_t I = 0; I < Text.size() && Token < Count * PerPoint;)
    {
        while (I < Text.size() && IsXmlSpace(Text[I]))
            ++I;
        const std::size_t Start = I;
        while (I < Text.size() && !IsXmlSpace(Text[I]))
            ++I;
        // Reached only when the text ends in blanks.
        if (Start == I)
            break;
        const std::string_view Item = Text.substr(Start, I - Start);
        const std::size_t Point = Token / PerPoint;
        switch (Token % PerPoint)
        {
        case 0:
            Geometry.Points.Pnt[Point].x = ParseDecimal(Item);
            break;
        case 1:
            Geometry.Points.Pnt[Point].y = ParseDecimal(Item);
            break;
        case 2:
            // Heights are kept only for dimension 3; for higher dimensions the third and later
            // coordinates are skipped.
            if (WithHeights)
                Geometry.Heights[Point] = ParseDecimal(Item);
            break;
        default:
            break;
        }
        ++Token;
    }
}
} // namespace hexmoor
