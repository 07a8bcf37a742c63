// SPDX-License-Identifier: MIT
// What the outputs that take the "highways" layer record by record share (pgRouting, OSM): the
// writer that hands them every record's values and points, the lines of "turns.txt" they keep for
// their Finish, where the layout's fields stand and the road class an ITN-style class code tells.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "network/record_layout.h"
#include "outputs/network_output.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hexmoor
{
// The writer of an output that keeps or streams the layer itself: the output begins when the last
// field is declared, and every record (one line, its value line read again) goes to AddRecord.
// Points are refused. What the records became is the output's to undo (a file is written only by
// Finish, a transaction rolled back): Drop only closes.
class TRecordWriter : public TGISWriter
{
public:
    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override;
    void Drop() override { Fopen = false; }

protected:
    // Record names a record of the output in the message on a record of many lines ("An OSM way"),
    // Network the output in the one on a point ("The OSM network").
    TRecordWriter(std::string_view Record, std::string_view Network);

    // Every field is declared: FFieldInfo[0] is the geometry, the fields follow.
    virtual void BeginRecords(const TFieldInfoArray& Info) = 0;
    // A value of the record as read, to be put in the output's own form (logicals, dates).
    virtual void ConvertValue(TGISField Type, std::string& Value) = 0;
    // A record: its values (in the output's forms) and its line.
    virtual void AddRecord(const std::vector<std::string>& Values,
                           const TFloatPointArrayEx& Line) = 0;
    // The open layer is closed.
    virtual void EndRecords() {}

private:
    std::string FRecord, FNetwork;
};

// The lines of "turns.txt" as an output keeps them for its Finish: each line names Count records
// from First; the names, without the blanks that end them, are kept one after another.
class TTurnLines
{
public:
    struct TLine
    {
        std::int32_t Kind;
        std::uint32_t First;
        std::uint32_t Count;
    };

    void Add(std::int32_t Kind, std::span<const std::string> Records);
    // A mandatory turn over more than two records: when the last line is a mandatory turn and
    // Records (its own records first) are more, the rest are added to it.
    void ExtendMandatory(std::span<const std::string> Records);
    // Whom and when the last line's restriction binds; nothing is kept for an empty one.
    void Qualify(const TTurnQualifiers& Qualifiers);

    const std::vector<TLine>& Lines() const { return FLines; }
    // The qualifiers of Line (one of Lines()); empty ones when it has none.
    const TTurnQualifiers& QualifiersOf(const TLine& Line) const;
    // The name of record r of the lines (First .. First + Count - 1 of a line).
    std::string_view Record(std::uint32_t r) const
    {
        const auto [Offset, Length] = FRecords[r];
        return std::string_view(FNames).substr(Offset, Length);
    }

private:
    void AddRecords(std::span<const std::string> Records);

    std::vector<TLine> FLines;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> FRecords; // offset, length in FNames
    std::string FNames;
    std::vector<std::pair<std::size_t, TTurnQualifiers>> FQualifiers; // by line, in line order
};

// An output that takes the layer through a TRecordWriter of its own and keeps the lines of
// "turns.txt" for its Finish.
class TRecordOutput : public TNetworkOutput
{
public:
    // A line of "turns.txt", kept for Finish.
    void TurnLine(std::int32_t Kind, std::span<const std::string> Records) override
    {
        FTurns.Add(Kind, Records);
    }
    // Whom and when the last line's restriction binds, kept with it.
    void TurnQualifiers(const TTurnQualifiers& Qualifiers) override { FTurns.Qualify(Qualifiers); }
    void CloseLayer() override;

protected:
    explicit TRecordOutput(const TLayerFormatInfo& Format) : FFormat(Format) {}
    // Declares the layer on Writer, kept until CloseLayer, and fills the format and code page of
    // the report.
    void DeclareLayerOn(TNetworkContext& Context, std::unique_ptr<TRecordWriter> Writer);

    const TLayerFormatInfo& FFormat;
    TTurnLines FTurns;
    std::unique_ptr<TRecordWriter> FWriter; // the layer, from DeclareLayer to CloseLayer
};

// Where each kind of field stands among the values of a record (0-based; a block's first field)
// and how many fields it takes; -1 and 0 where the layout has none.
struct TFieldPositions
{
    static constexpr std::size_t Kinds = static_cast<std::size_t>(TLayoutField::RfResult) + 1;
    std::array<std::int32_t, Kinds> At;
    std::array<std::int32_t, Kinds> Count{};
    std::int32_t Fields = 0; // of a record

    TFieldPositions() { At.fill(-1); }
    std::int32_t operator[](TLayoutField Kind) const { return At[static_cast<std::size_t>(Kind)]; }
    std::int32_t CountOf(TLayoutField Kind) const { return Count[static_cast<std::size_t>(Kind)]; }
};
// The positions of the fields of Layout's rows, in record order.
TFieldPositions FieldPositions(const TNetworkLayout& Layout);

// A value of a record without the blanks around it (the layer pads numbers on the left, texts on
// the right).
inline std::string_view WithoutBlanks(std::string_view Text)
{
    while (!Text.empty() && Text.front() == ' ')
        Text.remove_prefix(1);
    while (!Text.empty() && Text.back() == ' ')
        Text.remove_suffix(1);
    return Text;
}

// The class of a road as the ITN-style layout keeps it, only as the code in Attribute (its lowest
// five bits): the classification, route hierarchy and form of way it stands for. Codes that tell
// no class (paths, ferries, unknown) read as an unclassified local access road.
struct TItnClass
{
    std::string_view Classification, Hierarchy, Form;
};
TItnClass ItnClass(std::int64_t Attribute);
// The road classification the class code tells (Motorway, A Road, B Road); empty for the codes that
// do not (minor roads, slip roads, roundabouts, paths, ferries).
std::string_view ItnRoadClassification(std::int64_t Attribute);
} // namespace hexmoor
