// SPDX-License-Identifier: MIT
#include "network/speed_tables.h"

#include "network/gml_walk.h"
#include "support/kelvo_dbfreader.h"
#include "support/kelvo_io.h"
#include "support/kelvo_textfilereader.h"
#include "support/kelvo_types.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace hexmoor
{
namespace
{
constexpr std::size_t MaxColumnText = 999;
constexpr int MaxSpeedLimit = 32767; // the layer's SpeedLimit is a small integer
constexpr std::uint16_t CodePageUTF8 = 65001;

// Duplicate identifiers in a speed file.
std::string DuplicateMessage(const std::string& Path, std::int64_t Line, const std::string& Key)
{
    return Path + ", line " + std::to_string(Line) + ": duplicate identifier \"" + Key + "\"";
}

// Everything after the first comma, at most 999 characters; without a comma the whole text.
std::string_view DropColumn(std::string_view Text)
{
    const std::size_t Comma = Text.find(',');
    if (Comma != std::string_view::npos)
        Text.remove_prefix(Comma + 1);
    return Text.substr(0, MaxColumnText);
}

// The first column without its four-character prefix: the 16-character TOID.
std::string KeyOf(std::string_view Line)
{
    const std::size_t Comma = Line.find(',');
    const std::size_t End = Comma == std::string_view::npos ? 0 : Comma;
    if (End <= 4)
        return {};
    return std::string(Line.substr(4, End - 4));
}

// ",," becomes ",0," in one left-to-right pass without overlap; a trailing comma gets a 0.
void FillEmptySpeeds(std::string_view Text, std::string& Result)
{
    Result.clear();
    std::size_t I = 0;
    while (I < Text.size())
    {
        if (Text[I] == ',' && I + 1 < Text.size() && Text[I + 1] == ',')
        {
            Result += ",0,";
            I += 2;
        }
        else
            Result += Text[I++];
    }
    if (!Result.empty() && Result.back() == ',')
        Result += '0';
}

double ParseSpeed(std::string_view Item)
{
    double Value = 0;
    if (!TryParseDecimal(Item, Value))
        throw EConvertError("'" + std::string(Item) + "' is not a valid speed");
    return Value;
}

// km/h to mph, one decimal, blank-padded on the left to a width of 4.
std::string FormatSpeed(double Kmh)
{
    char Buffer[64];
    const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof(Buffer), Kmh / KmPerMile,
                                            std::chars_format::fixed, 1);
    std::string Text(Buffer, Error == std::errc() ? End : Buffer);
    if (Text == "-0.0")
        Text = "0.0";
    if (Text.size() < 4)
        Text.insert(0, 4 - Text.size(), ' ');
    return Text;
}

bool IsBlank(std::string_view Line)
{
    for (const char C : Line)
        if (static_cast<unsigned char>(C) > ' ')
            return false;
    return true;
}

// Runs Body(line, number) for every line after the header of a speed file; a blank line carries
// nothing and is skipped. Errors of Body are reported with the file and the line. A requested
// Cancel ends the read before the next line.
template <typename TBody>
void ForEachDataLine(const std::string& Path, std::string& Header, const TCancelToken* Cancel,
                     TBody Body)
{
    TTextFileReader Reader(Path, CodePageUTF8);
    Header = Reader.ReadLine();
    std::int64_t Number = 1;
    while (!Reader.Eof())
    {
        ThrowIfCancelled(Cancel);
        const std::string Line = Reader.ReadLine();
        ++Number;
        if (IsBlank(Line))
            continue;
        try
        {
            Body(Line, Number);
        }
        catch (const EConvertError& Error)
        {
            throw EConvertError(Path + ", line " + std::to_string(Number) + ": " + Error.what());
        }
    }
}
} // namespace

std::vector<std::string> SplitCommaList(std::string_view Text)
{
    std::vector<std::string> Items;
    SplitCommaList(Text, Items);
    return Items;
}

void SplitCommaList(std::string_view Text, std::vector<std::string>& Items)
{
    std::size_t Count = 0;
    const auto NextItem = [&Items, &Count]() -> std::string&
    {
        if (Count == Items.size())
            Items.emplace_back();
        std::string& Item = Items[Count++];
        Item.clear();
        return Item;
    };
    // Every byte up to the blank separates, NUL included (an item never holds one, and a NUL that
    // neither separated nor belonged to an item would stop the split from advancing).
    const auto IsSpace = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
    std::size_t I = 0;
    const std::size_t N = Text.size();
    while (I < N && IsSpace(Text[I]))
        ++I;
    while (I < N)
    {
        std::string& Item = NextItem();
        if (Text[I] == '"')
        {
            ++I;
            while (I < N)
            {
                if (Text[I] == '"')
                {
                    if (I + 1 < N && Text[I + 1] == '"')
                    {
                        Item += '"';
                        I += 2;
                        continue;
                    }
                    ++I;
                    break;
                }
                Item += Text[I++];
            }
        }
        else
        {
            const std::size_t Start = I;
            while (I<N&& static_cast<unsigned char>(Text[I])> ' ' && Text[I] != ',')
                ++I;
            Item.assign(Text.substr(Start, I - Start));
        }
        while (I < N && IsSpace(Text[I]))
            ++I;
        if (I < N && Text[I] == ',')
        {
            if (I + 1 == N)
                NextItem();
            do
                ++I;
            while (I < N && IsSpace(Text[I]));
        }
    }
    Items.resize(Count);
}

namespace
{
void AppendCommaList(const std::vector<std::string>& Items, std::string& Result)
{
    for (std::size_t Index = 0; Index < Items.size(); ++Index)
    {
        if (Index > 0)
            Result += ',';
        const std::string& Item = Items[Index];
        bool Quote = false;
        for (const char C : Item)
            if (static_cast<unsigned char>(C) <= ' ' || C == ',' || C == '"')
                Quote = true;
        if (!Quote)
        {
            Result += Item;
            continue;
        }
        Result += '"';
        for (const char C : Item)
        {
            if (C == '"')
                Result += '"';
            Result += C;
        }
        Result += '"';
    }
}
} // namespace

std::string JoinCommaList(const std::vector<std::string>& Items)
{
    std::string Result;
    AppendCommaList(Items, Result);
    return Result;
}

std::string ParseSpeedLine(std::string_view Text, bool AverageOfDirections)
{
    std::vector<std::string> Items = SplitCommaList(Text);
    std::string Result;
    AppendSpeedText(Items, AverageOfDirections, Result);
    return Result;
}

void AppendSpeedText(std::vector<std::string>& Items, bool AverageOfDirections, std::string& Out)
{
    if (AverageOfDirections)
    {
        // Pairs (1,2), (3,4) ... ; an even item count leaves the last speed without partner.
        if (Items.size() % 2 == 0 && !Items.empty())
            throw EConvertError("the speeds are not in pairs (" + std::to_string(Items.size() - 1) +
                                " values)");
        for (std::size_t Pair = 1; Pair <= Items.size() / 2; ++Pair)
        {
            const double A = ParseSpeed(Items[2 * Pair - 1]);
            const double B = ParseSpeed(Items[2 * Pair]);
            AppendSpeedMph(hexmoor::AverageOfDirections(A, B), Out);
        }
        return;
    }
    for (std::size_t Index = 1; Index < Items.size(); ++Index)
        Items[Index] = FormatSpeed(ParseSpeed(Items[Index]));
    Out += ',';
    AppendCommaList(Items, Out);
}

void AppendSpeedMph(double Kmh, std::string& Out)
{
    Out += ',';
    Out += FormatSpeed(Kmh);
}

double AverageOfDirections(double InDirection, double AgainstDirection)
{
    return (InDirection != 0 && AgainstDirection != 0) ? (InDirection + AgainstDirection) / 2
                                                       : std::max(InDirection, AgainstDirection);
}

std::vector<std::string> SpeedFieldNames(std::int32_t Mode, std::string_view Header,
                                         bool IsShapefile)
{
    if (Mode == 1)
    {
        if (IsShapefile)
            return {"MoFr0709", "MoFr1619", "MoFr1016", "MoSu1923", "MoSu0004", "SaSu0719"};
        return {"PeakAM0709MonFri",         "PeakPM1619MonFri",      "OffPeak1016MonFri",
                "EveningSpeed1923EveryDay", "NightTime0004EveryDay", "Weekend0719"};
    }
    if (Mode != 2)
        return {};
    std::vector<std::string> HeaderItems = SplitCommaList(Header);
    if (!IsShapefile)
        return HeaderItems;
    // Every speed text starts with the fourth column's item, so it needs a field too; dBase
    // field names hold at most ten characters.
    std::string FourthColumn = HeaderItems.empty() ? std::string() : HeaderItems.front();
    if (FourthColumn.empty())
        FourthColumn = "Column4";
    FourthColumn.resize(std::min<std::size_t>(FourthColumn.size(), 10));
    return {FourthColumn, "MoFr0709A", "MoFr0709B", "MoFr1619A", "MoFr1619B",
            "MoFr1016A",  "MoFr1016B", "MoSu1923A", "MoSu1923B", "MoSu0004A",
            "MoSu0004B",  "SaSu0719A", "SaSu0719B"};
}

namespace
{
// Refuses a speed table that is a FIFO, a device or a socket before it is opened: opening a FIFO
// waits for a writer that never comes.
void RequireFile(const std::string& Path)
{
    if (const std::string_view Kind = SpecialFileKind(Path); !Kind.empty())
        throw std::runtime_error(Path + ": is " + std::string(Kind) +
                                 ", not a file; a speed table must be a file");
}
} // namespace

void TSpeedTables::ReadAverageSpeeds(const std::string& Path, std::int32_t Mode, bool IsShapefile)
{
    RequireFile(Path);
    FAverageSpeedTable.clear();
    std::string Header;
    // Columns a line needs after the first three: one per field in both-directions mode, the
    // fourth column and a pair per field in average mode. A line with fewer or more would give
    // its records a different value count than the layer declares (an unreadable layer).
    std::size_t Columns = 0;
    std::string Filled;             // reused from line to line
    std::vector<std::string> Items; // likewise
    ForEachDataLine(
        Path, Header, FCancel,
        [&](const std::string& Line, std::int64_t Number)
        {
            if (Columns == 0)
            {
                const std::size_t Fields =
                    SpeedFieldNames(Mode, DropColumn(DropColumn(DropColumn(Header))), IsShapefile)
                        .size();
                Columns = Mode == 1 ? 2 * Fields + 1 : Fields;
            }
            std::string Key = KeyOf(Line);
            FillEmptySpeeds(DropColumn(DropColumn(DropColumn(Line))), Filled);
            SplitCommaList(Filled, Items);
            const std::size_t Found = Items.size(); // before formatting may change the items
            std::string Text;
            AppendSpeedText(Items, Mode == 1, Text);
            if (Found != Columns)
                throw EConvertError("the line has " +
                                    std::to_string(std::count(Line.begin(), Line.end(), ',') + 1) +
                                    " columns where " + std::to_string(Columns + 3) +
                                    " are needed");
            if (!FAverageSpeedTable.try_emplace(std::move(Key), std::move(Text)).second)
                throw std::runtime_error(DuplicateMessage(Path, Number, KeyOf(Line)));
        });
    FSpeedHeader = DropColumn(DropColumn(DropColumn(Header)));
    FFieldNames = SpeedFieldNames(Mode, FSpeedHeader, IsShapefile);
    FDefaultSpeedValues.clear();
    for (std::size_t I = 0; I < FFieldNames.size(); ++I)
        FDefaultSpeedValues += ",0";
    FHasAverageSpeeds = true;
}

void TSpeedTables::ReadSpeedLimits(const std::string& Path)
{
    RequireFile(Path);
    FSpeedLimitTable.clear();
    std::string Header;
    ForEachDataLine(Path, Header, FCancel,
                    [&](const std::string& Line, std::int64_t Number)
                    {
                        std::string Key = KeyOf(Line);
                        if (!FSpeedLimitTable.try_emplace(std::move(Key), DropColumn(Line)).second)
                            throw std::runtime_error(DuplicateMessage(Path, Number, KeyOf(Line)));
                    });
    FHasSpeedLimits = true;
}

bool HoldsSpeedLimits(const std::string& Path)
{
    RequireFile(Path);
    const TDbfReader Table(Path);
    return Table.FieldIndex(SpeedLimitIdField) >= 0 && Table.FieldIndex(SpeedLimitSpeedField) >= 0;
}

void TSpeedTables::ReadSpeedLimitTable(const std::string& Path)
{
    RequireFile(Path);
    FSpeedLimitTable.clear();
    TDbfReader Table(Path);
    const std::int32_t IdField = Table.FieldIndex(SpeedLimitIdField);
    const std::int32_t SpeedField = Table.FieldIndex(SpeedLimitSpeedField);
    if (IdField < 0 || SpeedField < 0)
        throw EDbfError(Path + ": the table has no fields " + SpeedLimitIdField + " and " +
                        SpeedLimitSpeedField);
    const auto Where = [&Table]
    { return Table.FileName() + ", record " + std::to_string(Table.RecordNumber()) + ": "; };
    std::string Key; // reused from record to record
    while (Table.Next())
    {
        ThrowIfCancelled(FCancel);
        // The key rule of the CSV: the identifier without its four-character prefix.
        const std::string_view Id = Table.Value(IdField);
        Key.assign(Id.size() > 4 ? Id.substr(4) : std::string_view());
        const std::string_view Speed = Table.Value(SpeedField);
        double Mph = 0;
        // A null numeric field is blank or, as some writers store it, asterisks.
        const bool Null = Speed.empty() || Speed.find_first_not_of('*') == std::string_view::npos;
        if (!Null && (!TryParseDecimal(Speed, Mph) || Mph != std::floor(Mph) || Mph < 0 ||
                      Mph > MaxSpeedLimit))
            throw EConvertError(Where() + "'" + std::string(Speed) +
                                "' is not a speed limit in whole miles per hour (0 to " +
                                std::to_string(MaxSpeedLimit) + ")");
        if (!FSpeedLimitTable.try_emplace(Key, std::to_string(static_cast<int>(Mph))).second)
            throw std::runtime_error(Where() + "duplicate identifier \"" + Key + "\"");
    }
    FHasSpeedLimits = true;
}

void TSpeedTables::BeginAverageSpeeds(std::vector<std::string> FieldNames)
{
    FAverageSpeedTable.clear();
    FSpeedHeader.clear();
    FFieldNames = std::move(FieldNames);
    FDefaultSpeedValues.clear();
    for (std::size_t I = 0; I < FFieldNames.size(); ++I)
        FDefaultSpeedValues += ",0";
    FHasAverageSpeeds = true;
}

bool TSpeedTables::AddAverageSpeeds(const std::string& Toid, std::string Text)
{
    return FAverageSpeedTable.try_emplace(Toid, std::move(Text)).second;
}

void TSpeedTables::BeginSpeedLimits()
{
    FSpeedLimitTable.clear();
    FHasSpeedLimits = true;
}

bool TSpeedTables::AddSpeedLimit(const std::string& Toid, std::string Text)
{
    return FSpeedLimitTable.try_emplace(Toid, std::move(Text)).second;
}

void TSpeedTables::Release()
{
    FHasAverageSpeeds = false;
    FHasSpeedLimits = false;
    FSpeedHeader.clear();
    FFieldNames.clear();
    FDefaultSpeedValues.clear();
    FAverageSpeedTable = {};
    FSpeedLimitTable = {};
}

void TSpeedTables::AppendAverageSpeeds(const std::string& Toid, std::string& Line) const
{
    const auto Entry = FAverageSpeedTable.find(Toid);
    Line += Entry == FAverageSpeedTable.end() ? FDefaultSpeedValues : Entry->second;
}

void TSpeedTables::AppendSpeedLimit(const std::string& Toid, std::string& Line) const
{
    Line += ',';
    const auto Entry = FSpeedLimitTable.find(Toid);
    if (Entry == FSpeedLimitTable.end())
        Line += '0';
    else
        Line += Entry->second;
}

const std::string* TSpeedTables::AverageSpeedsOf(const std::string& Toid) const
{
    const auto Entry = FAverageSpeedTable.find(Toid);
    return Entry == FAverageSpeedTable.end() ? nullptr : &Entry->second;
}
} // namespace hexmoor
