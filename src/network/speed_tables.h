// SPDX-License-Identifier: MIT
// The two optional speed tables of a run, whatever the product they come from: average speeds per
// time band (and direction), written in mph, and speed limits in mph, one entry per road link.
// A product reader declares the fields the layer gets, then adds the rows, which may be read on a
// thread of their own while the run goes on.
#pragma once

#include "network/run_cancel.h"
#include "network/toid_key.h"

#include <atomic>
#include <cstddef>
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
// A speed in km/h as the layer writes it: the mph value with one decimal, blank-padded on the left
// to a width of 4.
std::string FormatSpeed(double Kmh);
// The same appended to Out after a comma: one value of a link's average speed text.
void AppendSpeedMph(double Kmh, std::string& Out);
// The value the tables store for the text FormatSpeed writes for Kmh (not negative): tenths of a
// mile per hour; -1 when that text has no such value (3276.8 mph and up). A reader that computes
// a link's speeds can hand them over as these values (TSpeedTables::AddAverageSpeedCells).
std::int32_t SpeedCell(double Kmh);
// The average of the two directions of a time band: the mean of two non-zero speeds, else the
// larger one.
double AverageOfDirections(double InDirection, double AgainstDirection);

// Both tables of one run.
class TSpeedTables
{
public:
    TSpeedTables() = default;
    // Stops and waits for rows still being read (ReadInBackground).
    ~TSpeedTables();
    TSpeedTables(const TSpeedTables&) = delete;
    TSpeedTables& operator=(const TSpeedTables&) = delete;

    // The declarations, all the layer's fields need. One average speed field per name (the
    // default text follows from them); Header: the header of the file they come from, kept as
    // SpeedHeader(). The rows are left alone.
    void DeclareAverageSpeeds(std::vector<std::string> FieldNames, std::string Header = {});
    // The layer gets a SpeedLimit field.
    void DeclareSpeedLimits();

    // The rows. A row read may run on the tables' own thread (ReadInBackground); nothing else
    // touches the tables meanwhile. The Add calls return false for a link that has an entry of
    // that table already.
    void ClearAverageSpeeds();
    void ClearSpeedLimits();
    // One speed text per road link (AppendSpeedMph values, or any other text written as it is).
    bool AddAverageSpeeds(std::string_view Toid, std::string_view Text);
    // The same as FieldNames().size() (at least one) SpeedCell values.
    bool AddAverageSpeedCells(std::string_view Toid, const std::int16_t* Cells);
    // The speed limit text written for a link.
    bool AddSpeedLimit(std::string_view Toid, std::string_view Text);
    // The table of links: its room (entries it holds before it grows), made room for Links
    // entries; and where Toid's entry is or would go, loaded ahead of its Add.
    std::size_t LinkCapacity() const { return FEntries.Capacity(); }
    void ReserveLinks(std::size_t Links) { FEntries.Reserve(Links); }
    void PrefetchLink(std::string_view Toid) const { FEntries.Prefetch(Toid); }
    // Throws ERunCancelled once the run's token asks the reads to stop, or the tables do (Release,
    // the destructor); row reads call it before every line or record.
    void ThrowIfStopped() const;

    // Runs Reads (row reads of these tables) one after the other on a thread of their own, while
    // the run goes on with what needs only the declarations (field names, default texts).
    // Nothing may look a link up before WaitForReads.
    void ReadInBackground(std::vector<std::function<void()>> Reads);
    // Waits for the reads of ReadInBackground; rethrows the first failure (once). No-op without.
    void WaitForReads();
    // True from ReadInBackground until WaitForReads.
    bool ReadsPending() const { return FReader.joinable(); }
    // Declarations and rows at once, for a product whose rows are read in the run's order:
    // ClearAverageSpeeds and DeclareAverageSpeeds; ClearSpeedLimits and DeclareSpeedLimits.
    void BeginAverageSpeeds(std::vector<std::string> FieldNames);
    void BeginSpeedLimits();
    // Forgets both tables (after the layer is closed).
    void Release();
    // The reads stop with ERunCancelled at the next line or record once Cancel is requested;
    // null (the default): they cannot be stopped.
    void SetCancelToken(const TCancelToken* Cancel) { FCancel = Cancel; }

    bool HasAverageSpeeds() const { return FHasAverageSpeeds; }
    bool HasSpeedLimits() const { return FHasSpeedLimits; }

    // The header the average speeds were declared with.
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
    // Both tables' entries of one road link. A speed text of one padded value per field (the
    // usual case: AppendSpeedMph values) is kept as numbers, one 16-bit count of tenths of a mile
    // per hour per field, and written back to the same bytes; any other text (a column of text
    // among the speeds, a value out of range) is kept as text.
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

    // False when the link has average speeds already.
    bool StoreAverageSpeeds(std::string_view Toid, std::string_view Text);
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
