// SPDX-License-Identifier: MIT
// The two optional speed tables of the input folder: average speeds per time band and direction
// ("Highways_AverageSpeed_GB.csv", km/h in the file, mph in the layer) and speed limits in mph,
// either as the CSV "Highways_SpeedLimits_GB.csv" (passed through unchanged) or as delivered, a
// shapefile whose attribute table has the fields Os_link_id and Speed.
#pragma once

#include "network/run_cancel.h"
#include "network/toid_key.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hexmoor
{
inline constexpr const char* AverageSpeedFileName = "Highways_AverageSpeed_GB.csv";
inline constexpr const char* SpeedLimitFileName = "Highways_SpeedLimits_GB.csv";
// The fields of the speed limit shapefile: the road link's TOID with its "osgb" prefix, the limit.
inline constexpr const char* SpeedLimitIdField = "Os_link_id";
inline constexpr const char* SpeedLimitSpeedField = "Speed";

// True when the dBase table at Path (a shapefile's .dbf) has both fields of the speed limit
// shapefile (letter case ignored). Throws when Path is not a readable dBase table.
bool HoldsSpeedLimits(const std::string& Path);

// Splits a comma list the way the speed files are read: items are separated by commas and by
// runs of blanks or control characters outside double quotes; a quoted item may hold commas and
// blanks ("" inside stands for one quote); a comma at the very end adds an empty item.
std::vector<std::string> SplitCommaList(std::string_view Text);
// The same into Items, whose strings are reused from line to line.
void SplitCommaList(std::string_view Text, std::vector<std::string>& Items);
// Joins items with commas, quoting an item that holds a character up to code 32, a comma or a
// double quote (quotes inside doubled); an empty item is written as nothing.
std::string JoinCommaList(const std::vector<std::string>& Items);

// Turns the speed columns of one data line (the fourth column first, then the speeds in km/h)
// into the text appended to a value line: "," + one mph value per field, each "%4.1f"-style
// (one decimal, blank-padded to width 4). Average of directions: one value per pair, the mean of
// two non-zero speeds or the larger one. Both directions: the fourth column unchanged, then every
// speed, as a comma list. Throws EConvertError for a speed that is not a decimal number ("." as
// separator) and, in average mode, when the last speed has no partner.
std::string ParseSpeedLine(std::string_view Text, bool AverageOfDirections);
// The same for a line already split into Items (which both-directions mode reformats in
// place); the text is appended to Out.
void AppendSpeedText(std::vector<std::string>& Items, bool AverageOfDirections, std::string& Out);

// One speed in km/h as the layer writes it, appended to Out: "," + the mph value with one decimal,
// blank-padded to a width of 4.
void AppendSpeedMph(double Kmh, std::string& Out);
// The average of the two directions of a time band: the mean of two non-zero speeds, else the
// larger one.
double AverageOfDirections(double InDirection, double AgainstDirection);

// Field names of the average speeds. Mode 1: six fixed names (short ones for a shapefile).
// Mode 2: the items of Header; for a shapefile the first header item cut to ten characters
// followed by the twelve fixed short names, so that every value of a line has its field.
std::vector<std::string> SpeedFieldNames(std::int32_t Mode, std::string_view Header,
                                         bool IsShapefile);

// Both tables of one run. Errors name the file and the line.
class TSpeedTables
{
public:
    TSpeedTables() = default;
    // Stops and waits for rows still being read (ReadInBackground).
    ~TSpeedTables();
    TSpeedTables(const TSpeedTables&) = delete;
    TSpeedTables& operator=(const TSpeedTables&) = delete;

    // Reads the average speed file in Mode (1 average of directions, 2 both directions) and fixes
    // the field names for the layer (IsShapefile: output format SHP) and the default text:
    // ReadAverageSpeedHeader, then ReadAverageSpeedRows.
    void ReadAverageSpeeds(const std::string& Path, std::int32_t Mode, bool IsShapefile);
    // The header alone: the field names and the default text, all the layer's declaration needs.
    void ReadAverageSpeedHeader(const std::string& Path, std::int32_t Mode, bool IsShapefile);
    // The data lines, into the table, after ReadAverageSpeedHeader with the same Mode.
    void ReadAverageSpeedRows(const std::string& Path, std::int32_t Mode);
    // Reads the speed limit file: identifier, then the rest of the line as the value.
    // DeclareSpeedLimits, then ReadSpeedLimitRows.
    void ReadSpeedLimits(const std::string& Path);
    // The layer gets a SpeedLimit field; the rows follow (ReadSpeedLimitRows or
    // ReadSpeedLimitTableRows).
    void DeclareSpeedLimits();
    void ReadSpeedLimitRows(const std::string& Path);
    // Reads the speed limits from the attribute table (.dbf) of the speed limit shapefile: the
    // key is Os_link_id without its four-character prefix, the value Speed, a whole number of
    // miles per hour from 0 to 32767 (the range of the layer's SpeedLimit field) written without
    // decimals; an empty (null) Speed counts as 0. A duplicate key or any other Speed throws,
    // naming the file and the record.
    void ReadSpeedLimitTable(const std::string& Path);
    void ReadSpeedLimitTableRows(const std::string& Path);

    // Runs Reads (row reads of these tables) one after the other on a thread of its own, while
    // the run goes on with what needs only the declarations (field names, default texts).
    // Nothing may look a link up before WaitForReads.
    void ReadInBackground(std::vector<std::function<void()>> Reads);
    // Waits for the reads of ReadInBackground; rethrows the first failure (once). No-op without.
    void WaitForReads();
    // True from ReadInBackground until WaitForReads.
    bool ReadsPending() const { return FReader.joinable(); }
    // Tables filled row by row by a product that delivers its speeds in its own tables: the field
    // names of the average speeds (the default text follows from them), then one speed text per
    // road link (AppendSpeedMph values); speed limits as the text written for a link. The Add
    // calls return false for a link that has one already.
    void BeginAverageSpeeds(std::vector<std::string> FieldNames);
    bool AddAverageSpeeds(std::string_view Toid, std::string_view Text);
    void BeginSpeedLimits();
    bool AddSpeedLimit(std::string_view Toid, std::string_view Text);
    // Forgets both tables (after the layer is closed).
    void Release();
    // The reads stop with ERunCancelled at the next line or record once Cancel is requested;
    // null (the default): they cannot be stopped.
    void SetCancelToken(const TCancelToken* Cancel) { FCancel = Cancel; }

    bool HasAverageSpeeds() const { return FHasAverageSpeeds; }
    bool HasSpeedLimits() const { return FHasSpeedLimits; }

    // The header without its first three columns (SpeedHeader).
    const std::string& SpeedHeader() const { return FSpeedHeader; }
    // One gfDecimal(4,1) field per name, after SpeedLimit; empty without an average speed table.
    const std::vector<std::string>& FieldNames() const { return FFieldNames; }
    // ",0" once per field name: the speeds of a link without entry.
    const std::string& DefaultSpeedValues() const { return FDefaultSpeedValues; }

    // Appends the link's speed text (it starts with its own comma) or DefaultSpeedValues().
    void AppendAverageSpeeds(std::string_view Toid, std::string& Line) const;
    // Appends "," + the link's speed limit text, or ",0" when it has none.
    void AppendSpeedLimit(std::string_view Toid, std::string& Line) const;

    // The link's average speed text, for tests; empty when the link has no entry.
    std::optional<std::string> AverageSpeedsOf(std::string_view Toid) const;

    // The bytes both tables hold, and the links they hold.
    std::size_t MemoryBytes() const;
    std::size_t LinkCount() const { return FEntries.Size(); }
    // Whether the speed limit table, or the average speed table, has a row for the link.
    bool HasSpeedLimit(std::string_view Toid) const;
    bool HasAverageSpeeds(std::string_view Toid) const;

private:
    // Both tables' entries of one road link. A speed text of one padded value per field (every
    // average of directions, and every NGD table) is kept as numbers, one 16-bit count of
    // tenths of a mile per hour per field, and written back to the same bytes; any other text
    // (both directions of the Highways file, a value out of range) is kept as text.
    struct TEntry
    {
        std::uint32_t Average = 0; // 0: none; TextBit set: text number; else record number + 1
        std::int32_t Limit = -1;   // -1: none; >= 0: written as this number; <= -2: text -2 - Limit
    };
    static constexpr std::uint32_t TextBit = 0x80000000U;

    // Texts one after another in one block of bytes.
    class TTextStore
    {
    public:
        std::size_t Add(std::string_view Text);
        std::string_view Get(std::size_t Index) const;
        std::size_t Count() const { return FEnds.size(); }
        std::size_t MemoryBytes() const
        {
            return FBytes.capacity() + FEnds.capacity() * sizeof(std::uint64_t);
        }
        void Clear();

    private:
        std::string FBytes;
        std::vector<std::uint64_t> FEnds; // end of text i in FBytes
    };

    void ClearAverageSpeeds();
    // ERunCancelled once the run's token or the destructor asks the reads to stop.
    void ThrowIfStopped() const;
    void ClearSpeedLimits();
    // False when the link has average speeds already.
    bool StoreAverageSpeeds(std::string_view Toid, std::string_view Text);
    // The same for a text already encoded: Cells holds FFieldNames.size() (at least one) values
    // as EncodeSpeedCells gives them.
    bool StoreAverageSpeeds(std::string_view Toid, const std::int16_t* Cells);
    // False when the link has a speed limit already.
    bool StoreSpeedLimit(std::string_view Toid, std::string_view Text);

    const TCancelToken* FCancel = nullptr;
    std::thread FReader;
    std::exception_ptr FReadError;
    std::atomic<bool> FStopReads{false};
    bool FHasAverageSpeeds = false;
    bool FHasSpeedLimits = false;
    std::string FSpeedHeader;
    std::vector<std::string> FFieldNames;
    std::string FDefaultSpeedValues;
    TToidMap<TEntry> FEntries;
    std::vector<std::int16_t> FSpeedCells; // FFieldNames.size() per record
    TTextStore FAverageTexts;
    TTextStore FLimitTexts;
};
} // namespace hexmoor
