// SPDX-License-Identifier: MIT
// The NGD reader: the tables and their columns, the change-only updates, and each stage's rows
// mapped onto the network's calls.
#include "products/ngd/ngd_reader.h"

#include "network/link_values.h"
#include "network/text_rules.h"
#include "network/toid_key.h"
#include "support/kelvo_functions.h"
#include "support/kelvo_io.h"
#include "support/kelvo_textfilewriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace hexmoor
{
// Each band pairs the fragment that goes into the speed table's column names
// (averagespeed_<fragment>indirection_kph) with its output field name. The array's order fixes the
// column positions SpeedDef lays out and the order of the average speed fields that
// ReadSpeedTables writes.
const std::array<TNgdSpeedBand, 14> NgdSpeedBands{{
    {"mf4to7", "MF0407"},
    {"mf7to9", "MF0709"},
    {"mf9to12", "MF0912"},
    {"mf12to14", "MF1214"},
    {"mf14to16", "MF1416"},
    {"mf16to19", "MF1619"},
    {"mf19to22", "MF1922"},
    {"mf22to4", "MF2204"},
    {"ss4to7", "SS0407"},
    {"ss7to10", "SS0710"},
    {"ss10to14", "SS1014"},
    {"ss14to19", "SS1419"},
    {"ss19to22", "SS1922"},
    {"ss22to4", "SS2204"},
}};

// ---- rows in memory

TNgdMemoryTable::TNgdMemoryTable(std::string FileName, std::string TableName,
                                 std::vector<std::string> Columns, std::int32_t SrsId)
    : FFileName(std::move(FileName)), FTableName(std::move(TableName)),
      FColumns(std::move(Columns)), FSrsId(SrsId)
{
    // If two columns are named geometry, the later one wins. If none is, FGeometryColumn keeps its
    // initial value.
    for (std::size_t Index = 0; Index < FColumns.size(); ++Index)
        if (FColumns[Index] == "geometry")
            FGeometryColumn = static_cast<int>(Index);
}

void TNgdMemoryTable::AddRow(std::vector<std::optional<std::string>> Values,
                             TTableGeometry Geometry, std::string File, std::int64_t Number)
{
    // Pads a short row with nulls, and cuts a long one, so that each stored row has one value per
    // column and IsNull can index it by column number without a bounds test.
    Values.resize(FColumns.size());
    FRows.push_back(TRow{std::move(Values), std::move(Geometry), std::move(File), Number});
}

// Moves the cursor on by one row and returns false once every row has been passed. Reading starts
// with a call of Next, as the loops in ForEachRow do.
bool TNgdMemoryTable::Next()
{
    if (FCurrent >= FRows.size())
        return false;
    ++FCurrent;
    return true;
}

bool TNgdMemoryTable::IsNull(int Column) const
{
    // A negative column, such as an optional column that ResolveColumns did not find, reads as
    // null. Callers therefore never test for -1 themselves.
    return Column < 0 || !Row().Values[static_cast<std::size_t>(Column)].has_value();
}

std::string_view TNgdMemoryTable::Text(int Column) const
{
    // A null or missing column reads as an empty view.
    if (IsNull(Column))
        return {};
    return *Row().Values[static_cast<std::size_t>(Column)];
}

// ---- the tables and their columns

namespace
{
// The columns of every table the reader reads; a stage's body addresses them by these numbers.
enum TRoadColumn : std::uint8_t
{
    // The order must match RoadLinkDef's column list. ForEachRow hands the body its column indices
    // in Def order, so rcName2, the fourteenth constant, picks the entry name2_text.
    rcOsid,
    rcToid,
    rcDescription,
    rcRoadClassification,
    rcRouteHierarchy,
    rcTrunkRoad,
    rcPrimaryRoute,
    rcClassificationNumber,
    rcName1,
    rcOperationalState,
    rcDirectionality,
    rcStartGrade,
    rcEndGrade,
    rcName2,
    rcCycleFacility
};
// Follows PathLinkDef's order. pcName2 and pcCycleFacility name optional columns, so their indices
// may be -1, which Value and IsNull read as null.
enum TPathColumn : std::uint8_t
{
    pcOsid,
    pcToid,
    pcDescription,
    pcName,
    pcStartGrade,
    pcEndGrade,
    pcName2,
    pcCycleFacility
};
// Follows ConnectingLinkDef's order: osid, toid, connectingnodeid.
enum TConnectingColumn : std::uint8_t
{
    ccOsid,
    ccToid,
    ccNode
};
// Follows ConnectingNodeDef's order: osid, then roadlinkid.
enum TNodeColumn : std::uint8_t
{
    ncOsid,
    ncRoadLink
};
// Follows FerryLinkDef's order.
enum TFerryColumn : std::uint8_t
{
    fcOsid,
    fcToid,
    fcVehicular
};
// Follows RestrictionDef's order. The last four columns are optional: restrictionnetworkreference,
// inclusion, exemption and timeinterval may resolve to -1.
enum TRestrictionColumn : std::uint8_t
{
    xcOsid,
    xcDescription,
    xcRestriction,
    xcVersionDate,
    xcMeasure,
    xcUnit,
    xcJsonReferences,
    xcInclusion,
    xcExemption,
    xcTimeInterval
};
// Follows ReferenceDef's order. That table has no osid, so its first column is the restriction it
// belongs to.
enum TReferenceColumn : std::uint8_t
{
    fcRestrictionId,
    fcVersionDate,
    fcReferenceId,
    fcFeatureType,
    fcSequence
};

// When a required column is missing from a table, ResolveColumns throws. When an optional column
// is missing, it resolves to -1 and every read of it yields null.
struct TColumnDef
{
    std::string_view Name;
    bool Required;
};
} // namespace

// Table is both the name passed to FSupply.Open and the key of FChanges and FCheckedTables. Stage
// only names the progress reports.
struct TNgdReader::TTableDef
{
    std::string_view Table;
    TStage Stage;
    std::vector<TColumnDef> Columns; // osid first where the table has one
    bool Geometry;                   // rows carry a geometry the reader uses
    bool Osid;                       // the first column is the feature's osid
};

namespace
{
using TDef = TNgdReader::TTableDef;

// Thirteen required columns and two optional ones. The links need a line geometry, which
// ResolveColumns checks for.
const TDef RoadLinkDef{NgdRoadLinkTable,
                       TStage::RoadLinks,
                       {{"osid", true},
                        {"toid", true},
                        {"description", true},
                        {"roadclassification", true},
                        {"routehierarchy", true},
                        {"trunkroad", true},
                        {"primaryroute", true},
                        {"roadclassificationnumber", true},
                        {"name1_text", true},
                        {"operationalstate", true},
                        {"directionality", true},
                        {"startgradeseparation", true},
                        {"endgradeseparation", true},
                        {"name2_text", false},
                        {"cyclefacility", false}},
                       true,
                       true};
// Like RoadLinkDef but for paths: the two name columns are pathname1_text and pathname2_text, the
// second optional.
const TDef PathLinkDef{NgdPathLinkTable,
                       TStage::PathLinks,
                       {{"osid", true},
                        {"toid", true},
                        {"description", true},
                        {"pathname1_text", true},
                        {"startgradeseparation", true},
                        {"endgradeseparation", true},
                        {"pathname2_text", false},
                        {"cyclefacility", false}},
                       true,
                       true};
const TDef ConnectingLinkDef{NgdConnectingLinkTable,
                             TStage::ConnectingLinks,
                             {{"osid", true}, {"toid", true}, {"connectingnodeid", true}},
                             true,
                             true};
// Connecting nodes carry no geometry the reader uses, so ResolveColumns does not demand a geometry
// column for them.
const TDef ConnectingNodeDef{NgdConnectingNodeTable,
                             TStage::ConnectingNodes,
                             {{"osid", true}, {"roadlinkid", true}},
                             false,
                             true};
const TDef FerryLinkDef{NgdFerryLinkTable,
                        TStage::FerryLinks,
                        {{"osid", true}, {"toid", true}, {"vehicularferry", true}},
                        true,
                        true};
// Restrictions have no geometry. Their link references come either from
// restrictionnetworkreference or from the reference table.
const TDef RestrictionDef{NgdRestrictionTable,
                          TStage::VehicleRestrictions,
                          {{"osid", true},
                           {"description", true},
                           {"restriction", true},
                           {"versiondate", true},
                           {"measure1_value", true},
                           {"measure1_unitofmeasure", true},
                           {"restrictionnetworkreference", false},
                           {"inclusion", false},
                           {"exemption", false},
                           {"timeinterval", false}},
                          false,
                          true};
// Osid is false because the first column is the restriction's id, not the row's own. References()
// reads this table directly through ResolveColumns rather than through ForEachRow, so change-only
// updates are not applied to it.
const TDef ReferenceDef{NgdRestrictionReferenceTable,
                        TStage::VehicleRestrictions,
                        {{"restrictionid", true},
                         {"restrictionversiondate", true},
                         {"networkreferenceid", true},
                         {"networkfeaturetype", true},
                         {"roadlinksequence", true}},
                        false,
                        false};

// The speed table's columns: osid, the limit in mph, then for every band the speed in direction
// and against it.
constexpr std::size_t SpeedLimitColumn = 1;
// Band b's in-direction column sits at FirstBandColumn + 2b and its against-direction column one
// further on. For example, band 13 (ss22to4) against direction is column 2 + 26 + 1 = 29, the last
// of SpeedDef's 30 columns.
constexpr std::size_t FirstBandColumn = 2;

// "averagespeed_mf4to7indirection_kph", "averagespeed_mf4to7againstdirection_kph", ...
const std::vector<std::string>& SpeedColumnNames()
{
    // Built once on first use: 28 names, two per band in NgdSpeedBands order, in-direction before
    // against-direction, matching the FirstBandColumn layout.
    static const std::vector<std::string> Names = []
    {
        std::vector<std::string> List;
        for (const TNgdSpeedBand& Band : NgdSpeedBands)
        {
            List.push_back("averagespeed_" + std::string(Band.Column) + "indirection_kph");
            List.push_back("averagespeed_" + std::string(Band.Column) + "againstdirection_kph");
        }
        return List;
    }();
    return Names;
}

TDef SpeedDef(bool Limits, bool Averages)
{
    // A column is required only if its values are asked for. With Limits false, a missing
    // indicativespeedlimit_mph resolves to -1 instead of failing; the same holds for the 28
    // average columns when Averages is false. The stage is RoadLinks only for progress naming.
    TDef Def{NgdSpeedTable, TStage::RoadLinks, {{"osid", true}}, false, true};
    Def.Columns.push_back({"indicativespeedlimit_mph", Limits});
    for (const std::string& Name : SpeedColumnNames())
        Def.Columns.push_back({Name, Averages});
    return Def;
}

constexpr std::uint16_t CodePageUTF8 = 65001;

// The change-only-update columns.
constexpr std::string_view ChangeTypeColumn = "changetype";
constexpr std::string_view AvailableFromColumn = "versionavailablefromdate";

// Column names match regardless of case, so a table's OSID column is found for osid.
bool SameName(std::string_view A, std::string_view B)
{
    return TCaseInsensitiveEqual{}(A, B);
}

// Returns the first matching column, or -1 so that callers can tell a missing column from a
// present one.
int FindColumn(const TTableReader& Table, std::string_view Name)
{
    const std::vector<std::string>& Columns = Table.Columns();
    for (std::size_t Index = 0; Index < Columns.size(); ++Index)
        if (SameName(Columns[Index], Name))
            return static_cast<int>(Index);
    return -1;
}

// "trn_ntwk_roadlink.gpkg, table trn_ntwk_roadlink"
std::string TablePlace(const TTableReader& Table)
{
    return Table.FileName() + ", table " + Table.TableName();
}

// "..., row 12 (osid 0e...)"
std::string RowPlace(const TTableReader& Table, std::string_view Osid)
{
    std::string Place = TablePlace(Table) + ", row " + std::to_string(Table.RowNumber());
    if (!Osid.empty())
        Place += " (osid " + std::string(Osid) + ")";
    return Place;
}

// The column indices of Def's columns in Table, -1 for an optional column it lacks. Throws,
// naming the table and the column, when a required one is missing, and when the geometry's
// coordinate system is none the reader takes.
std::vector<int> ResolveColumns(const TTableReader& Table, const TDef& Def)
{
    // Indices stay in Def order: Indices[k] is the table position of Def.Columns[k]. That is why
    // the TRoadColumn and similar constants can index the vector a body receives.
    std::vector<int> Indices;
    Indices.reserve(Def.Columns.size());
    for (const TColumnDef& Column : Def.Columns)
    {
        const int Index = FindColumn(Table, Column.Name);
        if (Index < 0 && Column.Required)
            throw EInputFileError(TablePlace(Table) + ": the table has no column " +
                                  std::string(Column.Name));
        Indices.push_back(Index);
    }
    if (Def.Geometry)
    {
        if (Table.GeometryColumn() < 0)
            throw EInputFileError(TablePlace(Table) + ": the table has no column geometry");
        const std::int32_t Srs = Table.SrsId();
        // An SRS id of 0 passes as well as the two grid codes, so a table that reports 0 is read
        // unchecked.
        if (Srs != 0 && Srs != 27700 && Srs != 7405)
            throw EInputFileError(TablePlace(Table) +
                                  ": the geometry is in EPSG:" + std::to_string(Srs) +
                                  "; only British National Grid (EPSG:27700 or EPSG:7405) is read");
    }
    return Indices;
}

// Accepts both cases of a to f. Returns -1 for anything else, which makes ParseOsid fail.
int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// A UUID in its text form (8-4-4-4-12 hexadecimal digits); false for anything else.
bool ParseOsid(std::string_view Text, TNgdReader::TOsid& Id)
{
    // 32 hexadecimal digits plus four hyphens make 36 characters. Any other length is refused
    // before a digit is read.
    if (Text.size() != 36)
        return false;
    std::uint64_t Words[2] = {0, 0};
    std::size_t Digit = 0;
    for (std::size_t Index = 0; Index < Text.size(); ++Index)
    {
        const char C = Text[Index];
        // Offsets 8, 13, 18 and 23 are the hyphens of the 8-4-4-4-12 layout. A hyphen anywhere
        // else fails HexDigit.
        if (Index == 8 || Index == 13 || Index == 18 || Index == 23)
        {
            if (C != '-')
                return false;
            continue;
        }
        const int Value = HexDigit(C);
        if (Value < 0)
            return false;
        // The first 16 digits shift into Words[0] and the last 16 into Words[1], so the first
        // digit ends up in High's top four bits. For example, 10000000-0000-0000-… gives High
        // 0x1000000000000000.
        Words[Digit / 16] = (Words[Digit / 16] << 4) | static_cast<std::uint64_t>(Value);
        ++Digit;
    }
    // Id is written only on success; on failure it keeps its old contents.
    Id.High = Words[0];
    Id.Low = Words[1];
    return true;
}

// An error of one column of the current row.
[[noreturn]] void ThrowValue(const TTableReader& Table, std::string_view Osid,
                             std::string_view Column, const std::string& What)
{
    throw EInputFileError(RowPlace(Table, Osid) + ", column " + std::string(Column) + ": " + What);
}

TNgdReader::TOsid RowOsid(const TTableReader& Table, int Column, std::string_view Name = "osid")
{
    TNgdReader::TOsid Id;
    const std::string_view Text = Table.Text(Column);
    // The osid is not passed to RowPlace, because it is the very value that is missing or
    // malformed. Name lets the reference table report restrictionid instead of osid.
    if (Table.IsNull(Column))
        ThrowValue(Table, {}, Name, "the row has no " + std::string(Name));
    if (!ParseOsid(Text, Id))
        ThrowValue(Table, {}, Name, "\"" + std::string(Text) + "\" is not a UUID");
    return Id;
}

const std::vector<std::string_view>& ChangeTypes()
{
    // Built once. std::find compares exactly, so a change type in another case, such as "new", is
    // refused.
    static const std::vector<std::string_view> Types{"New",
                                                     "Modified Attributes",
                                                     "Modified Geometry",
                                                     "Modified Geometry And Attributes",
                                                     "End Of Life",
                                                     "Moved To A Different Feature Type",
                                                     "Moved From A Different Feature Type"};
    return Types;
}

bool RemovesFeature(std::string_view ChangeType)
{
    // Only these two change types take a feature out. "Moved From A Different Feature Type" yields
    // a kept version like "New" does.
    return ChangeType == "End Of Life" || ChangeType == "Moved To A Different Feature Type";
}

// Values of the columns as the reader maps them.
std::string_view Value(const TTableReader& Row, int Column)
{
    // Maps a missing column and a null alike to an empty view, so callers cannot tell a null from
    // empty text.
    return Column < 0 || Row.IsNull(Column) ? std::string_view() : Row.Text(Column);
}

bool BooleanValue(const TTableReader& Row, int Column, std::string_view Osid, std::string_view Name)
{
    // Null or empty counts as false. Any text other than 1, 0, true or false, for example "True"
    // or "yes", throws.
    const std::string_view Text = Value(Row, Column);
    if (Text == "1" || Text == "true")
        return true;
    if (Text.empty() || Text == "0" || Text == "false")
        return false;
    ThrowValue(Row, Osid, Name, "\"" + std::string(Text) + "\" is not a boolean (0/1, true/false)");
}

std::int32_t IntegerValue(const TTableReader& Row, int Column, std::string_view Osid,
                          std::string_view Name)
{
    const std::string_view Text = Value(Row, Column);
    // Null or empty counts as 0. A ParseInteger failure is rethrown with the row and column named.
    if (Text.empty())
        return 0;
    try
    {
        return ParseInteger(Text, Name);
    }
    catch (const std::exception& Error)
    {
        ThrowValue(Row, Osid, Name, Error.what());
    }
}

// "Both Directions" -> "both directions", as the Highways product names the values.
std::string_view DirectionalityTitle(std::string_view Text)
{
    // The match is exact and case-sensitive. Any other text returns an empty view, which
    // ReadRoadLinks turns into an error.
    if (Text == "Both Directions")
        return "both directions";
    if (Text == "In Direction")
        return "in direction";
    if (Text == "In Opposite Direction")
        return "in opposite direction";
    return {};
}

// Puts the row's line into Geometry. A link needs a line string (a multi line string of one
// line is taken as that line).
void TakeLine(TTableReader& Row, std::string_view Osid, TLinkGeometry& Geometry)
{
    const TTableGeometry& Line = Row.Geometry();
    // A multi line string of exactly one part is read as that part. Two or more parts, a point, or
    // no geometry all throw.
    const bool OneLine =
        Line.Kind == TTableGeometry::tgLineString ||
        (Line.Kind == TTableGeometry::tgMultiLineString && Line.PartStarts.size() == 1);
    if (!OneLine)
    {
        std::string Kind =
            Line.Kind == TTableGeometry::tgNone    ? "NULL or empty"
            : Line.Kind == TTableGeometry::tgPoint ? "a point"
            : Line.Kind == TTableGeometry::tgMultiLineString
                ? "a multi line string of " + std::to_string(Line.PartStarts.size()) + " lines"
                : "a " + Line.OtherType;
        ThrowValue(Row, Osid, "geometry",
                   "the geometry is " + Kind + "; a link needs a line string");
    }
    // Pnt only grows and is never shrunk, so the buffer of Network.Geometry() is reused from link
    // to link. Count says how many points are valid.
    const std::size_t Count = Line.X.size();
    if (Geometry.Points.Pnt.size() < Count)
        Geometry.Points.Pnt.resize(Count);
    Geometry.Points.Count = static_cast<std::int32_t>(Count);
    for (std::size_t Index = 0; Index < Count; ++Index)
        Geometry.Points.Pnt[Index] = TFloatPoint{Line.X[Index], Line.Y[Index]};
    Geometry.Dimension = Line.HasZ ? 3 : 2;
    if (Line.HasZ)
        Geometry.Heights.assign(Line.Z.begin(), Line.Z.end());
    // Values is points times dimension: for example, 5 points with heights give 15 values.
    Geometry.Values = Count * static_cast<std::size_t>(Geometry.Dimension);
}

// Metres or tonnes per unit of a restriction's measure; 0 for a unit the kind is not measured in.
double UnitFactor(std::int32_t Kind, std::string_view Unit)
{
    // Kinds 1, 2 and 7 take m, ft or in, and kinds 3 to 6 take t. A kind in neither group takes
    // any of the four. For example, kind 4 with "ft" returns 0 and is refused, while kind 1 with
    // "ft" returns 0.3048.
    const bool Length = Kind == 1 || Kind == 2 || Kind == 7;
    const bool Weight = Kind >= 3 && Kind <= 6;
    if (Unit == "m" && !Weight)
        return 1;
    if (Unit == "ft" && !Weight)
        return 0.3048;
    if (Unit == "in" && !Weight)
        return 0.0254;
    if (Unit == "t" && !Length)
        return 1;
    return 0;
}

} // namespace

// ---- change-only updates

struct TNgdReader::TChanges
{
    std::vector<std::string> Files;           // the change tables read, in folder order
    std::unordered_set<TOsid, TOsidHash> Ids; // every feature some change holds
    std::int64_t ReplacedRows = 0;         // rows of the full supply a change replaced or removed
    // Rows has no file name of its own. Each row carries the change file and row number it came
    // from, so RowPlace still names the right file.
    std::unique_ptr<TNgdMemoryTable> Rows; // current versions, newest folder first
};

TNgdReader::TChanges& TNgdReader::ChangesOf(const TTableDef& Def)
{
    // One TChanges per table name, built on first request. BuildIndex's passes and the stage's own
    // reading share it, so change folders are read once per table.
    std::unique_ptr<TChanges>& Slot = FChanges[Def.Table];
    if (Slot)
        return *Slot;
    Slot = std::make_unique<TChanges>();
    TChanges& Changes = *Slot;
    // The newest version of one feature seen so far. File indexes Changes.Files and Row is that
    // file's row number.
    struct TVersion
    {
        std::int32_t Folder = 0;
        std::int64_t Row = 0;
        std::size_t File = 0;
        std::string From;
        bool Removed = false;
        std::vector<std::optional<std::string>> Values;
        TTableGeometry Geometry;
    };
    std::unordered_map<TOsid, TVersion, TOsidHash> Current;
    // Folders 1 onward are the change folders; folder 0, the full supply, is read by ForEachRow. A
    // folder without this table is skipped.
    for (std::int32_t Folder = 1; Folder <= FSupply.ChangeFolderCount(); ++Folder)
    {
        std::unique_ptr<TTableReader> Table = FSupply.Open(Def.Table, Folder);
        if (!Table)
            continue;
        Changes.Files.push_back(Table->FileName());
        const std::vector<int> Columns = ResolveColumns(*Table, Def);
        const int ChangeType = FindColumn(*Table, ChangeTypeColumn);
        const int From = FindColumn(*Table, AvailableFromColumn);
        // Both change columns are required in every change table, whether or not the full supply
        // has them.
        for (const auto& [Index, Name] :
             {std::pair{ChangeType, ChangeTypeColumn}, std::pair{From, AvailableFromColumn}})
            if (Index < 0)
                throw EInputFileError(TablePlace(*Table) + ": the table has no column " +
                                      std::string(Name) + ", which a change-only update needs");
        while (Table->Next())
        {
            ThrowIfCancelled(FCancel);
            // RowOsid checks the osid here. That is why the bodies given to ForEachRow can ignore
            // ParseOsid's return value for these rows.
            const TOsid Id = RowOsid(*Table, Columns[0]);
            const std::string_view Osid = Table->Text(Columns[0]);
            const std::string_view Type = Value(*Table, ChangeType);
            const auto& Types = ChangeTypes();
            if (std::find(Types.begin(), Types.end(), Type) == Types.end())
                ThrowValue(*Table, Osid, ChangeTypeColumn,
                           "\"" + std::string(Type) + "\" is no change type (New, Modified " +
                               "Attributes, Modified Geometry, Modified Geometry And " +
                               "Attributes, End Of Life, Moved To A Different Feature Type, " +
                               "Moved From A Different Feature Type)");
            const std::string_view Available = Value(*Table, From);
            auto [Entry, Inserted] = Current.try_emplace(Id);
            TVersion& Version = Entry->second;
            // The latest versionavailablefromdate wins; on a tie the later folder, then the later
            // row (the timestamps share one fixed format, so text order is time order).
            if (!Inserted && Available < std::string_view(Version.From))
                continue;
            Version.Folder = Folder;
            Version.Row = Table->RowNumber();
            Version.File = Changes.Files.size() - 1;
            Version.From.assign(Available);
            Version.Removed = RemovesFeature(Type);
            // Values follow Def order, with nulls for columns this change file lacks. This lets
            // ForEachRow read the memory table with identity indices.
            Version.Values.assign(Columns.size(), std::nullopt);
            for (std::size_t Column = 0; Column < Columns.size(); ++Column)
                if (Columns[Column] >= 0 && !Table->IsNull(Columns[Column]))
                    Version.Values[Column].emplace(Table->Text(Columns[Column]));
            // A removed version keeps no geometry, and the old version's geometry is dropped
            // either way.
            Version.Geometry.Clear();
            if (Def.Geometry && !Version.Removed)
                Version.Geometry = Table->Geometry();
        }
    }
    std::vector<std::string> Names;
    for (const TColumnDef& Column : Def.Columns)
        Names.emplace_back(Column.Name);
    if (Def.Geometry)
        Names.emplace_back("geometry");
    // The names are Def's columns plus geometry last, so the memory table's constructor finds the
    // geometry column at the position of the padded value added below.
    Changes.Rows = std::make_unique<TNgdMemoryTable>("", std::string(Def.Table), Names);
    std::vector<std::pair<const TOsid*, TVersion*>> Order;
    for (auto& [Id, Version] : Current)
    {
        // Every feature a change touches goes into Ids, removed ones included. ForEachRow then
        // skips its full-supply row, so a removal drops the feature entirely. Only kept versions
        // become rows.
        Changes.Ids.insert(Id);
        if (!Version.Removed)
            Order.emplace_back(&Id, &Version);
    }
    // Newest folder first, then in row order: the order in which the Highways reader meets
    // the versions it keeps.
    std::sort(Order.begin(), Order.end(),
              [](const auto& A, const auto& B)
              {
                  // Folder numbers descend, and row numbers ascend within a folder.
                  return A.second->Folder != B.second->Folder ? A.second->Folder > B.second->Folder
                                                              : A.second->Row < B.second->Row;
              });
    for (auto& [Id, Version] : Order)
    {
        if (Def.Geometry)
            Version->Values.emplace_back(); // the geometry column's text is never read
        // AddRow takes the values and geometry by move. The file name is copied because several
        // rows share it.
        Changes.Rows->AddRow(std::move(Version->Values), std::move(Version->Geometry),
                             Changes.Files[Version->File], Version->Row);
    }
    return Changes;
}

// ---- the reader

std::int64_t TNgdReader::ReplacedRows(TFeatureType Type) const
{
    // Indexed by TFeatureType's value. A table whose changes were never gathered reports 0.
    static constexpr std::array<std::string_view, FeatureTypeCount> Tables{
        NgdRoadLinkTable, NgdPathLinkTable, NgdConnectingLinkTable, NgdFerryLinkTable};
    const auto Entry = FChanges.find(Tables[static_cast<std::size_t>(Type)]);
    return Entry == FChanges.end() || !Entry->second ? 0 : Entry->second->ReplacedRows;
}

// This constructor only refers to Supply, which must outlive the reader.
TNgdReader::TNgdReader(TNgdSupply& Supply, const TNetworkOptions& Options, LogSink& Log,
                       TProgressSink* Progress, const TCancelToken* Cancel)
    : FSupply(Supply), FOptions(Options), FLog(Log), FProgress(Progress), FCancel(Cancel)
{
}

TNgdReader::TNgdReader(std::unique_ptr<TNgdSupply> Supply, const TNetworkOptions& Options,
                       LogSink& Log, TProgressSink* Progress, const TCancelToken* Cancel)
    : TNgdReader(*Supply, Options, Log, Progress, Cancel)
{
    // The delegated constructor has already bound FSupply to *Supply. Moving the pointer into
    // FOwnedSupply does not move the object, so FSupply stays valid and the reader now owns it.
    FOwnedSupply = std::move(Supply);
}

TNgdReader::~TNgdReader() = default;

// Body first gets each current version from the change folders, then every full-supply row whose
// feature no change touched. It receives the row and the column indices in Def order, and returns
// false to stop, which ForEachRow passes on. With Log false (BuildIndex's passes) it writes no log
// lines or progress and counts no replaced rows. Present, if given, tells whether any folder holds
// the table.
template <typename TBody>
bool TNgdReader::ForEachRow(const TTableDef& Def, bool Log, TBody Body, bool* Present)
{
    TChanges& Changes = ChangesOf(Def);
    std::unique_ptr<TTableReader> Full = FSupply.Open(Def.Table, 0);
    if (Present != nullptr)
        *Present = Full != nullptr || !Changes.Files.empty();
    TProgress Progress{StageName(Def.Stage), 0,
                       static_cast<std::int32_t>(Changes.Files.size() + (Full ? 1 : 0)), 0, 0};
    if (Full)
        Progress.BytesTotal = Full->SizeHint();
    const auto Report = [&]
    {
        if (Log && FProgress != nullptr)
            FProgress->OnProgress(Progress);
    };
    if (Log)
        for (const std::string& File : Changes.Files)
        {
            ++Progress.FileIndex;
            FLog.AppendLogLine(File);
            FLog.PumpMessages();
            Report();
        }
    // The row being read, for messages of the network that know nothing of tables.
    TTableReader* Row = nullptr;
    int OsidColumn = -1;
    try
    {
        TNgdMemoryTable& Changed = *Changes.Rows;
        Changed.Rewind();
        // The memory table stores its values in Def order, so column k of Def is column k of the
        // row.
        std::vector<int> Identity(Def.Columns.size());
        for (std::size_t Index = 0; Index < Identity.size(); ++Index)
            Identity[Index] = static_cast<int>(Index);
        Row = &Changed;
        // Used only to name the osid in error messages.
        OsidColumn = Def.Osid ? 0 : -1;
        while (Changed.Next())
            if (!Body(Changed, Identity))
                return false;
        Row = nullptr;
        // A supply of change folders only: their current versions are the whole table.
        if (!Full)
            return true;
        ++Progress.FileIndex;
        if (Log)
        {
            FLog.AppendLogLine(Full->FileName());
            FLog.PumpMessages();
            Report();
        }
        const std::vector<int> Columns = ResolveColumns(*Full, Def);
        Row = Full.get();
        OsidColumn = Def.Osid ? Columns[0] : -1;
        // Every feature once in a full supply: a second row of an osid is refused (which of the
        // two is meant is not for the converter to guess). Checked on the first reading only.
        const bool Check = Def.Osid && FCheckedTables.insert(Def.Table).second;
        TOsidSet Seen;
        std::int64_t Rows = 0;
        while (Full->Next())
        {
            ThrowIfCancelled(FCancel);
            if (Def.Osid)
            {
                const TOsid Id = RowOsid(*Full, Columns[0]);
                if (Check && !Seen.TryEmplace(Id).second)
                    ThrowValue(*Full, Full->Text(Columns[0]), "osid",
                               "the osid is delivered twice in the full supply");
                // The row's feature has a change: the version from the change file, already passed
                // to Body, replaces it, or a removal drops it.
                if (Changes.Ids.contains(Id))
                {
                    // Counted once, on the stage's own reading of the table.
                    if (Log)
                        ++Changes.ReplacedRows;
                    continue;
                }
            }
            if (!Body(*Full, Columns))
                return false;
            // Progress is reported every 16384 rows, and once more after the last row.
            if ((++Rows & 0x3FFF) == 0)
            {
                Progress.BytesDone = Full->BytesRead();
                Report();
            }
        }
        Progress.BytesDone = Full->BytesRead();
        Report();
        // Only the checking pass built Seen, so only it reports Seen's memory.
        if (Check)
            FMemory.Note("osids checked for duplicates", Seen.MemoryBytes(), Seen.Size());
        if (Log)
            FLog.PumpMessages();
    }
    catch (const EWriteError&)
    {
        throw; // the output failed, not this table: the run names the output folder
    }
    catch (const EInputFileError&)
    {
        throw; // names the table and the row already
    }
    catch (const ETableError&)
    {
        throw; // idem
    }
    catch (const std::exception& Error)
    {
        // The network knows nothing of tables: name the row being read.
        if (Row == nullptr)
            throw;
        // Other errors, from the network or from LinkToid, get the row's place. Outside the
        // reading loops Row is null and the error is passed on unchanged.
        throw EInputFileError(RowPlace(*Row, Value(*Row, OsidColumn)) + ": " + Error.what());
    }
    return true;
}

// Runs at most once, before any stage. It fills the road link map the lookups use and the sorted
// list of links without a toid.
void TNgdReader::BuildIndex()
{
    if (FIndexed)
        return;
    FIndexed = true;
    // The map from osid to toid is kept only when restrictions, connecting nodes with paths, or
    // speeds will look up road links. Otherwise AddRoadLink stores nothing.
    FKeepRoadLinks = HasTable(NgdRestrictionTable) ||
                     (FOptions.paths && HasTable(NgdConnectingNodeTable)) ||
                     ((FOptions.speedLimits || FOptions.averageSpeeds != TAverageSpeeds::Skip) &&
                      HasTable(NgdSpeedTable));
    // Every link table, whatever the options, so that the numbers of links without toid do not
    // depend on them.
    for (const TTableDef* Def : {&PathLinkDef, &ConnectingLinkDef, &RoadLinkDef, &FerryLinkDef})
    {
        // The first pass collects each link lacking a toid into FNumbered. It stores road links
        // that have a toid right away; road links without one must wait until the list is complete
        // and sorted.
        const bool Road = Def == &RoadLinkDef;
        ForEachRow(*Def, false,
                   [&](TTableReader& Row, const std::vector<int>& Columns)
                   {
                       TOsid Id;
                       // The osid was already checked by RowOsid, so the parse cannot fail here.
                       ParseOsid(Row.Text(Columns[0]), Id);
                       const std::string_view Toid = DropToidPrefix(Value(Row, Columns[1]));
                       if (Toid.empty())
                           FNumbered.push_back(Id);
                       else if (Road)
                           AddRoadLink(Id, Toid);
                       return true;
                   });
    }
    // After sorting, an osid's position fixes its number. This makes the number independent of
    // folder order and of which table the link came from.
    std::sort(FNumbered.begin(), FNumbered.end());
    if (FNumbered.empty() || !FKeepRoadLinks)
        return;
    // Road links without toid get their numbers only now.
    ForEachRow(RoadLinkDef, false,
               [&](TTableReader& Row, const std::vector<int>& Columns)
               {
                   // Road links with a toid were stored in the first pass.
                   if (!DropToidPrefix(Value(Row, Columns[1])).empty())
                       return true;
                   TOsid Id;
                   ParseOsid(Row.Text(Columns[0]), Id);
                   AddRoadLink(Id, LinkToid(Row, Columns[1], Id));
                   return true;
               });
}

// Returns FToid, which the next call overwrites, so callers use the result before calling again. A
// link without a toid gets NgdFirstNumberedToid plus its position in FNumbered: for example, the
// third osid in sorted order gets NgdFirstNumberedToid + 2, in every stage.
const std::string& TNgdReader::LinkToid(TTableReader& Row, int ToidColumn, const TOsid& Osid)
{
    const std::string_view Toid = DropToidPrefix(Value(Row, ToidColumn));
    if (!Toid.empty())
    {
        FToid.assign(Toid);
        return FToid;
    }
    const auto Found = std::lower_bound(FNumbered.begin(), FNumbered.end(), Osid);
    // Every osid without a toid was collected by BuildIndex, so reaching this point means a row
    // was not seen then. ForEachRow rethrows it with the row's place.
    if (Found == FNumbered.end() || *Found != Osid)
        throw std::logic_error("a link without toid was not numbered");
    FToid = std::to_string(NgdFirstNumberedToid + (Found - FNumbered.begin()));
    return FToid;
}

// Folder 0 is the full supply; change folders follow. The search stops at the first folder that
// opens the table.
bool TNgdReader::HasTable(std::string_view Table)
{
    for (std::int32_t Folder = 0; Folder <= FSupply.ChangeFolderCount(); ++Folder)
        if (FSupply.Open(Table, Folder))
            return true;
    return false;
}

// Toids that PackToid accepts are stored as numbers, and all others as text. For a repeated osid,
// the first toid stored is kept.
void TNgdReader::AddRoadLink(const TOsid& Osid, std::string_view Toid)
{
    if (!FKeepRoadLinks)
        return;
    if (const std::optional<std::uint64_t> Number = PackToid(Toid))
    {
        if (const auto [Entry, Inserted] = FRoadLinkNumbers.TryEmplace(Osid); Inserted)
            *Entry = *Number;
    }
    else
        FRoadLinkTexts.try_emplace(Osid, Toid);
}

// The packed map is tried before the text map, and AppendPackedToid rebuilds the text form.
// Returns false for an unknown osid, which is every osid when FKeepRoadLinks was false.
bool TNgdReader::FindRoadLink(const TOsid& Osid, std::string& Toid) const
{
    if (const std::uint64_t* Number = FRoadLinkNumbers.Find(Osid))
    {
        Toid.clear();
        AppendPackedToid(Toid, *Number);
        return true;
    }
    if (const auto Found = FRoadLinkTexts.find(Osid); Found != FRoadLinkTexts.end())
    {
        Toid = Found->second;
        return true;
    }
    return false;
}

// An osid that is malformed or names no known road link is returned as it stands, so output still
// names the reference.
std::string TNgdReader::RoadLinkToid(std::string_view OsidText) const
{
    TOsid Id;
    std::string Toid;
    if (ParseOsid(OsidText, Id) && FindRoadLink(Id, Toid))
        return Toid;
    return std::string(OsidText);
}

void TNgdReader::NoteMemory(TMemoryReport& Report) const
{
    // An estimate for the text map: one pointer per bucket, plus, per entry, the entry, two
    // pointers and the string's buffer with its terminator.
    std::size_t TextBytes = FRoadLinkTexts.bucket_count() * sizeof(void*);
    for (const auto& Entry : FRoadLinkTexts)
        TextBytes += sizeof(Entry) + 2 * sizeof(void*) + Entry.second.capacity() + 1;
    Report.Note("road link osids", FRoadLinkNumbers.MemoryBytes() + TextBytes,
                FRoadLinkNumbers.Size() + FRoadLinkTexts.size());
    Report.Note("links without toid", FNumbered.capacity() * sizeof(TOsid), FNumbered.size());
    Report.Merge(FMemory);
}

// The file is opened with its header on the first written link. Each link adds one line, and FLine
// is reused to avoid allocating per line.
void TNgdReader::WriteIdentifier(const std::string& Toid, std::string_view Osid)
{
    if (!FIdentifiers)
    {
        FIdentifiers = std::make_unique<TTextFileWriter>(
            FOptions.outputFolder + std::string(NgdIdentifierFileName), CodePageUTF8, false);
        FIdentifiers->writeln("TOID,osid");
    }
    FLine.assign(Toid);
    FLine += ',';
    FLine += Osid;
    FIdentifiers->writeln(FLine);
}

TProductCounts TNgdReader::Finish(TNetworkBuilder& Network)
{
    // With no link written, the file is still created with its header alone.
    if (!FIdentifiers)
    {
        FIdentifiers = std::make_unique<TTextFileWriter>(
            FOptions.outputFolder + std::string(NgdIdentifierFileName), CodePageUTF8, false);
        FIdentifiers->writeln("TOID,osid");
    }
    FIdentifiers->Close();
    FIdentifiers.reset();
    // Each feature type's count of full-supply rows replaced or removed by changes goes to the
    // network as dropped rows.
    for (std::size_t t = 0; t < FeatureTypeCount; ++t)
    {
        const auto Type = static_cast<TFeatureType>(t);
        Network.NoteDropped(Type, TDropReason::ChangeOnlyUpdate, ReplacedRows(Type));
    }
    TProductCounts Counts;
    Counts.SpeedRowsWithoutLink = FSpeedRowsWithoutLink;
    return Counts;
}

// ---- restrictions

struct TNgdReader::TReferenceTable
{
    // Each restriction osid maps to every reference row naming it, from all folders, in folder
    // then row order. ReferencesOf picks the matching version later.
    std::unordered_map<TOsid, std::vector<TNgdReference>, TOsidHash> ByRestriction;
};

TNgdReader::TReferenceTable& TNgdReader::References()
{
    if (FReferences)
        return *FReferences;
    // Built once, and only when a restriction row lacks the restrictionnetworkreference column or
    // value.
    FReferences = std::make_unique<TReferenceTable>();
    // The rows of the child table of the full supply and of every change folder: each names the
    // version of its restriction, so the versions a change replaced are never chosen.
    for (std::int32_t Folder = 0; Folder <= FSupply.ChangeFolderCount(); ++Folder)
    {
        std::unique_ptr<TTableReader> Table = FSupply.Open(NgdRestrictionReferenceTable, Folder);
        if (!Table)
            continue;
        FLog.AppendLogLine(Table->FileName());
        FLog.PumpMessages();
        const std::vector<int> Columns = ResolveColumns(*Table, ReferenceDef);
        while (Table->Next())
        {
            ThrowIfCancelled(FCancel);
            const TOsid Id = RowOsid(*Table, Columns[fcRestrictionId], "restrictionid");
            TNgdReference Reference;
            Reference.VersionDate = Value(*Table, Columns[fcVersionDate]);
            Reference.Id = Value(*Table, Columns[fcReferenceId]);
            const std::string_view Type = Value(*Table, Columns[fcFeatureType]);
            // Exact, case-sensitive text. A null type reads as empty and is refused too.
            if (Type != "Road Link" && Type != "Road Node")
                ThrowValue(*Table, {}, "networkfeaturetype",
                           "\"" + std::string(Type) + "\" is neither Road Link nor Road Node");
            Reference.Node = Type == "Road Node";
            // The folder is kept so that ReferencesOf can weigh rows of the same restriction from
            // different folders.
            Reference.Folder = Folder;
            Reference.Sequence = IntegerValue(*Table, Columns[fcSequence], {}, "roadlinksequence");
            FReferences->ByRestriction[Id].push_back(std::move(Reference));
        }
    }
    return *FReferences;
}

template <typename TBody, typename TFound>
void TNgdReader::ForEachRestriction(TBody Body, TFound Found)
{
    // FromJson and Chosen are reused across rows. None is the empty list for a restriction that
    // has no reference rows.
    std::vector<TNgdReference> FromJson;
    std::vector<const TNgdReference*> Chosen;
    const std::vector<TNgdReference> None;
    bool Present = false;
    bool First = true;
    ForEachRow(
        RestrictionDef, true,
        [&](TTableReader& Row, const std::vector<int>& Columns)
        {
            // Found runs once, before the first row's body and whatever that row's description.
            if (First)
            {
                Found();
                First = false;
            }
            const std::string_view Description = Value(Row, Columns[xcDescription]);
            if (Description != "Restriction For Vehicles" && Description != "Turn Restriction")
                return true; // one way and access restrictions are not converted
            const std::vector<TNgdReference>* All = &None;
            // The JSON column takes precedence. The reference table is read only when a row lacks
            // it, so a supply whose rows all carry JSON never opens that table.
            if (Columns[xcJsonReferences] >= 0 && !Row.IsNull(Columns[xcJsonReferences]))
            {
                FromJson.clear();
                try
                {
                    ReadJsonReferences(Row.Text(Columns[xcJsonReferences]), FromJson);
                }
                catch (const std::exception& Error)
                {
                    ThrowValue(Row, Value(Row, Columns[xcOsid]), "restrictionnetworkreference",
                               Error.what());
                }
                All = &FromJson;
            }
            else
            {
                const TReferenceTable& Table = References();
                TOsid Id;
                // RowOsid has already checked this osid.
                ParseOsid(Row.Text(Columns[xcOsid]), Id);
                if (const auto Entry = Table.ByRestriction.find(Id);
                    Entry != Table.ByRestriction.end())
                    All = &Entry->second;
            }
            // Fills Chosen from All using the row's version date, so references of other versions
            // of the restriction are left out.
            ReferencesOf(*All, Value(Row, Columns[xcVersionDate]), Chosen);
            Body(Row, Columns, Chosen);
            return true;
        },
        &Present);
    // The table exists but gave no rows, yet Found still marks the restrictions as present.
    if (Present && First)
        Found(); // a table without rows
}

void TNgdReader::ReadVehicleRestrictions(TVehicleRestrictions& Restrictions)
{
    BuildIndex();
    ForEachRestriction(
        [&](TTableReader& Row, const std::vector<int>& Columns,
            const std::vector<const TNgdReference*>& References)
        {
            if (Value(Row, Columns[xcDescription]) != "Restriction For Vehicles")
                return;
            const std::string_view Osid = Value(Row, Columns[xcOsid]);
            const std::string_view Type = Value(Row, Columns[xcRestriction]);
            // The restriction type is lower-cased before RestrictionKind looks it up, so its case
            // does not matter here.
            const std::int32_t Kind = RestrictionKind(AsciiLower(Type));
            double Measure = 0;
            const std::string_view MeasureText = Value(Row, Columns[xcMeasure]);
            if (!TryParseDecimal(MeasureText, Measure))
                ThrowValue(Row, Osid, "measure1_value",
                           "\"" + std::string(MeasureText) + "\" is no measure of the " +
                               std::string(Type) + " restriction");
            const std::string_view Unit = Value(Row, Columns[xcUnit]);
            // A unit that does not suit the kind gives 0 and is refused. For example, a weight in
            // ft is refused.
            const double Factor = UnitFactor(Kind, Unit);
            if (Factor == 0)
                ThrowValue(Row, Osid, "measure1_unitofmeasure",
                           "\"" + std::string(Unit) + "\" is no unit of the " + std::string(Type) +
                               " restriction (m, ft or in for heights, widths and lengths; t " +
                               "for weights)");
            // At a road node the restriction applies to the road links it names beside the
            // node; at a point of a link, to that link.
            FLinks.clear();
            // References to road nodes only set AtNode, which the warning uses. Each link
            // reference is turned into its toid.
            bool AtNode = false;
            for (const TNgdReference* Reference : References)
                if (Reference->Node)
                    AtNode = true;
                else
                    FLinks.push_back(RoadLinkToid(Reference->Id));
            // A restriction with no road link is warned about and skipped, not treated as an
            // error.
            if (FLinks.empty())
            {
                FLog.OnWarning(RowPlace(Row, Osid) + ": the " + std::string(Type) + " restriction" +
                               (AtNode ? " at a road node" : "") +
                               " names no road link it applies to and is skipped");
                return;
            }
            // The measure is stored in metres or tonnes: for example, 7 ft becomes 7 × 0.3048 =
            // 2.1336.
            Restrictions.Add(Kind, FLinks, Measure * Factor);
        },
        [&Restrictions] { Restrictions.SetPresent(); });
}

namespace
{
// The items of an array column: a JSON array of strings (["Buses","Taxis"]) or a plain text,
// its items separated by Separators; blanks around items dropped, empty items skipped. Throws
// std::runtime_error for a JSON array that cannot be read.
void ArrayItems(std::string_view Text, std::string_view Separators, TStringList& Items)
{
    const auto Trimmed = [](std::string_view Item)
    {
        // Leading and trailing spaces, tabs and line breaks are cut. An all-blank item becomes
        // empty and is later skipped.
        const std::size_t First = Item.find_first_not_of(" \t\r\n");
        return First == std::string_view::npos
                   ? std::string_view()
                   : Item.substr(First, Item.find_last_not_of(" \t\r\n") + 1 - First);
    };
    Items.clear();
    const auto Add = [&Items, &Trimmed](std::string_view Item)
    {
        Item = Trimmed(Item);
        if (!Item.empty())
            Items.emplace_back(Item);
    };
    Text = Trimmed(Text);
    // A leading bracket makes the whole text a JSON array. ReadJsonStrings throws if it cannot
    // read it.
    if (Text.starts_with('['))
    {
        TStringList Strings;
        ReadJsonStrings(Text, Strings);
        for (const std::string& Item : Strings)
            Add(Item);
        return;
    }
    // Start may equal the size, so a trailing separator yields an empty item that Add drops. For
    // example, "A,B" adds "A" (end at 1, next start 2) and "B" (end 3, next start 4), then stops.
    for (std::size_t Start = 0; Start <= Text.size();)
    {
        const std::size_t End = std::min(Text.find_first_of(Separators, Start), Text.size());
        Add(Text.substr(Start, End - Start));
        Start = End + 1;
    }
}
} // namespace

void TNgdReader::ReadTurnRestrictions(TTurnRestrictionData& Turns)
{
    BuildIndex();
    // Only warns. ForEachRestriction then finds no rows, and the output holds no turns.
    if (!HasTable(NgdRestrictionTable))
        FLog.OnWarning("the input folder holds no table " + std::string(NgdRestrictionTable) +
                       " (.gpkg or .csv, of the RAMI theme): turns.txt is empty");
    TStringList Sequence;
    TTurnQualifiers Qualifiers;
    ForEachRestriction(
        [&](TTableReader& Row, const std::vector<int>& Columns,
            const std::vector<const TNgdReference*>& References)
        {
            if (Value(Row, Columns[xcDescription]) != "Turn Restriction")
                return;
            Sequence.clear();
            // The turn's sequence is its road links in Chosen's order. Node references are left
            // out.
            for (const TNgdReference* Reference : References)
                if (!Reference->Node)
                    Sequence.push_back(RoadLinkToid(Reference->Id));
            // Vehicle types are separated by commas or semicolons, time intervals (whose time
            // ranges may be listed with commas) by semicolons.
            const auto Items = [&Row, &Columns](int Column, std::string_view Name,
                                                std::string_view Separators, TStringList& Into)
            {
                try
                {
                    ArrayItems(Value(Row, Columns[Column]), Separators, Into);
                }
                catch (const std::exception& Error)
                {
                    ThrowValue(Row, Value(Row, Columns[xcOsid]), Name, Error.what());
                }
            };
            // Qualifiers is reused across rows, but ArrayItems clears each list before filling it,
            // so no row inherits another's items.
            Items(xcExemption, "exemption", ",;", Qualifiers.Exemptions);
            Items(xcInclusion, "inclusion", ",;", Qualifiers.Inclusions);
            Items(xcTimeInterval, "timeinterval", ";", Qualifiers.TimeIntervals);
            for (std::string& Interval : Qualifiers.TimeIntervals)
                if (std::string Hours = OpeningHoursOf(Interval); !Hours.empty())
                    Interval = std::move(Hours);
            Turns.AddTurnRestriction(Value(Row, Columns[xcRestriction]), Sequence, Qualifiers);
        },
        [] {});
}

// ---- connecting nodes

void TNgdReader::ReadConnectingNodes(TTurnRestrictionData& Turns)
{
    // Connecting nodes look up road links, so BuildIndex must have filled the map first.
    BuildIndex();
    // A supply without its path tables: say so, the layer then lacks what the options asked for.
    if (!HasTable(NgdPathLinkTable) && !HasTable(NgdConnectingLinkTable) &&
        !HasTable(NgdConnectingNodeTable))
        FLog.OnWarning("the input folder holds none of the path tables " +
                       std::string(NgdPathLinkTable) + ", " + std::string(NgdConnectingLinkTable) +
                       " and " + std::string(NgdConnectingNodeTable) +
                       " (.gpkg or .csv): the layer has no path or connecting links");
    ForEachRow(ConnectingNodeDef, true,
               [&](TTableReader& Row, const std::vector<int>& Columns)
               {
                   // A node on no road link (or on one that is not there) splits nothing.
                   const std::string_view RoadLink = Value(Row, Columns[ncRoadLink]);
                   // An empty road link passes an empty string. An unknown one passes its osid
                   // text, by RoadLinkToid's fallback.
                   Turns.AddConnectingNode(std::string(Row.Text(Columns[ncOsid])),
                                           RoadLink.empty() ? std::string()
                                                            : RoadLinkToid(RoadLink));
                   return true;
               });
}

// ---- speeds

void TNgdReader::ReadSpeedTables(TSpeedTables& Speeds, bool /*ShortFieldNames*/)
{
    // The road link map must be built before speed rows can be matched to toids.
    BuildIndex();
    const bool Limits = FOptions.speedLimits;
    const TAverageSpeeds Mode = FOptions.averageSpeeds;
    if (!Limits && Mode == TAverageSpeeds::Skip)
        return;
    // Probe only tests whether the full supply holds the table. ForEachRow opens the table again
    // to read it.
    const std::unique_ptr<TTableReader> Probe = FSupply.Open(NgdSpeedTable, 0);
    const bool Present = Probe != nullptr || [this]
    {
        for (std::int32_t Folder = 1; Folder <= FSupply.ChangeFolderCount(); ++Folder)
            if (FSupply.Open(NgdSpeedTable, Folder))
                return true;
        return false;
    }();
    if (!Present)
    {
        const std::string Table = std::string(NgdSpeedTable);
        if (Mode != TAverageSpeeds::Skip)
            FLog.OnWarning("average speeds were asked for, but the input folder holds no table " +
                           Table + ": the layer has no average speed fields");
        if (Limits)
            FLog.OnWarning("speed limits were asked for, but the input folder holds no table " +
                           Table + ": the layer has no SpeedLimit field");
        return;
    }
    // The field names fit dBase's ten characters in both modes.
    if (Mode != TAverageSpeeds::Skip)
    {
        // Average mode gives one field per band (14). Otherwise each band gets two fields: suffix
        // A for in direction and B against, 28 in all.
        std::vector<std::string> Names;
        for (const TNgdSpeedBand& Band : NgdSpeedBands)
            if (Mode == TAverageSpeeds::Average)
                Names.emplace_back(Band.Field);
            else
            {
                Names.push_back(std::string(Band.Field) + "A");
                Names.push_back(std::string(Band.Field) + "B");
            }
        Speeds.BeginAverageSpeeds(std::move(Names));
    }
    if (Limits)
        Speeds.BeginSpeedLimits();
    // The options decide which columns are required, as SpeedDef shows.
    const TTableDef Def = SpeedDef(Limits, Mode != TAverageSpeeds::Skip);
    std::string Text;
    std::string Toid;
    ForEachRow(Def, true,
               [&](TTableReader& Row, const std::vector<int>& Columns)
               {
                   TOsid Id;
                   const std::string_view Osid = Row.Text(Columns[0]);
                   ParseOsid(Osid, Id);
                   // A speed row whose osid names no road link in the map is counted, and Finish
                   // reports the count.
                   if (!FindRoadLink(Id, Toid))
                   {
                       ++FSpeedRowsWithoutLink;
                       return true;
                   }
                   // A null limit writes nothing for the link. With Limits false the column's
                   // index may be -1, so Limits is tested first.
                   if (Limits && !Row.IsNull(Columns[SpeedLimitColumn]))
                   {
                       const std::int32_t Mph = IntegerValue(Row, Columns[SpeedLimitColumn], Osid,
                                                             "indicativespeedlimit_mph");
                       // Limits outside 0 to 32767 are refused, so the stored value stays within
                       // that range.
                       if (Mph < 0 || Mph > 32767)
                           ThrowValue(Row, Osid, "indicativespeedlimit_mph",
                                      std::to_string(Mph) + " is no speed limit in miles per " +
                                          "hour (0 to 32767)");
                       Speeds.AddSpeedLimit(Toid, std::to_string(Mph));
                   }
                   if (Mode == TAverageSpeeds::Skip)
                       return true;
                   Text.clear();
                   for (std::size_t Band = 0; Band < NgdSpeedBands.size(); ++Band)
                   {
                       double Kmh[2] = {0, 0};
                       for (std::size_t Direction = 0; Direction < 2; ++Direction)
                       {
                           // For example, band 3 (mf12to14) against direction is column 2 + 6 + 1
                           // = 9.
                           const std::size_t Column = FirstBandColumn + 2 * Band + Direction;
                           const std::string_view Speed = Value(Row, Columns[Column]);
                           // An empty speed stays 0. A non-empty text that is not a number throws,
                           // naming the column's real name.
                           if (!Speed.empty() && !TryParseDecimal(Speed, Kmh[Direction]))
                               ThrowValue(Row, Osid, Def.Columns[Column].Name,
                                          "\"" + std::string(Speed) + "\" is no speed in km/h");
                       }
                       if (Mode == TAverageSpeeds::Average)
                           AppendSpeedMph(AverageOfDirections(Kmh[0], Kmh[1]), Text);
                       else
                       {
                           AppendSpeedMph(Kmh[0], Text);
                           AppendSpeedMph(Kmh[1], Text);
                       }
                   }
                   // One text per link carrying every band's values in field order, appended by
                   // AppendSpeedMph.
                   Speeds.AddAverageSpeeds(Toid, Text);
                   return true;
               });
}

// ---- links

bool TNgdReader::ReadPathLinks(TNetworkBuilder& Network)
{
    // BuildIndex runs first, so LinkToid can number the links without a toid.
    BuildIndex();
    TPathLinkProperties Link;
    return ForEachRow(PathLinkDef, true,
                      [&](TTableReader& Row, const std::vector<int>& Columns)
                      {
                          const std::string_view Osid = Row.Text(Columns[pcOsid]);
                          TOsid Id;
                          ParseOsid(Osid, Id);
                          Link.Reset();
                          Link.formOfWay = Value(Row, Columns[pcDescription]);
                          // As for road links: the last name of the Highways feature, the second
                          // language's.
                          const std::string_view Name2 = Value(Row, Columns[pcName2]);
                          // When the second name is empty, the first name is used, so a
                          // one-language path gets pathname1_text.
                          Link.name = Name2.empty() ? Value(Row, Columns[pcName]) : Name2;
                          Link.cycleFacility = Value(Row, Columns[pcCycleFacility]);
                          Link.startGradeSeparation = IntegerValue(Row, Columns[pcStartGrade], Osid,
                                                                   "startgradeseparation");
                          Link.endGradeSeparation =
                              IntegerValue(Row, Columns[pcEndGrade], Osid, "endgradeseparation");
                          // A reference to FToid, used before LinkToid is next called.
                          const std::string& Toid = LinkToid(Row, Columns[pcToid], Id);
                          // The line goes into Network.Geometry() before AddPathLink, which takes
                          // the link's geometry from there.
                          TakeLine(Row, Osid, Network.Geometry());
                          Network.AddPathLink(Toid, Link, Osid);
                          WriteIdentifier(Toid, Osid);
                          // Returning false stops ForEachRow, and the stage returns false to its
                          // caller.
                          return !Network.LayerIsFull();
                      });
}

bool TNgdReader::ReadConnectingLinks(TNetworkBuilder& Network)
{
    BuildIndex();
    std::string Node;
    return ForEachRow(ConnectingLinkDef, true,
                      [&](TTableReader& Row, const std::vector<int>& Columns)
                      {
                          const std::string_view Osid = Row.Text(Columns[ccOsid]);
                          TOsid Id;
                          ParseOsid(Osid, Id);
                          // Copied into Node, because the view into the row may not outlive the
                          // row.
                          Node = Value(Row, Columns[ccNode]);
                          const std::string& Toid = LinkToid(Row, Columns[ccToid], Id);
                          TakeLine(Row, Osid, Network.Geometry());
                          Network.AddConnectingLink(Toid, Node, Osid);
                          WriteIdentifier(Toid, Osid);
                          return !Network.LayerIsFull();
                      });
}

bool TNgdReader::ReadRoadLinks(TNetworkBuilder& Network)
{
    BuildIndex();
    TRoadLinkProperties Link;
    return ForEachRow(
        RoadLinkDef, true,
        [&](TTableReader& Row, const std::vector<int>& Columns)
        {
            // RowOsid validated this osid earlier, which is why ParseOsid's result is unused.
            const std::string_view Osid = Row.Text(Columns[rcOsid]);
            TOsid Id;
            ParseOsid(Osid, Id);
            Link.Reset();
            Link.formOfWay = Value(Row, Columns[rcDescription]);
            Link.roadClassification = Value(Row, Columns[rcRoadClassification]);
            Link.routeHierarchy = Value(Row, Columns[rcRouteHierarchy]);
            Link.trunkRoad = BooleanValue(Row, Columns[rcTrunkRoad], Osid, "trunkroad");
            Link.primaryRoute = BooleanValue(Row, Columns[rcPrimaryRoute], Osid, "primaryroute");
            Link.roadClassificationNumber = Value(Row, Columns[rcClassificationNumber]);
            // The Highways product keeps the last name of a feature: the second language's.
            const std::string_view Name2 = Value(Row, Columns[rcName2]);
            Link.roadName = Name2.empty() ? Value(Row, Columns[rcName1]) : Name2;
            Link.operationalState = Value(Row, Columns[rcOperationalState]);
            const std::string_view Directionality = Value(Row, Columns[rcDirectionality]);
            // Any directionality value outside the three accepted ones is an error, not a dropped
            // link.
            Link.directionality = DirectionalityTitle(Directionality);
            if (Link.directionality.empty())
                ThrowValue(Row, Osid, "directionality",
                           "\"" + std::string(Directionality) +
                               "\" is none of Both Directions, In Direction, In Opposite " +
                               "Direction");
            Link.cycleFacility = Value(Row, Columns[rcCycleFacility]);
            Link.startGradeSeparation =
                IntegerValue(Row, Columns[rcStartGrade], Osid, "startgradeseparation");
            Link.endGradeSeparation =
                IntegerValue(Row, Columns[rcEndGrade], Osid, "endgradeseparation");
            // The geometry of a link that is not written is read only for its mark in a sketch.
            if (!Network.KeepsRoadLink(Link))
            {
                // A reference into the shared geometry buffer: after TakeLine it holds this link's
                // points. When no sketch is kept, no point is passed.
                const TFloatPointArrayEx& Points = Network.Geometry().Points;
                if (Network.KeepsSketch())
                    TakeLine(Row, Osid, Network.Geometry());
                Network.NoteDropped(TFeatureType::RoadLink, Network.RoadLinkDropReason(Link),
                                    Network.KeepsSketch() && Points.Count > 0 ? &Points.Pnt[0]
                                                                              : nullptr);
                return true;
            }
            // Only kept road links get a toid and a line in the identifier file.
            const std::string& Toid = LinkToid(Row, Columns[rcToid], Id);
            TakeLine(Row, Osid, Network.Geometry());
            Network.AddRoadLink(Toid, Link, Osid);
            WriteIdentifier(Toid, Osid);
            return !Network.LayerIsFull();
        });
}

bool TNgdReader::ReadFerryLinks(TNetworkBuilder& Network)
{
    BuildIndex();
    return ForEachRow(FerryLinkDef, true,
                      [&](TTableReader& Row, const std::vector<int>& Columns)
                      {
                          const std::string_view Osid = Row.Text(Columns[fcOsid]);
                          TOsid Id;
                          ParseOsid(Osid, Id);
                          // A null or empty value counts as false, so such a ferry is read as a
                          // foot ferry.
                          const bool Vehicular =
                              BooleanValue(Row, Columns[fcVehicular], Osid, "vehicularferry");
                          // A foot ferry belongs to the path network (the Highways product delivers
                          // it in the Paths theme): without paths only vehicular ferries are
                          // written.
                          if (!Vehicular && !FOptions.paths)
                              return true;
                          const std::string& Toid = LinkToid(Row, Columns[fcToid], Id);
                          TakeLine(Row, Osid, Network.Geometry());
                          Network.AddFerryLink(Toid, Vehicular, Osid);
                          WriteIdentifier(Toid, Osid);
                          return !Network.LayerIsFull();
                      });
}
} // namespace hexmoor
