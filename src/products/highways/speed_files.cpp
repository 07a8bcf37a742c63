// SPDX-License-Identifier: MIT
// The speed files: the average speed CSV read line by line into the speed tables (with a short way
// for the common line), and the speed limits from the CSV or from the shapefile.
#include "products/highways/speed_files.h"

#include "network/text_rules.h"
#include "support/kelvo_dbfreader.h"
#include "support/kelvo_io.h"
#include "support/kelvo_textfilereader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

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
std::string_view KeyOf(std::string_view Line)
{
    const std::size_t Comma = Line.find(',');
    const std::size_t End = Comma == std::string_view::npos ? 0 : Comma;
    if (End <= 4)
        return {};
    return Line.substr(4, End - 4);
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

// SpeedCell of the speeds met before. The cell follows from the speed alone, and a file holds a
// few thousand distinct means of directions among its millions, so most are looked up here by
// the bits of the double rather than formatted again.
class TKnownCells
{
public:
    TKnownCells() : FSlots(SlotCount) {}

    std::int32_t CellOf(double Kmh)
    {
        std::uint64_t Bits = 0;
        std::memcpy(&Bits, &Kmh, sizeof Bits);
        TSlot& Slot = FSlots[(Bits * 0x9E3779B97F4A7C15ULL) >> (64 - SlotBits)];
        if (Slot.Bits != Bits)
        {
            Slot.Bits = Bits;
            Slot.Cell = SpeedCell(Kmh);
        }
        return Slot.Cell;
    }

private:
    static constexpr int SlotBits = 12;
    static constexpr std::size_t SlotCount = std::size_t{1} << SlotBits;
    struct TSlot
    {
        std::uint64_t Bits = ~std::uint64_t{0}; // a NaN: no speed that is formatted
        std::int32_t Cell = -1;
    };
    std::vector<TSlot> FSlots;
};

// The most fields the average of directions has (six time bands).
constexpr std::size_t MaxAverageCells = 8;

// The speeds of an average-of-directions line in its common shape as the cells that the speed
// tables store for the text AppendSpeedText gives for it: after the first three
// columns a fourth without blanks, quotes or commas, then 2 * Cells plain decimal items
// (TryParsePlainDecimal, without a sign), separated by single commas, nothing before or after
// them. False for any other line, and for a mean whose text has no cell (3276.8 mph and up):
// such a line takes the general route, which reads, reports and stores it as ever.
bool TryAverageCells(std::string_view Line, std::size_t Cells, TKnownCells& Known,
                     std::int16_t* Out)
{
    if (Line.size() > MaxColumnText || Cells == 0 || Cells > MaxAverageCells)
        return false;
    // The first three columns are cut at their commas whatever they hold (DropColumn).
    std::size_t I = 0;
    for (int Column = 0; Column < 3; ++Column)
    {
        const std::size_t Comma = Line.find(',', I);
        if (Comma == std::string_view::npos)
            return false;
        I = Comma + 1;
    }
    const std::size_t N = Line.size();
    const std::size_t FourthStart = I;
    while (I < N && Line[I] != ',' && Line[I] != '"' && static_cast<unsigned char>(Line[I]) > ' ')
        ++I;
    if (I == FourthStart || I == N || Line[I] != ',')
        return false;
    ++I;
    double Speeds[2 * MaxAverageCells];
    for (std::size_t Item = 0; Item < 2 * Cells; ++Item)
    {
        const std::size_t Start = I;
        while (I < N && Line[I] != ',')
            ++I;
        // Speeds of the fast route are not negative (their cells are read without a sign).
        const std::string_view Text = Line.substr(Start, I - Start);
        if (Text.starts_with('-') || !TryParsePlainDecimal(Text, Speeds[Item]))
            return false;
        // A comma after every item but the last; the last ends the line.
        if (Item + 1 < 2 * Cells)
        {
            if (I == N)
                return false;
            ++I;
        }
    }
    if (I != N)
        return false;
    for (std::size_t Cell = 0; Cell < Cells; ++Cell)
    {
        const std::int32_t Value =
            Known.CellOf(AverageOfDirections(Speeds[2 * Cell], Speeds[2 * Cell + 1]));
        if (Value < 0)
            return false;
        Out[Cell] = static_cast<std::int16_t>(Value);
    }
    return true;
}

bool IsBlank(std::string_view Line)
{
    for (const char C : Line)
        if (static_cast<unsigned char>(C) > ' ')
            return false;
    return true;
}

// Lines read ahead of the one being stored, so that the table slots of their links are loaded
// while the lines before them are stored: a table of a million links misses the cache at about
// every line.
constexpr std::size_t LinesAhead = 16;

// Runs Body(line, number) for every line after the header of a speed file; a blank line carries
// nothing and is skipped. Errors of Body are reported with the file and the line. The tables'
// stop check runs before every line (it throws to end the read).
//
// Tables' table of links is the one the lines fill, keyed by KeyOf(line). It is reserved, at the
// first data line, for about as many lines as follow: the file's size over that line's length, a
// fifth more for shorter lines, so that it is sized once rather than grown as it fills. A table
// that holds the links of the other speed file already, and has room for the guess itself, is left
// as it is: rebuilding it for the margin alone would cost as much as the growth it spares, which
// for the same links never comes. Lines are read a few ahead of Body, which still gets them one by
// one in file order, and the slot of each one's link is prefetched; an error of the reader waits
// until the lines before it are done.
template <typename TBody>
void ForEachDataLine(const std::string& Path, TSpeedTables& Tables, TBody Body)
{
    TTextFileReader Reader(Path, CodePageUTF8);
    Reader.ReadLine(); // the header
    std::int64_t Number = 1;
    std::string Lines[LinesAhead]; // reused from batch to batch
    std::exception_ptr ReadError;
    while (!ReadError && !Reader.Eof())
    {
        Tables.ThrowIfStopped();
        std::size_t Count = 0;
        try
        {
            while (Count < LinesAhead && !Reader.Eof())
            {
                Reader.ReadLine(Lines[Count]);
                if (Number + static_cast<std::int64_t>(Count) == 1)
                {
                    const auto Bytes =
                        static_cast<std::size_t>(std::max<std::int64_t>(Reader.Size(), 0));
                    // A data line holds at least a prefixed identifier (20 characters) and a
                    // comma, which bounds the guess for a short first line.
                    const std::size_t Guess =
                        Bytes / (std::max<std::size_t>(Lines[Count].size(), 20) + 1);
                    if (Tables.LinkCount() == 0 || Tables.LinkCapacity() < Guess)
                        Tables.ReserveLinks(Guess + Guess / 5);
                }
                Tables.PrefetchLink(KeyOf(Lines[Count]));
                ++Count;
            }
        }
        catch (...)
        {
            ReadError = std::current_exception();
        }
        for (std::size_t Index = 0; Index < Count; ++Index)
        {
            if (Index > 0)
                Tables.ThrowIfStopped();
            const std::string& Line = Lines[Index];
            if (IsBlank(Line))
            {
                ++Number;
                continue;
            }
            try
            {
                Body(Line, ++Number);
            }
            catch (const EConvertError& Error)
            {
                throw EConvertError(Path + ", line " + std::to_string(Number) + ": " +
                                    Error.what());
            }
        }
    }
    if (ReadError)
        std::rethrow_exception(ReadError);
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

std::vector<std::string> SpeedFieldNames(TAverageSpeeds Mode, std::string_view Header,
                                         bool IsShapefile)
{
    if (Mode == TAverageSpeeds::Average)
    {
        if (IsShapefile)
            return {"MoFr0709", "MoFr1619", "MoFr1016", "MoSu1923", "MoSu0004", "SaSu0719"};
        return {"PeakAM0709MonFri",         "PeakPM1619MonFri",      "OffPeak1016MonFri",
                "EveningSpeed1923EveryDay", "NightTime0004EveryDay", "Weekend0719"};
    }
    if (Mode != TAverageSpeeds::Both)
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

void ReadAverageSpeeds(TSpeedTables& Tables, const std::string& Path, TAverageSpeeds Mode,
                       bool IsShapefile)
{
    ReadAverageSpeedHeader(Tables, Path, Mode, IsShapefile);
    ReadAverageSpeedRows(Tables, Path, Mode);
}

void ReadAverageSpeedHeader(TSpeedTables& Tables, const std::string& Path, TAverageSpeeds Mode,
                            bool IsShapefile)
{
    RequireFile(Path);
    TTextFileReader Reader(Path, CodePageUTF8);
    std::string Header(DropColumn(DropColumn(DropColumn(Reader.ReadLine()))));
    std::vector<std::string> Names = SpeedFieldNames(Mode, Header, IsShapefile);
    Tables.DeclareAverageSpeeds(std::move(Names), std::move(Header));
}

void ReadAverageSpeedRows(TSpeedTables& Tables, const std::string& Path, TAverageSpeeds Mode)
{
    RequireFile(Path);
    Tables.ClearAverageSpeeds();
    const std::size_t Fields = Tables.FieldNames().size();
    // Columns a line needs after the first three: one per field in both-directions mode, the
    // fourth column and a pair per field in average mode. A line with fewer or more would give
    // its records a different value count than the layer declares (an unreadable layer).
    const std::size_t Columns = Mode == TAverageSpeeds::Average ? 2 * Fields + 1 : Fields;
    std::string Filled;             // reused from line to line
    std::vector<std::string> Items; // likewise
    std::string Text;               // likewise
    TKnownCells Known;              // likewise
    ForEachDataLine(
        Path, Tables,
        [&](const std::string& Line, std::int64_t Number)
        {
            const std::string_view Key = KeyOf(Line);
            std::int16_t Cells[MaxAverageCells];
            if (Mode == TAverageSpeeds::Average && TryAverageCells(Line, Fields, Known, Cells))
            {
                if (!Tables.AddAverageSpeedCells(Key, Cells))
                    throw std::runtime_error(DuplicateMessage(Path, Number, std::string(Key)));
                return;
            }
            FillEmptySpeeds(DropColumn(DropColumn(DropColumn(Line))), Filled);
            SplitCommaList(Filled, Items);
            const std::size_t Found = Items.size(); // before formatting may change the items
            Text.clear();
            AppendSpeedText(Items, Mode == TAverageSpeeds::Average, Text);
            if (Found != Columns)
                throw EConvertError("the line has " +
                                    std::to_string(std::count(Line.begin(), Line.end(), ',') + 1) +
                                    " columns where " + std::to_string(Columns + 3) +
                                    " are needed");
            if (!Tables.AddAverageSpeeds(Key, Text))
                throw std::runtime_error(DuplicateMessage(Path, Number, std::string(Key)));
        });
}

void ReadSpeedLimits(TSpeedTables& Tables, const std::string& Path)
{
    ReadSpeedLimitRows(Tables, Path);
    Tables.DeclareSpeedLimits();
}

void ReadSpeedLimitRows(TSpeedTables& Tables, const std::string& Path)
{
    RequireFile(Path);
    Tables.ClearSpeedLimits();
    ForEachDataLine(Path, Tables,
                    [&](const std::string& Line, std::int64_t Number)
                    {
                        const std::string_view Key = KeyOf(Line);
                        if (!Tables.AddSpeedLimit(Key, DropColumn(Line)))
                            throw std::runtime_error(
                                DuplicateMessage(Path, Number, std::string(Key)));
                    });
}

bool HoldsSpeedLimits(const std::string& Path)
{
    RequireFile(Path);
    const TDbfReader Table(Path);
    return Table.FieldIndex(SpeedLimitIdField) >= 0 && Table.FieldIndex(SpeedLimitSpeedField) >= 0;
}

void ReadSpeedLimitTable(TSpeedTables& Tables, const std::string& Path)
{
    ReadSpeedLimitTableRows(Tables, Path);
    Tables.DeclareSpeedLimits();
}

void ReadSpeedLimitTableRows(TSpeedTables& Tables, const std::string& Path)
{
    RequireFile(Path);
    Tables.ClearSpeedLimits();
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
        Tables.ThrowIfStopped();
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
        if (!Tables.AddSpeedLimit(Key, std::to_string(static_cast<int>(Mph))))
            throw std::runtime_error(Where() + "duplicate identifier \"" + Key + "\"");
    }
}
} // namespace hexmoor
