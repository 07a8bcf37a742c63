// SPDX-License-Identifier: MIT
// The record-taking writer, the kept lines of "turns.txt" and the ITN-style class codes shared by
// the outputs that take the "highways" layer record by record.
#include "outputs/record_writer.h"

#include "network/network_context.h"
#include "network/network_layer.h"

#include <algorithm>

namespace hexmoor
{
// Turns the "highways" layer into calls an output can use, and keeps what such outputs need for
// their Finish. TRecordWriter runs the base writer first and then calls the hooks: BeginRecords
// once the last field is declared, ConvertValue and AddRecord for each record, and EndRecords once
// on Close. TRecordOutput holds that writer from DeclareLayerOn to CloseLayer. TTurnLines keeps
// every line's record names trimmed in one flat buffer, with each line's qualifiers kept in line
// order. FieldPositions and ItnClass derive field offsets and road classes from the layout and the
// class codes.
TRecordWriter::TRecordWriter(std::string_view Record, std::string_view Network)
    : FRecord(Record), FNetwork(Network)
{
}

void TRecordWriter::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    // The base call runs before this check, so the base writer sees the object even when it is
    // then refused.
    if (NumParts != 1)
        throw EGISWriterError(FRecord + " is one line: NumParts = " + std::to_string(NumParts));
    ParseValues(Attrib);
    // FFieldInfo[0] is the geometry, so field i's value is FSL[i - 1].
    for (std::size_t i = 1; i < FFieldInfo.size(); ++i)
        ConvertValue(FFieldInfo[i].FieldType, FSL[i - 1]);
}

void TRecordWriter::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    // FSL still holds the values parsed by the preceding WriteObject, so a record's values and its
    // line pair up only when each WriteObject is followed by its WriteSection.
    AddRecord(FSL, SegList);
}

void TRecordWriter::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                             std::uint8_t decimals)
{
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    // BeginRecords fires once, when the count of written fields reaches the declared number.
    if (FWrittenFields == FNumFields)
        BeginRecords(FFieldInfo);
}

void TRecordWriter::AddPoint(double /*X*/, double /*Y*/, std::string_view /*Attrib*/)
{
    throw EGISWriterError(FNetwork + " holds lines only");
}

void TRecordWriter::Close()
{
    TGISWriter::Close();
    // Close after Drop, or a second Close, skips EndRecords.
    if (!Fopen)
        return;
    Fopen = false;
    EndRecords();
}

void TRecordOutput::DeclareLayerOn(TNetworkContext& Context, std::unique_ptr<TRecordWriter> Writer)
{
    FWriter = std::move(Writer);
    CreateNetworkLayer(Context, *FWriter, FFormat.ShortFieldNames);
    FReport.WrittenFormat = FFormat.Format;
    FReport.CodePage = FWriter->Codepage();
}

void TRecordOutput::CloseLayer()
{
    FWriter->Close();
    FWriter.reset();
}

void TTurnLines::Add(std::int32_t Kind, std::span<const std::string> Records)
{
    // First is the count of names kept before this line: after 5 names, a line of 2 records gets
    // First 5 and Count 2.
    FLines.push_back({Kind, static_cast<std::uint32_t>(FRecords.size()),
                      static_cast<std::uint32_t>(Records.size())});
    AddRecords(Records);
}

void TTurnLines::ExtendMandatory(std::span<const std::string> Records)
{
    // Only a line of Kind 3 that gains records is extended; Records holds the line's own names
    // first, so only the tail past Count is appended.
    if (FLines.empty() || FLines.back().Kind != 3 || Records.size() <= FLines.back().Count)
        return;
    // The line's own records are the first of these: the rest follow them.
    AddRecords(Records.subspan(FLines.back().Count));
    FLines.back().Count = static_cast<std::uint32_t>(Records.size());
}

void TTurnLines::Qualify(const TTurnQualifiers& Qualifiers)
{
    if (!Qualifiers.Empty() && !FLines.empty())
        FQualifiers.emplace_back(FLines.size() - 1, Qualifiers);
}

const TTurnQualifiers& TTurnLines::QualifiersOf(const TLine& Line) const
{
    static const TTurnQualifiers Unqualified;
    // Line must be an element of FLines, since its index is taken by pointer difference.
    const std::size_t Index = static_cast<std::size_t>(&Line - FLines.data());
    const auto Found =
        std::lower_bound(FQualifiers.begin(), FQualifiers.end(), Index,
                         [](const auto& Kept, std::size_t i) { return Kept.first < i; });
    return Found != FQualifiers.end() && Found->first == Index ? Found->second : Unqualified;
}

void TTurnLines::AddRecords(std::span<const std::string> Records)
{
    for (const std::string& Name : Records)
    {
        std::size_t Length = Name.size();
        // Only trailing blanks go: "A12  " is kept as "A12", length 3.
        while (Length > 0 && Name[Length - 1] == ' ')
            --Length;
        FRecords.emplace_back(static_cast<std::uint32_t>(FNames.size()),
                              static_cast<std::uint32_t>(Length));
        FNames.append(Name, 0, Length);
    }
}

TFieldPositions FieldPositions(const TNetworkLayout& Layout)
{
    TFieldPositions Positions;
    for (const TLayoutRow& Row : Layout.Fields)
    {
        const auto Kind = static_cast<std::size_t>(Row.Kind);
        const std::int32_t Count = RowFieldCount(Row, Layout);
        // Blocks follow each other, so rows of 1, 3 and 2 fields start at 0, 1 and 4, and Fields
        // ends at 6.
        Positions.At[Kind] = Positions.Fields;
        Positions.Count[Kind] = Count;
        Positions.Fields += Count;
    }
    return Positions;
}

TItnClass ItnClass(std::int64_t Attribute)
{
    // Only the lowest five bits count, so 33 reads as code 1; code 12 and codes above 14 fall to
    // the default.
    switch (Attribute & 31)
    {
    case 1:
        return {"Motorway", "Motorway", ""};
    case 2:
    case 3:
        return {"A Road", "A Road Primary", ""};
    case 4:
    case 5:
        return {"A Road", "A Road", ""};
    case 6:
        return {"B Road", "B Road", ""};
    case 7:
        return {"Unclassified", "Minor Road", ""};
    case 8:
        return {"Unclassified", "Local Road", ""};
    case 9:
        return {"Unclassified", "Local Access Road", "Track"};
    case 10:
        return {"Unclassified", "Minor Road", "Slip Road"};
    case 11:
        return {"Unclassified", "Minor Road", "Roundabout"};
    case 13:
        return {"Unclassified", "Restricted Local Access Road", ""};
    case 14:
        return {"Unclassified", "Local Access Road", "Shared Use Carriageway"};
    default:
        return {"Unclassified", "Local Access Road", ""};
    }
}

std::string_view ItnRoadClassification(std::int64_t Attribute)
{
    const std::string_view Classification = ItnClass(Attribute).Classification;
    return Classification == "Unclassified" ? std::string_view() : Classification;
}
} // namespace hexmoor
