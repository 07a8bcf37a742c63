// SPDX-License-Identifier: MIT
// The speed tables: speeds written in mph, the rows stored compactly (speed texts as cells of
// tenths, limits as numbers, any other text as it is), the reads in the background, and the values
// a road link record takes.
#include "network/speed_tables.h"

#include "support/kelvo_types.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace hexmoor
{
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

std::int32_t SpeedCell(double Kmh)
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

void TSpeedTables::DeclareSpeedLimits()
{
    FHasSpeedLimits = true;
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

void TSpeedTables::DeclareAverageSpeeds(std::vector<std::string> FieldNames, std::string Header)
{
    FSpeedHeader = std::move(Header);
    FFieldNames = std::move(FieldNames);
    FDefaultSpeedValues.clear();
    for (std::size_t I = 0; I < FFieldNames.size(); ++I)
        FDefaultSpeedValues += ",0";
    FHasAverageSpeeds = true;
}

void TSpeedTables::BeginAverageSpeeds(std::vector<std::string> FieldNames)
{
    ClearAverageSpeeds();
    DeclareAverageSpeeds(std::move(FieldNames));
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

bool TSpeedTables::AddAverageSpeedCells(std::string_view Toid, const std::int16_t* Cells)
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
