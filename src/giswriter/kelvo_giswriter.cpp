// SPDX-License-Identifier: MIT
// What every format writer shares: the calling protocol's checks, the splitting of value lines,
// code pages, sections and bounds.
#include "giswriter/kelvo_giswriter.h"

#include "support/kelvo_functions.h"
#include "support/kelvo_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

namespace hexmoor
{
namespace
{
// Windows code page numbers of UTF-16 and UTF-8, the two code pages treated as Unicode.
constexpr std::uint16_t UTF16CodePage = 1200;
constexpr std::uint16_t UTF8CodePage = 65001;

bool IsUnicodeCodePage(std::uint16_t CodePage)
{
    return CodePage == UTF16CodePage || CodePage == UTF8CodePage;
}

// Characters with codes 1 to 32 separate values of a comma list.
bool IsBlank(char c)
{
    // Byte 0 is not a blank here, unlike in TrimBlanks, so a NUL stays inside an unquoted value.
    const auto Code = static_cast<unsigned char>(c);
    return Code >= 1 && Code <= 32;
}

// Length in UTF-16 code units of UTF-8 text: what a character count means to the formats.
std::int32_t CharacterCount(std::string_view Text)
{
    std::int32_t Count = 0;
    for (const char c : Text)
    {
        const auto Byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) are skipped, and a lead byte of 0xF0 or more starts a
        // four-byte sequence, which needs a surrogate pair: "é" (C3 A9) counts 1, a four-byte
        // character counts 2.
        if ((Byte & 0xC0) != 0x80)
            Count += Byte >= 0xF0 ? 2 : 1;
    }
    return Count;
}

std::string_view TrimBlanks(std::string_view Text)
{
    // Strips bytes 0 to 32 at both ends, NUL included.
    while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ')
        Text.remove_prefix(1);
    while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ')
        Text.remove_suffix(1);
    return Text;
}

bool IsInt32Text(std::string_view Text)
{
    // std::from_chars rejects a leading plus, so one "+" before a digit is dropped: "+5" passes,
    // while "+" and "+-5" do not.
    if (Text.size() > 1 && Text.front() == '+' && Text[1] >= '0' && Text[1] <= '9')
        Text.remove_prefix(1);
    std::int32_t Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // The whole text must be read and must fit in int32, so "12a" and "3000000000" fail.
    return !Text.empty() && Error == std::errc() && End == Text.data() + Text.size();
}

// Characters Start.. of Value, at most Count of them; empty beyond the end (a short value
// yields a short result, never an error).
std::string_view Part(std::string_view Value, std::size_t Start, std::size_t Count)
{
    // For example, Part("abc", 1, 5) gives "bc" and Part("abc", 5, 2) gives empty.
    return Start < Value.size() ? Value.substr(Start, Count) : std::string_view();
}

// Text of one bounding-box value in exactly 16 characters for PatchBounds.
std::string BoundsText(double Value)
{
    std::string Text;
    // Only nonzero values smaller than 1e-4 in size take this path; zero goes through Float2Str.
    if (Value != 0 && std::fabs(Value) < 1e-4)
    {
        // Float2Str would use the exponent form here, which padding cannot turn into a number.
        char Buffer[32];
        Float2Field(Buffer, 17, 14, Value);
        Text = TrimBlanks(std::string_view(Buffer, 17));
    }
    else
        Text = Float2Str(Value);
    // Short texts are padded: "12" becomes "12." and then "12.0000000000000", sixteen characters.
    if (Text.size() < 16)
    {
        if (Text.find('.') == std::string::npos)
            Text += '.';
        Text.resize(16, '0');
    }
    // Longer texts are cut to sixteen characters, so the value written may lose its last digits.
    Text.resize(16);
    return Text;
}
} // namespace

std::string TCodePageEncoder::GetBytes(std::string_view Text) const
{
    return Str2CodePage(Text, FCodePage);
}

std::size_t TCodePageEncoder::AppendBytes(std::string_view Text, std::string& Out) const
{
    return AppendStr2CodePage(Text, FCodePage, Out);
}

TGISWriter::TGISWriter()
{
    std::uint16_t Default = SystemCodePage();
    // A Unicode system code page cannot be a writer's default: MIF, DBF and TAB need a single-
    // or multi-byte Windows code page unless asked otherwise.
    if (Default == 0 || IsUnicodeCodePage(Default))
        Default = 1252;
    // A system code page of 0 also falls back to 1252. The value goes through the code page rule,
    // so under crFixed this default is not applied.
    SetCodepage(Default);
    CoordSys = CoordSysWGS84;
    epsg = EPSG_WGS84;
    PRJ = PRJ_WGS84;
    // FLine starts with room for two points, which AddLine and AddSection2 reuse; FPoint starts
    // with room for one.
    FLine.Pnt.resize(2);
    FLine.Count = 2;
    FPoint.Pnt.resize(1);
    FPoint.Count = 1;
}

TGISWriter::~TGISWriter() = default;

// FOptimizedParts starts at NumParts, and FAttrib keeps the attributes until the merged object is
// written.
void TGISWriter::BeginMergedObject(std::int32_t NumParts, std::string_view Attrib)
{
    FNumParts = NumParts;
    FOptimizedParts = NumParts;
    FAttrib = Attrib;
    FWrittenParts = 0;
}

// Only resets the section counters; the attributes are not used here.
void TGISWriter::WriteObject(std::int32_t NumParts, std::string_view /*Attrib*/)
{
    FNumParts = NumParts;
    FWrittenParts = 0;
}

void TGISWriter::WriteSection(std::int32_t /*Index*/, const TFloatPointArrayEx& SegList)
{
    if (SegList.Count == 0)
        throw EGISWriterError("WriteSection requires that Segments.count>0");
    // A section beyond the announced parts would corrupt the object structure of every format.
    if (FWrittenParts >= FNumParts)
        throw EGISWriterError(
            "Section sent without an open object. NumParts = " + std::to_string(FNumParts) +
            ", sections written = " + std::to_string(FWrittenParts));
    // Counting sections lets CheckRecordAllowed and SetOptimizePLinesSections tell whether an
    // object is still open.
    ++FWrittenParts;
}

void TGISWriter::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                          std::uint8_t decimals)
{
    if (!Fopen || FWrittenFields >= FNumFields)
        throw EGISWriterError("Field \"" + std::string(FieldName) +
                              "\" declared beyond the announced number of fields. NumFields = " +
                              std::to_string(FNumFields));
    ++FWrittenFields;
    // Slot 0 stays unused: with NumFields 3 the fields land in slots 1, 2 and 3 of the NumFields+1
    // slots that StartHeader made.
    TFieldInfo& Info = FFieldInfo[static_cast<std::size_t>(FWrittenFields)];
    Info.FieldType = Field;
    Info.Width = Width;
    Info.decimals = decimals;
    Info.Name = FieldName;
}

void TGISWriter::AddLine(double X1, double Y1, double X2, double Y2, std::string_view Attrib)
{
    // Silently ignored unless the layer holds polylines.
    if (FObjectTypes != otPline)
        return;
    // One part, so the merged path, which needs at least two, is never taken for a single line.
    AddObject(1, false, Attrib);
    // Grows FLine if it has fewer than two points; never shrinks it.
    FLine.Pnt.resize(std::max<std::size_t>(FLine.Pnt.size(), 2));
    FLine.Pnt[0] = TFloatPoint{X1, Y1};
    FLine.Pnt[1] = TFloatPoint{X2, Y2};
    FLine.Count = 2;
    AddSection(0, FLine);
}

void TGISWriter::AddLine2(const TFloatPoint& P1, const TFloatPoint& P2, std::string_view Attrib)
{
    AddLine(P1.x, P1.y, P2.x, P2.y, Attrib);
}

void TGISWriter::AddObject(std::int32_t NumParts, bool multiPolygon, std::string_view Attrib)
{
    // Throws before any state changes when the layer is closed, fields are missing or the previous
    // object is unfinished.
    CheckRecordAllowed();
    FmultiPolygon = multiPolygon;
    // Only polylines of two or more parts are merged; all other objects go straight to
    // WriteObject.
    if (FOptimizePLinesSections && NumParts >= 2 && FObjectTypes == otPline)
        BeginMergedObject(NumParts, Attrib); // written when its last section arrives
    else
        WriteObject(NumParts, Attrib);
}

void TGISWriter::Close()
{
    FFieldInfo.clear();
}

void TGISWriter::Drop()
{
    Close();
}

void TGISWriter::DropFiles(std::initializer_list<std::string_view> Extensions)
{
    // Removal errors are ignored through the error_code overload, and nothing is removed when
    // FileName is empty.
    const auto RemoveFiles = [this, Extensions]
    {
        if (FileName.empty())
            return;
        for (const std::string_view Extension : Extensions)
        {
            std::error_code Ignored;
            std::filesystem::remove(FileName + std::string(Extension), Ignored);
        }
    };
    try
    {
        // Files are removed after Close even when Close throws; in that case the exception is
        // passed on after the removal.
        Close();
    }
    catch (...)
    {
        RemoveFiles();
        throw;
    }
    RemoveFiles();
}

void TGISWriter::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    FNumFields = NumFields;
    FWrittenFields = 0;
    FObjectTypes = ObjectTypes;
    // One slot more than NumFields because fields are stored from index 1; a negative count still
    // gives one slot.
    FFieldInfo.assign(static_cast<std::size_t>(std::max(NumFields, 0)) + 1, TFieldInfo{});
    Fopen = true;
    // The bounds start inverted, from EmptyBox and its negative, so the first ExtendBounds sets
    // all four.
    FXMinG = EmptyBox;
    FYMinG = EmptyBox;
    FXMaxG = -EmptyBox;
    FYMaxG = -EmptyBox;
}

void TGISWriter::AddSection(std::int32_t Index, TFloatPointArrayEx& SegList)
{
    if (FObjectTypes == otRegion)
    {
        // A closed ring needs at least four points with the first and last equal, as in a triangle
        // A B C A.
        if (SegList.Count <= 3)
            throw EGISWriterError("Region objects must have >=4 points");
        const TFloatPoint& First = SegList.Pnt[0];
        const TFloatPoint& Last = SegList.Pnt[static_cast<std::size_t>(SegList.Count - 1)];
        if (Last.x != First.x || Last.y != First.y)
            throw EGISWriterError("Region objects must be closed");
    }
    // Merged polylines are collected until their last section arrives and are then written as one
    // object; sections on this path are not densified.
    if (FOptimizePLinesSections && FNumParts >= 2 && FObjectTypes == otPline &&
        FWrittenParts < FNumParts)
    {
        FSectionHeights = nullptr; // merged parts carry no heights
        CollectSection(SegList);
        if (FWrittenParts == FNumParts)
            WriteMergedObject();
        return;
    }
    if (GreatCircleDist > 0)
        FSectionHeights = nullptr; // inserted points have no height
    // DensifyGreatCircle changes SegList in place before the format writes it.
    DensifyGreatCircle(SegList);
    WriteSection(Index, SegList);
    // Heights apply to one section only.
    FSectionHeights = nullptr;
}

void TGISWriter::AddSection1(std::int32_t Index, const TFloatPointArrayEx2& SegList,
                             bool swapdirection)
{
    // Last is the index of the last point, so Last -1 gives no points, which the base WriteSection
    // rejects.
    const std::int32_t Count = SegList.Last + 1;
    // FSection1 only grows, so its buffer is reused across calls.
    FSection1.Pnt.resize(
        std::max(FSection1.Pnt.size(), static_cast<std::size_t>(std::max(Count, 0))));
    // With swapdirection and Last 2 the points are copied in the order 2, 1, 0.
    for (std::int32_t i = 0; i < Count; ++i)
        FSection1.Pnt[static_cast<std::size_t>(i)] =
            SegList.Pnt[static_cast<std::size_t>(swapdirection ? Count - 1 - i : i)];
    FSection1.Count = std::max(Count, 0);
    AddSection(Index, FSection1);
}

void TGISWriter::AddSection2(std::int32_t Index, double X1, double Y1, double X2, double Y2)
{
    FLine.Pnt.resize(std::max<std::size_t>(FLine.Pnt.size(), 2));
    FLine.Pnt[0] = TFloatPoint{X1, Y1};
    FLine.Pnt[1] = TFloatPoint{X2, Y2};
    FLine.Count = 2;
    AddSection(Index, FLine);
}

void TGISWriter::AddSection3(std::int32_t Index, const TFloatPoint& P1, const TFloatPoint& P2)
{
    AddSection2(Index, P1.x, P1.y, P2.x, P2.y);
}

TGISField TGISWriter::SL2GISField(const std::vector<std::string>& SL, std::int32_t& width) const
{
    width = 1;
    bool AllIntegers = true;
    for (const std::string& Value : SL)
    {
        // With UTF-8 output the width counts what UTF8Length returns; otherwise it counts UTF-16
        // code units. The width is never below 1.
        const std::int32_t Length = FCodepage == UTF8CodePage
                                        ? static_cast<std::int32_t>(UTF8Length(Value))
                                        : CharacterCount(Value);
        width = std::max(width, Length);
        const std::string_view Trimmed = TrimBlanks(Value);
        // A leading zero keeps the column as text, so "007" and even "0" make it gfChar, while "
        // -5 " and "+5" count as integers. An empty list gives gfInteger of width 1.
        if (Trimmed.empty() || Trimmed.front() == '0' || !IsInt32Text(Trimmed))
            AllIntegers = false;
    }
    return AllIntegers ? gfInteger : gfChar;
}

void TGISWriter::SetCodepage(std::uint16_t Value)
{
    // crFixed ignores every change, crNoUnicode refuses UTF-8 and UTF-16, and crNoUTF16 refuses
    // only UTF-16; a refused value leaves the code page as it was.
    switch (FCodepageRule)
    {
    case crFixed:
        return;
    case crNoUnicode:
        if (IsUnicodeCodePage(Value))
            return;
        break;
    case crNoUTF16:
        if (Value == UTF16CodePage)
            return;
        break;
    case crAny:
        break;
    }
    ApplyCodepage(Value);
}

void TGISWriter::SetOptimizePLinesSections(bool Value)
{
    // An unchanged value is accepted even in the middle of an object.
    if (Value == FOptimizePLinesSections)
        return;
    if (FNumParts != FWrittenParts)
        throw EGISWriterError(
            "Can not change the OptimizePLinesSections property during processing sections.");
    FOptimizePLinesSections = Value;
}

void TGISWriter::ParseValues(std::string_view Attrib)
{
    // Reuses the strings of FSL from record to record; only the count changes.
    std::size_t NumVal = 0;
    // Returns the next string of FSL, appending one when the list is full, and clears it.
    auto NextValue = [this, &NumVal]() -> std::string&
    {
        if (NumVal == FSL.size())
            FSL.emplace_back();
        std::string& Value = FSL[NumVal++];
        Value.clear();
        return Value;
    };

    const std::size_t Length = Attrib.size();
    std::size_t i = 0;
    // Leading blanks are skipped, so a line of blanks only gives zero values.
    while (i < Length && IsBlank(Attrib[i]))
        ++i;
    if (i < Length)
    {
        while (true)
        {
            std::string& Value = NextValue();
            if (Attrib[i] == '"')
            {
                ++i;
                // Each run up to the next quote is appended in one piece; a doubled quote
                // stands for one quote and the run goes on.
                while (i < Length)
                {
                    // Without a closing quote the value runs to the end of the line.
                    const std::size_t Quote = std::min(Attrib.find('"', i), Length);
                    Value.append(Attrib.substr(i, Quote - i));
                    i = Quote;
                    if (i >= Length)
                        break;
                    // For example, "a""b" gives a"b.
                    if (i + 1 < Length && Attrib[i + 1] == '"')
                    {
                        Value += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
            else
            {
                // An unquoted value ends at a comma or a blank.
                const std::size_t Start = i;
                while (i < Length && Attrib[i] != ',' && !IsBlank(Attrib[i]))
                    ++i;
                Value.assign(Attrib.substr(Start, i - Start));
            }
            while (i < Length && IsBlank(Attrib[i]))
                ++i;
            if (i >= Length)
                break;
            // Any other character starts the next value, so blanks alone also separate: "a b"
            // gives two values.
            if (Attrib[i] == ',')
            {
                ++i;
                // For example, "a," gives a and an empty value, and "a,,b" gives a, an empty value
                // and b.
                if (i >= Length)
                {
                    NextValue(); // only a comma that ends the line adds an empty value
                    break;
                }
                while (i < Length && IsBlank(Attrib[i]))
                    ++i;
                // Blanks after a final comma end the line without an empty value, so "a, " gives
                // only a.
                if (i >= Length)
                    break;
            }
        }
    }
    // Drops strings left over from a longer earlier record.
    FSL.resize(NumVal);
    if (static_cast<std::int32_t>(NumVal) != FNumFields)
        throw EGISWriterError(
            "Number of values must match number of fields. NumVal = " + std::to_string(NumVal) +
            ", NumFields = " + std::to_string(FNumFields) + ", string = \"" + std::string(Attrib) +
            "\"");
}

void TGISWriter::ApplyCodepage(std::uint16_t CodePage)
{
    FCodepage = CodePage;
    // Unicode code pages need no encoder, so FEncoding stays null for them.
    if (IsUnicodeCodePage(CodePage))
        FEncoding.reset();
    else
        FEncoding = std::make_unique<TCodePageEncoder>(CodePage);
}

void TGISWriter::ExtendBounds(double x, double y)
{
    FXMinG = std::min(FXMinG, x);
    FYMinG = std::min(FYMinG, y);
    FXMaxG = std::max(FXMaxG, x);
    FYMaxG = std::max(FYMaxG, y);
}

void TGISWriter::PatchBounds(std::string_view Ext, std::string_view Tag1, std::string_view Tag2,
                             std::string_view Tag3, std::string_view Tag4)
{
    const std::string_view Tags[4] = {Tag1, Tag2, Tag3, Tag4};
    const double Values[4] = {FXMinG, FYMinG, FXMaxG, FYMaxG};
    TKvBufferedStream Stream(
        std::make_unique<TKvFileStream>(FileName + std::string(Ext), fmOpenReadWrite));
    const std::int64_t Size = Stream.Size();
    // Every tag is compared in a window of Tag1's length, so a tag of another length never
    // matches.
    const auto TagLength = static_cast<std::int32_t>(Tag1.size());
    std::string Window(Tag1.size(), '\0');
    int Next = 0;
    // Scans every byte position and finds the tags in order, Tag1 to Tag4; each match is followed
    // at once by its 16-character value, which overwrites the bytes right after the tag.
    for (std::int64_t Position = 0; Next < 4 && Position + TagLength <= Size; ++Position)
    {
        Stream.Seek(Position, soBeginning);
        // A short read near the end of the file, or a mismatch, moves the scan on by one byte.
        if (Stream.Read(Window.data(), TagLength) != TagLength || Window != Tags[Next])
            continue;
        const std::string Text = BoundsText(Values[Next]);
        Stream.WriteBuffer(Text.data(), static_cast<std::int32_t>(Text.size()));
        ++Next;
    }
    Stream.Flush();
}

void TGISWriter::CheckRecordAllowed() const
{
    // Checked in this order: an open layer, all fields declared, then the previous object
    // complete.
    if (!Fopen)
        throw EGISWriterError("Record sent to a layer that is not open (StartHeader missing or "
                              "layer already closed)");
    if (FWrittenFields < FNumFields)
        throw EGISWriterError("Record sent before the last field was declared. Fields declared = " +
                              std::to_string(FWrittenFields) +
                              ", NumFields = " + std::to_string(FNumFields));
    if (FWrittenParts < FNumParts)
        throw EGISWriterError(
            "Record sent before the previous object received all its sections. NumParts = " +
            std::to_string(FNumParts) + ", sections written = " + std::to_string(FWrittenParts));
}

bool TGISWriter::IsTrueValue(std::string_view Value)
{
    // Only the first character counts: "Yes", "true" and "1" are true, while "N", "0" and the
    // empty text are false.
    return !Value.empty() &&
           std::string_view("TYty1").find(Value.front()) != std::string_view::npos;
}

std::string TGISWriter::MidDateToXml(std::string_view Value)
{
    std::string Result;
    Result.reserve(10);
    // For example, "12345678" gives "1234-56-78"; a short value leaves parts empty, so "123" gives
    // "123--".
    Result.append(Part(Value, 0, 4)).append("-").append(Part(Value, 4, 2)).append("-");
    Result.append(Part(Value, 6, 2));
    return Result;
}

std::string TGISWriter::MidDateTimeToXml(std::string_view Value)
{
    std::string Result = MidDateToXml(Value);
    // For example, "12345678901234567" gives "1234-56-78T90:12:34.567".
    Result.append("T").append(Part(Value, 8, 2)).append(":").append(Part(Value, 10, 2));
    Result.append(":").append(Part(Value, 12, 2)).append(".").append(Part(Value, 14, 3));
    return Result;
}

std::string TGISWriter::MidTimeToXml(std::string_view Value)
{
    std::string Result;
    Result.reserve(12);
    // For example, "123456789" gives "12:34:56.789".
    Result.append(Part(Value, 0, 2)).append(":").append(Part(Value, 2, 2)).append(":");
    Result.append(Part(Value, 4, 2)).append(".").append(Part(Value, 6, 3));
    return Result;
}

} // namespace hexmoor
