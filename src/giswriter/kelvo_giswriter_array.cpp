// SPDX-License-Identifier: MIT
// The array writer: each value line parsed into typed cells by the field types, each section stored
// as a point list.
#include "giswriter/kelvo_giswriter_array.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace hexmoor
{
namespace
{

[[noreturn]] void ThrowInvalidInteger(std::string_view Text)
{
    throw EConvertError("'" + std::string(Text) + "' is not a valid integer value");
}

// Decimal integer with an optional sign and nothing else; an empty text is not an integer.
template <typename TInt> TInt ParseInteger(std::string_view Text)
{
    std::string_view Digits = Text;
    if (!Digits.empty() && Digits.front() == '+')
        Digits.remove_prefix(1);
    TInt Value{};
    const char* End = Digits.data() + Digits.size();
    const auto Result = std::from_chars(Digits.data(), End, Value);
    if (Digits.empty() || Result.ec != std::errc() || Result.ptr != End)
        ThrowInvalidInteger(Text);
    return Value;
}

// Number with "." as the decimal separator; anything else is an empty cell.
TGISValue ParseDecimal(std::string_view Text)
{
    std::string_view Digits = Text;
    if (!Digits.empty() && Digits.front() == '+')
        Digits.remove_prefix(1);
    double Value = 0;
    const char* End = Digits.data() + Digits.size();
    const auto Result = std::from_chars(Digits.data(), End, Value);
    if (Digits.empty() || Result.ec != std::errc() || Result.ptr != End)
        return std::monostate{};
    return Value;
}

// Digits [Pos, Pos + Len) of a text already known to be long enough; -1 when not all digits.
int DigitsAt(std::string_view Text, std::size_t Pos, std::size_t Len)
{
    int Value = 0;
    for (std::size_t i = Pos; i < Pos + Len; ++i)
    {
        if (Text[i] < '0' || Text[i] > '9')
            return -1;
        Value = Value * 10 + (Text[i] - '0');
    }
    return Value;
}

// YYYYMMDD at the start of Text; Whole is the value named in the message.
std::chrono::year_month_day ParseDate(std::string_view Text, std::string_view Whole)
{
    const int Year = DigitsAt(Text, 0, 4);
    const int Month = DigitsAt(Text, 4, 2);
    const int Day = DigitsAt(Text, 6, 2);
    const std::chrono::year_month_day Date{std::chrono::year(Year),
                                           std::chrono::month(static_cast<unsigned>(Month)),
                                           std::chrono::day(static_cast<unsigned>(Day))};
    if (Year < 1 || Month < 0 || Day < 0 || !Date.ok())
        throw EConvertError("'" + std::string(Whole) + "' is not a valid date");
    return Date;
}

// hhmmssfff at the start of Text; Whole is the value named in the message.
std::chrono::milliseconds ParseTime(std::string_view Text, std::string_view Whole)
{
    const int Hour = DigitsAt(Text, 0, 2);
    const int Minute = DigitsAt(Text, 2, 2);
    const int Second = DigitsAt(Text, 4, 2);
    const int Milli = DigitsAt(Text, 6, 3);
    if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 ||
        Milli < 0)
        throw EConvertError("'" + std::string(Whole) + "' is not a valid time");
    return std::chrono::hours(Hour) + std::chrono::minutes(Minute) + std::chrono::seconds(Second) +
           std::chrono::milliseconds(Milli);
}

TGISValue ConvertValue(TGISField FieldType, const std::string& Text)
{
    switch (FieldType)
    {
    case gfChar:
        return Text;
    case gfInteger:
    case gfSmallInt:
        return ParseInteger<std::int32_t>(Text);
    case gfInt64:
        return ParseInteger<std::int64_t>(Text);
    case gfDecimal:
    case gfFloat:
        return ParseDecimal(Text);
    case gfLogical: // converted by the writer (IsTrueValue)
    case gfDate:
        if (Text.size() == 8)
            return ParseDate(Text, Text);
        return std::monostate{};
    case gfTime:
        if (Text.size() == 9)
            return ParseTime(Text, Text);
        return std::monostate{};
    case gfDateTime:
        if (Text.size() == 17)
        {
            const std::string_view View(Text);
            const auto Day = std::chrono::sys_days(ParseDate(View, View));
            return std::chrono::sys_time<std::chrono::milliseconds>(Day) +
                   ParseTime(View.substr(8), View);
        }
        return std::monostate{};
    }
    return Text;
}
} // namespace

void TGISArray::Clear()
{
    Rec.clear();
    Rec.shrink_to_fit();
    Field.clear();
    Field.shrink_to_fit();
    RecCount = 0;
}

TGISWriterArray::TGISWriterArray() : FArray(std::make_unique<TGISArray>()) {}

TGISWriterArray::~TGISWriterArray() = default;

void TGISWriterArray::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    FArray->Clear();
    FArray->Field.resize(static_cast<std::size_t>(std::max(NumFields, 0)));
    FArray->OT = ObjectTypes;
    FArray->MBR = TFloatRect{EmptyBox, EmptyBox, -EmptyBox, -EmptyBox};
    FArray->RecCount = 0;
}

void TGISWriterArray::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                               std::uint8_t decimals)
{
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    FArray->Field[static_cast<std::size_t>(FWrittenFields - 1)] =
        TFieldInfo{Field, Width, decimals, std::string(FieldName)};
}

// Rec grows in steps of at least 50 entries (30 % of its length once that is larger) so a
// stream of records reallocates rarely; the first growth gives 49 entries.
TRec& TGISWriterArray::StartRecord()
{
    TGISArray& Array = *FArray;
    ++Array.RecCount;
    const auto Length = static_cast<std::int64_t>(Array.Rec.size());
    if (Array.RecCount >= Length - 1)
    {
        const std::int64_t Step =
            std::max<std::int64_t>(50, std::llrint(0.3 * static_cast<double>(Length - 1)));
        Array.Rec.resize(static_cast<std::size_t>(std::max<std::int64_t>(
            Length - 1 + Step, Array.RecCount))); // never shorter than the records in use
    }
    TRec& Record = Array.Rec[static_cast<std::size_t>(Array.RecCount - 1)];
    Record.Coord.clear();
    return Record;
}

void TGISWriterArray::StoreValues(TRec& Record, std::string_view Attrib)
{
    Record.Attr.assign(static_cast<std::size_t>(std::max(FNumFields, 0)), TGISValue{});
    ParseValues(Attrib);
    ++FWrittenRecords;
    const std::size_t Count = std::min(Record.Attr.size(), FArray->Field.size());
    for (std::size_t k = 0; k < Count && k < FSL.size(); ++k)
    {
        const TGISField FieldType = FArray->Field[k].FieldType;
        if (FieldType == gfLogical)
            Record.Attr[k] = IsTrueValue(FSL[k]);
        else
            Record.Attr[k] = ConvertValue(FieldType, FSL[k]);
    }
}

void TGISWriterArray::WidenMBR(const TFloatPoint& P)
{
    TFloatRect& Box = FArray->MBR;
    Box.xmin = std::min(Box.xmin, P.x);
    Box.ymin = std::min(Box.ymin, P.y);
    Box.xmax = std::max(Box.xmax, P.x);
    Box.ymax = std::max(Box.ymax, P.y);
}

void TGISWriterArray::AddPoint(double X, double Y, std::string_view Attrib)
{
    CheckRecordAllowed();
    if (FObjectTypes != otPoint)
        return;
    TRec& Record = StartRecord();
    Record.Coord.assign(1, TFloatPointArray{TFloatPoint{X, Y}});
    WidenMBR(TFloatPoint{X, Y});
    StoreValues(Record, Attrib);
}

void TGISWriterArray::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    TRec& Record = StartRecord();
    Record.Coord.resize(static_cast<std::size_t>(std::max(NumParts, 0)));
    Fpartsindex = -1;
    StoreValues(Record, Attrib);
}

void TGISWriterArray::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    ++Fpartsindex;
    TRec& Record = FArray->Rec[static_cast<std::size_t>(FArray->RecCount - 1)];
    // The base refuses sections beyond the announced parts, so the part exists.
    TFloatPointArray& Part = Record.Coord.at(static_cast<std::size_t>(Fpartsindex));
    const auto Count = static_cast<std::size_t>(SegList.Count);
    Part.assign(SegList.Pnt.begin(), SegList.Pnt.begin() + static_cast<std::ptrdiff_t>(Count));
    for (std::size_t i = 0; i < Count; ++i)
        WidenMBR(SegList.Pnt[i]);
}

void TGISWriterArray::Close()
{
    TGISWriter::Close();
}

void TGISWriterArray::Drop()
{
    TGISWriter::Drop();
    FArray->Clear();
}
} // namespace hexmoor
