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

// The cell EncodeSpeedCells gives for the text FormatSpeed writes for a speed of Kmh that is not
// negative, or -1 when that text has no cell (3276.8 mph and up).
std::int32_t FormatCell(double Kmh)
{
    // The digits FormatSpeed writes, read back as EncodeSpeedCells reads them. The speed is not
    // negative, so neither is the text: digits without a leading zero, a point, a digit.
    char Buffer[64];
    const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof(Buffer), Kmh / KmPerMile,
                                            std::chars_format::fixed, 1);
    if (Error != std::errc() || End - Buffer < 3 || End - Buffer > 6 || End[-2] != '.')
        return -1;
    std::int32_t Tenths = 0;
    for (const char* P = Buffer; P < End; ++P)
        if (*P != '.')
        {
            if (*P < '0' || *P > '9')
                return -1;
            Tenths = Tenths * 10 + (*P - '0');
        }
    return Tenths > 32767 ? -1 : Tenths;
}

// FormatCell of the speeds met before. The cell follows from the speed alone, and a file holds a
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
            Slot.Cell = FormatCell(Kmh);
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

// The speeds of an average-of-directions line in its common shape as the cells that
// StoreAverageSpeeds encodes from the text AppendSpeedText gives for it: after the first three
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
    while (I < N && static_cast<unsigned char>(Line[I]) > ' ' && Line[I] != ',' && Line[I] != '"')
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
// nothing and is skipped. Errors of Body are reported with the file and the line. CheckStop runs
// before every line (it throws to end the read).
//
// Links is the table the lines fill, keyed by KeyOf(line). It is reserved, at the first data line,
// for about as many lines as follow: the file's size over that line's length, a fifth more for
// shorter lines, so that it is sized once rather than grown as it fills. A table that holds the
// links of the other speed file already, and has room for the guess itself, is left as it is:
// rebuilding it for the margin alone would cost as much as the growth it spares, which for the
// same links never comes. Lines are read a few ahead of Body, which still gets them one by one in
// file order, and the slot of each one's link is prefetched; an error of the reader waits until
// the lines before it are done.
template <typename TCheck, typename TTable, typename TBody>
void ForEachDataLine(const std::string& Path, TCheck CheckStop, TTable& Links, TBody Body)
{
    TTextFileReader Reader(Path, CodePageUTF8);
    Reader.ReadLine(); // the header
    std::int64_t Number = 1;
    std::string Lines[LinesAhead]; // reused from batch to batch
    std::exception_ptr ReadError;
    while (!ReadError && !Reader.Eof())
    {
        CheckStop();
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
                    if (Links.Empty() || Links.Capacity() < Guess)
                        Links.Reserve(Guess + Guess / 5);
                }
                Links.Prefetch(KeyOf(Lines[Count]));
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
                CheckStop();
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
    ReadAverageSpeedHeader(Path, Mode, IsShapefile);
    ReadAverageSpeedRows(Path, Mode);
}

void TSpeedTables::ReadAverageSpeedHeader(const std::string& Path, std::int32_t Mode,
                                          bool IsShapefile)
{
    RequireFile(Path);
    FFieldNames.clear();
    TTextFileReader Reader(Path, CodePageUTF8);
    FSpeedHeader = DropColumn(DropColumn(DropColumn(Reader.ReadLine())));
    FFieldNames = SpeedFieldNames(Mode, FSpeedHeader, IsShapefile);
    FDefaultSpeedValues.clear();
    for (std::size_t I = 0; I < FFieldNames.size(); ++I)
        FDefaultSpeedValues += ",0";
    FHasAverageSpeeds = true;
}

void TSpeedTables::ReadAverageSpeedRows(const std::string& Path, std::int32_t Mode)
{
    RequireFile(Path);
    ClearAverageSpeeds();
    // Columns a line needs after the first three: one per field in both-directions mode, the
    // fourth column and a pair per field in average mode. A line with fewer or more would give
    // its records a different value count than the layer declares (an unreadable layer).
    const std::size_t Columns = Mode == 1 ? 2 * FFieldNames.size() + 1 : FFieldNames.size();
    std::string Filled;             // reused from line to line
    std::vector<std::string> Items; // likewise
    std::string Text;               // likewise
    TKnownCells Known;              // likewise
    ForEachDataLine(
        Path, [this] { ThrowIfStopped(); }, FEntries,
        [&](const std::string& Line, std::int64_t Number)
        {
            const std::string_view Key = KeyOf(Line);
            std::int16_t Cells[MaxAverageCells];
            if (Mode == 1 && TryAverageCells(Line, FFieldNames.size(), Known, Cells))
            {
                if (!StoreAverageSpeeds(Key, Cells))
                    throw std::runtime_error(DuplicateMessage(Path, Number, std::string(Key)));
                return;
            }
            FillEmptySpeeds(DropColumn(DropColumn(DropColumn(Line))), Filled);
            SplitCommaList(Filled, Items);
            const std::size_t Found = Items.size(); // before formatting may change the items
            Text.clear();
            AppendSpeedText(Items, Mode == 1, Text);
            if (Found != Columns)
                throw EConvertError("the line has " +
                                    std::to_string(std::count(Line.begin(), Line.end(), ',') + 1) +
                                    " columns where " + std::to_string(Columns + 3) +
                                    " are needed");
            if (!StoreAverageSpeeds(Key, Text))
                throw std::runtime_error(DuplicateMessage(Path, Number, std::string(Key)));
        });
}

void TSpeedTables::ReadSpeedLimits(const std::string& Path)
{
    ReadSpeedLimitRows(Path);
    DeclareSpeedLimits();
}

void TSpeedTables::DeclareSpeedLimits()
{
    FHasSpeedLimits = true;
}

void TSpeedTables::ReadSpeedLimitRows(const std::string& Path)
{
    RequireFile(Path);
    ClearSpeedLimits();
    ForEachDataLine(
        Path, [this] { ThrowIfStopped(); }, FEntries,
        [&](const std::string& Line, std::int64_t Number)
        {
            const std::string_view Key = KeyOf(Line);
            if (!StoreSpeedLimit(Key, DropColumn(Line)))
                throw std::runtime_error(DuplicateMessage(Path, Number, std::string(Key)));
        });
}

bool HoldsSpeedLimits(const std::string& Path)
{
    RequireFile(Path);
    const TDbfReader Table(Path);
    return Table.FieldIndex(SpeedLimitIdField) >= 0 && Table.FieldIndex(SpeedLimitSpeedField) >= 0;
}

void TSpeedTables::ReadSpeedLimitTable(const std::string& Path)
{
    ReadSpeedLimitTableRows(Path);
    DeclareSpeedLimits();
}

void TSpeedTables::ReadSpeedLimitTableRows(const std::string& Path)
{
    RequireFile(Path);
    ClearSpeedLimits();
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
        ThrowIfStopped();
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
        if (!StoreSpeedLimit(Key, std::to_string(static_cast<int>(Mph))))
            throw std::runtime_error(Where() + "duplicate identifier \"" + Key + "\"");
    }
}

TSpeedTables::~TSpeedTables()
{
    FStopReads.store(true, std::memory_order_relaxed);
    if (FReader.joinable())
        FReader.join();
}

void TSpeedTables::ThrowIfStopped() const
{
    ThrowIfCancelled(FCancel);
    if (FStopReads.load(std::memory_order_relaxed))
        throw ERunCancelled();
}

void TSpeedTables::ReadInBackground(std::vector<std::function<void()>> Reads)
{
    WaitForReads();
    FReader = std::thread(
        [this, Reads = std::move(Reads)]
        {
            try
            {
                for (const std::function<void()>& Read : Reads)
                    Read();
            }
            catch (...)
            {
                FReadError = std::current_exception();
            }
        });
}

void TSpeedTables::WaitForReads()
{
    if (FReader.joinable())
        FReader.join();
    if (FReadError)
        std::rethrow_exception(std::exchange(FReadError, nullptr));
}

void TSpeedTables::BeginAverageSpeeds(std::vector<std::string> FieldNames)
{
    ClearAverageSpeeds();
    FSpeedHeader.clear();
    FFieldNames = std::move(FieldNames);
    FDefaultSpeedValues.clear();
    for (std::size_t I = 0; I < FFieldNames.size(); ++I)
        FDefaultSpeedValues += ",0";
    FHasAverageSpeeds = true;
}

bool TSpeedTables::AddAverageSpeeds(std::string_view Toid, std::string_view Text)
{
    return StoreAverageSpeeds(Toid, Text);
}

void TSpeedTables::BeginSpeedLimits()
{
    ClearSpeedLimits();
    FHasSpeedLimits = true;
}

bool TSpeedTables::AddSpeedLimit(std::string_view Toid, std::string_view Text)
{
    return StoreSpeedLimit(Toid, Text);
}

void TSpeedTables::Release()
{
    if (FReader.joinable())
    {
        FStopReads.store(true, std::memory_order_relaxed);
        FReader.join();
        FStopReads.store(false, std::memory_order_relaxed);
    }
    FReadError = nullptr;
    FHasAverageSpeeds = false;
    FHasSpeedLimits = false;
    FSpeedHeader.clear();
    FFieldNames.clear();
    FDefaultSpeedValues.clear();
    FEntries.Clear();
    std::vector<std::int16_t>().swap(FSpeedCells);
    FAverageTexts.Clear();
    FLimitTexts.Clear();
}

namespace
{
constexpr std::int32_t MaxSpeedWhole = 3276; // 3276.7 mph: the largest count of tenths in 16 bits

// The values of a speed text of Cells items "," + a number with one decimal, blank-padded on the
// left to a width of 4 (what AppendSpeedMph writes), as counts of tenths into Out. False for any
// other text, and for one whose numbers would not be written back to the same bytes (a leading
// zero, "-0.0", padding of another width) or do not fit.
bool EncodeSpeedCells(std::string_view Text, std::size_t Cells, std::int16_t* Out)
{
    const auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
    std::size_t I = 0;
    const std::size_t N = Text.size();
    for (std::size_t Cell = 0; Cell < Cells; ++Cell)
    {
        if (I >= N || Text[I] != ',')
            return false;
        const std::size_t PadStart = ++I;
        while (I < N && Text[I] == ' ')
            ++I;
        const std::size_t Blanks = I - PadStart;
        const std::size_t NumberStart = I;
        const bool Negative = I < N && Text[I] == '-';
        if (Negative)
            ++I;
        const std::size_t DigitStart = I;
        std::int32_t Whole = 0;
        while (I < N && IsDigit(Text[I]))
        {
            Whole = Whole * 10 + (Text[I++] - '0');
            if (Whole > MaxSpeedWhole)
                return false;
        }
        const std::size_t Digits = I - DigitStart;
        if (Digits == 0 || (Digits > 1 && Text[DigitStart] == '0'))
            return false;
        if (I + 2 > N || Text[I] != '.' || !IsDigit(Text[I + 1]))
            return false;
        const std::int32_t Tenths = Whole * 10 + (Text[I + 1] - '0');
        I += 2;
        const std::size_t Width = I - NumberStart;
        if (Blanks != (Width < 4 ? 4 - Width : 0) || Tenths > 32767 || (Negative && Tenths == 0))
            return false;
        Out[Cell] = static_cast<std::int16_t>(Negative ? -Tenths : Tenths);
    }
    return I == N;
}

// One value of EncodeSpeedCells written back: "," + the number, blank-padded to a width of 4.
void AppendSpeedCell(std::string& Out, std::int16_t Cell)
{
    char Buffer[8];
    char* const End = Buffer + sizeof Buffer;
    char* P = End;
    const std::int32_t Magnitude = Cell < 0 ? -static_cast<std::int32_t>(Cell) : Cell;
    *--P = static_cast<char>('0' + Magnitude % 10);
    *--P = '.';
    std::int32_t Whole = Magnitude / 10;
    do
    {
        *--P = static_cast<char>('0' + Whole % 10);
        Whole /= 10;
    } while (Whole > 0);
    if (Cell < 0)
        *--P = '-';
    const auto Width = static_cast<std::size_t>(End - P);
    Out += ',';
    if (Width < 4)
        Out.append(4 - Width, ' ');
    Out.append(P, Width);
}

// The value of a speed limit text that is a whole number written without sign or leading zero
// ("0", "30"), below 10^9; -1 for any other text.
std::int32_t LimitNumber(std::string_view Text)
{
    if (Text.empty() || Text.size() > 9 || (Text.size() > 1 && Text[0] == '0'))
        return -1;
    std::int32_t Value = 0;
    for (const char C : Text)
    {
        if (C < '0' || C > '9')
            return -1;
        Value = Value * 10 + (C - '0');
    }
    return Value;
}

std::uint32_t CheckedIndex(std::size_t Index)
{
    if (Index >= 0x7FFFFFFEU)
        throw std::length_error("the speed tables hold more than 2^31 entries");
    return static_cast<std::uint32_t>(Index);
}
} // namespace

std::size_t TSpeedTables::TTextStore::Add(std::string_view Text)
{
    FBytes.append(Text);
    FEnds.push_back(FBytes.size());
    return FEnds.size() - 1;
}

std::string_view TSpeedTables::TTextStore::Get(std::size_t Index) const
{
    const std::size_t Begin = Index == 0 ? 0 : FEnds[Index - 1];
    return std::string_view(FBytes).substr(Begin, FEnds[Index] - Begin);
}

void TSpeedTables::TTextStore::Clear()
{
    FBytes = {};
    FEnds = {};
}

void TSpeedTables::ClearAverageSpeeds()
{
    FEntries.ForEachValue([](TEntry& Entry) { Entry.Average = 0; });
    std::vector<std::int16_t>().swap(FSpeedCells);
    FAverageTexts.Clear();
}

void TSpeedTables::ClearSpeedLimits()
{
    FEntries.ForEachValue([](TEntry& Entry) { Entry.Limit = -1; });
    FLimitTexts.Clear();
}

bool TSpeedTables::StoreAverageSpeeds(std::string_view Toid, std::string_view Text)
{
    TEntry& Entry = *FEntries.TryEmplace(Toid).first;
    if (Entry.Average != 0)
        return false;
    const std::size_t Cells = FFieldNames.size();
    const std::size_t Start = FSpeedCells.size();
    if (Cells > 0)
    {
        // Grown by half rather than doubled: at a million links doubling would leave a quarter
        // of the cells unused on average.
        if (Start + Cells > FSpeedCells.capacity())
            FSpeedCells.reserve(Start + Start / 2 + Cells);
        FSpeedCells.resize(Start + Cells);
        if (EncodeSpeedCells(Text, Cells, FSpeedCells.data() + Start))
        {
            Entry.Average = CheckedIndex(Start / Cells) + 1;
            return true;
        }
        FSpeedCells.resize(Start);
    }
    Entry.Average = TextBit | CheckedIndex(FAverageTexts.Add(Text));
    return true;
}

bool TSpeedTables::StoreAverageSpeeds(std::string_view Toid, const std::int16_t* Cells)
{
    TEntry& Entry = *FEntries.TryEmplace(Toid).first;
    if (Entry.Average != 0)
        return false;
    const std::size_t Count = FFieldNames.size();
    const std::size_t Start = FSpeedCells.size();
    if (Start + Count > FSpeedCells.capacity())
    {
        // The first record's cells are reserved for as many records as the table of links has
        // room for (a speed file reserves it for its lines), so that the cells of a file are not
        // copied as they grow; after that they grow by half, as above.
        const std::size_t Records = Start == 0 ? FEntries.Capacity() : 0;
        FSpeedCells.reserve(std::max(Start + Start / 2 + Count, Records * Count));
    }
    FSpeedCells.insert(FSpeedCells.end(), Cells, Cells + Count);
    Entry.Average = CheckedIndex(Start / Count) + 1;
    return true;
}

bool TSpeedTables::StoreSpeedLimit(std::string_view Toid, std::string_view Text)
{
    TEntry& Entry = *FEntries.TryEmplace(Toid).first;
    if (Entry.Limit != -1)
        return false;
    Entry.Limit = LimitNumber(Text);
    if (Entry.Limit < 0)
        Entry.Limit = -2 - static_cast<std::int32_t>(CheckedIndex(FLimitTexts.Add(Text)));
    return true;
}

void TSpeedTables::AppendAverageSpeeds(std::string_view Toid, std::string& Line) const
{
    const TEntry* Entry = FEntries.Find(Toid);
    if (Entry == nullptr || Entry->Average == 0)
    {
        Line += FDefaultSpeedValues;
        return;
    }
    if ((Entry->Average & TextBit) != 0)
    {
        Line += FAverageTexts.Get(Entry->Average & ~TextBit);
        return;
    }
    const std::size_t Cells = FFieldNames.size();
    const std::int16_t* Cell = FSpeedCells.data() + (Entry->Average - 1) * Cells;
    for (std::size_t Index = 0; Index < Cells; ++Index)
        AppendSpeedCell(Line, Cell[Index]);
}

void TSpeedTables::AppendSpeedLimit(std::string_view Toid, std::string& Line) const
{
    Line += ',';
    const TEntry* Entry = FEntries.Find(Toid);
    if (Entry == nullptr || Entry->Limit == -1)
        Line += '0';
    else if (Entry->Limit >= 0)
    {
        char Buffer[16];
        const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Entry->Limit);
        Line.append(Buffer, Result.ptr);
    }
    else
        Line += FLimitTexts.Get(static_cast<std::size_t>(-2 - Entry->Limit));
}

std::optional<std::string> TSpeedTables::AverageSpeedsOf(std::string_view Toid) const
{
    const TEntry* Entry = FEntries.Find(Toid);
    if (Entry == nullptr || Entry->Average == 0)
        return std::nullopt;
    std::string Text;
    AppendAverageSpeeds(Toid, Text);
    return Text;
}

bool TSpeedTables::HasSpeedLimit(std::string_view Toid) const
{
    const TEntry* Entry = FEntries.Find(Toid);
    return Entry != nullptr && Entry->Limit != -1;
}

bool TSpeedTables::HasAverageSpeeds(std::string_view Toid) const
{
    const TEntry* Entry = FEntries.Find(Toid);
    return Entry != nullptr && Entry->Average != 0;
}

std::size_t TSpeedTables::MemoryBytes() const
{
    return FEntries.MemoryBytes() + FSpeedCells.capacity() * sizeof(std::int16_t) +
           FAverageTexts.MemoryBytes() + FLimitTexts.MemoryBytes();
}
} // namespace hexmoor
