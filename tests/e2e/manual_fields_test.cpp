// SPDX-License-Identifier: MIT
// The user manual's field tables (docs/hexmoor.html, tables of class "layer-fields") against the
// fields a real conversion of the sample data set declares, in every format: the MIF header, the
// TAB header, the dBase table of the shapefile (read with shapelib) and the GML2 schema. A field
// added, renamed, retyped or moved in the code, or in the manual alone, fails here by name.
#include "giswriter/reopen_helpers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <shapefil.h>
#include <sstream>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
using namespace hexmoor::testing;
using test_support::TTempFolder;

// One row of a field table of the manual.
struct ManualField
{
    std::string Name;      // in MIF, TAB and GML2
    std::string ShortName; // in the shapefile's dBase table
    std::string Type;      // "Integer", "Smallint", "Char(19)", "Decimal(4,1)", "Logical"
    std::string Group;     // the row's data-group: when the field is present
};

std::string ReadText(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

// The value of attribute Name in the start tag Tag ("" when it has none).
std::string Attribute(const std::string& Tag, const std::string& Name)
{
    const std::regex Pattern("\\s" + Name + "\\s*=\\s*\"([^\"]*)\"");
    std::smatch Match;
    return std::regex_search(Tag, Match, Pattern) ? Match[1].str() : std::string();
}

// A cell's text: tags dropped, the few entities the manual uses decoded, blanks collapsed.
std::string CellText(const std::string& Html)
{
    std::string Text = std::regex_replace(Html, std::regex("<[^>]*>"), "");
    for (const auto& [Entity, Character] : std::map<std::string, std::string>{
             {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
        for (std::size_t At; (At = Text.find(Entity)) != std::string::npos;)
            Text.replace(At, Entity.size(), Character);
    Text = std::regex_replace(Text, std::regex("\\s+"), " ");
    const std::size_t First = Text.find_first_not_of(' ');
    const std::size_t Last = Text.find_last_not_of(' ');
    return First == std::string::npos ? std::string() : Text.substr(First, Last - First + 1);
}

// The rows of every table of class "layer-fields" whose data-layout is Layout, in document order.
// A row of cells without a data-group, or with fewer than three cells, fails the test.
std::vector<ManualField> ManualFields(const std::string& Html, const std::string& Layout)
{
    std::vector<ManualField> Fields;
    const std::regex TableTag("<table\\b[^>]*>");
    const std::regex RowTag("<tr\\b[^>]*>");
    const std::regex Cell("<td\\b[^>]*>([\\s\\S]*?)</td>");
    for (std::sregex_iterator Table(Html.begin(), Html.end(), TableTag), End; Table != End; ++Table)
    {
        const std::string Tag = Table->str();
        if (Attribute(Tag, "class") != "layer-fields" || Attribute(Tag, "data-layout") != Layout)
            continue;
        const std::size_t From = static_cast<std::size_t>(Table->position() + Table->length());
        const std::string Body = Html.substr(From, Html.find("</table>", From) - From);
        for (std::sregex_iterator Row(Body.begin(), Body.end(), RowTag); Row != End; ++Row)
        {
            const std::size_t RowFrom = static_cast<std::size_t>(Row->position() + Row->length());
            const std::string RowBody = Body.substr(RowFrom, Body.find("</tr>", RowFrom) - RowFrom);
            std::vector<std::string> Cells;
            for (std::sregex_iterator C(RowBody.begin(), RowBody.end(), Cell); C != End; ++C)
                Cells.push_back(CellText((*C)[1].str()));
            if (Cells.empty())
                continue; // the heading row
            const std::string Group = Attribute(Row->str(), "data-group");
            EXPECT_FALSE(Group.empty()) << "manual, " << Layout << " layout: the row of \""
                                        << Cells[0] << "\" has no data-group";
            EXPECT_GE(Cells.size(), 3u) << "manual, " << Layout << " layout: the row of \""
                                        << Cells[0] << "\" lacks its name, short name or type";
            if (Cells.size() >= 3)
                Fields.push_back({Cells[0], Cells[1], Cells[2], Group});
        }
    }
    return Fields;
}

// "Decimal(4,1)" gives {"Decimal", 4, 1}; "Char(19)" {"Char", 19, 0}; "Logical" {"Logical", 0, 0}.
struct TypeParts
{
    std::string Kind;
    int Width = 0;
    int Decimals = 0;
};

TypeParts Parse(const std::string& Type)
{
    static const std::regex Pattern(R"(^(\w+)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?$)");
    std::smatch Match;
    if (!std::regex_match(Type, Match, Pattern))
        return {Type};
    return {Match[1].str(), Match[2].matched ? std::stoi(Match[2].str()) : 0,
            Match[3].matched ? std::stoi(Match[3].str()) : 0};
}

// How each format declares a type of the manual, as the manual's table "field-types" says.
std::string MifType(const std::string& Type)
{
    return Type;
}

std::string TabType(const std::string& Type)
{
    const TypeParts P = Parse(Type);
    if (P.Kind == "Smallint")
        return "Integer";
    if (P.Kind == "Logical")
        return "Char(1)";
    if (P.Kind == "Decimal")
        return "Decimal(" + std::to_string(std::max(P.Width, P.Decimals + 2)) + "," +
               std::to_string(P.Decimals) + ")";
    return Type;
}

std::string DbfType(const std::string& Type)
{
    const TypeParts P = Parse(Type);
    const auto Native = [](char Letter, int Width, int Decimals)
    {
        return std::string(1, Letter) + "(" + std::to_string(Width) + "," +
               std::to_string(Decimals) + ")";
    };
    if (P.Kind == "Integer")
        return Native('N', 11, 0);
    if (P.Kind == "Smallint")
        return Native('N', 6, 0);
    if (P.Kind == "Char")
        return Native('C', P.Width, 0);
    if (P.Kind == "Decimal")
        return Native('N', P.Width, P.Decimals);
    if (P.Kind == "Logical")
        return Native('L', 1, 0);
    return Type;
}

std::string SchemaType(const std::string& Type)
{
    const std::string Kind = Parse(Type).Kind;
    if (Kind == "Integer" || Kind == "Smallint")
        return "integer";
    if (Kind == "Char")
        return "string";
    if (Kind == "Decimal")
        return "double";
    if (Kind == "Logical")
        return "boolean";
    return Type;
}

// A declared field: its name and its type in the format's own spelling.
struct Declared
{
    std::string Name;
    std::string Type;
};

// The lines between "Columns N" and "Data" of a MIF header.
std::vector<Declared> MifFields(const std::string& Path)
{
    std::vector<Declared> Fields;
    std::istringstream In(ReadText(Path));
    bool InColumns = false;
    for (std::string Line; std::getline(In, Line);)
    {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.rfind("Columns ", 0) == 0)
            InColumns = true;
        else if (Line == "Data")
            break;
        else if (InColumns)
        {
            std::istringstream Words(Line);
            Declared Field;
            Words >> Field.Name >> Field.Type;
            Fields.push_back(Field);
        }
    }
    return Fields;
}

// The field lines of a TAB header ("    TOID Char (19) ;").
std::vector<Declared> TabFields(const std::string& Path)
{
    std::vector<Declared> Fields;
    std::istringstream In(ReadText(Path));
    static const std::regex FieldLine(R"(^\s+(\S+)\s+(\w+(?:\s*\([\d,\s]+\))?)\s*;\s*$)");
    bool InFields = false;
    for (std::string Line; std::getline(In, Line);)
    {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        std::smatch Match;
        if (std::regex_search(Line, std::regex(R"(^\s*Fields\s+\d+)")))
            InFields = true;
        else if (InFields && std::regex_match(Line, Match, FieldLine))
            Fields.push_back(
                {Match[1].str(), std::regex_replace(Match[2].str(), std::regex("\\s+"), "")});
        else if (InFields)
            break;
    }
    return Fields;
}

// The fields of a dBase table as shapelib reads them: "C(19,0)", "N(4,1)", "L(1,0)".
std::vector<Declared> DbfFields(const std::string& Path)
{
    std::vector<Declared> Fields;
    DBFHandle Table = DBFOpen(Path.c_str(), "rb");
    EXPECT_NE(Table, nullptr) << Path;
    if (Table == nullptr)
        return Fields;
    for (int i = 0; i < DBFGetFieldCount(Table); ++i)
    {
        char Name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int Width = 0;
        int Decimals = 0;
        DBFGetFieldInfo(Table, i, Name, &Width, &Decimals);
        Fields.push_back({Name, std::string(1, DBFGetNativeFieldType(Table, i)) + "(" +
                                    std::to_string(Width) + "," + std::to_string(Decimals) + ")"});
    }
    DBFClose(Table);
    return Fields;
}

// The elements of the feature type in a GML2 schema, without the geometry.
std::vector<Declared> SchemaFields(const std::string& Path)
{
    std::vector<Declared> Fields;
    const std::string Text = ReadText(Path);
    const std::size_t From = Text.find("<sequence>");
    const std::string Sequence = Text.substr(From, Text.find("</sequence>", From) - From);
    const std::regex Element(R"re(<element name="([^"]*)" type="([^"]*)")re");
    for (std::sregex_iterator E(Sequence.begin(), Sequence.end(), Element), End; E != End; ++E)
        if ((*E)[1].str() != "_SHAPE_")
            Fields.push_back({(*E)[1].str(), (*E)[2].str()});
    return Fields;
}

struct FormatRow
{
    const char* Format; // --format
    const char* Header; // the file that declares the fields
    std::vector<Declared> (*Read)(const std::string& Path);
    std::string (*TypeOf)(const std::string& ManualType);
    bool ShortNames;
};

const FormatRow Formats[] = {
    {"mif", "highways.mif", MifFields, MifType, false},
    {"tab", "highways.tab", TabFields, TabType, false},
    {"shp", "highways.dbf", DbfFields, DbfType, true},
    {"gml2", "highways.xsd", SchemaFields, SchemaType, false},
};

struct RunRow
{
    const char* Name;
    const char* Layout;
    const char* Arguments;
    std::set<std::string> Groups; // the groups of the manual's rows this run writes
};

// Between them the runs write every group of rows of the manual at least once.
const RunRow Runs[] = {
    {"every option",
     "normal",
     "--cycle-facility --speed-limits --average-speeds average --state \"Temporarily Closed\"",
     {"always", "text-toid", "hierarchy", "cycle-facility", "slope", "restrictions-byte",
      "operational-state", "speed-limit", "average-speeds-average"}},
    {"fewest options",
     "normal",
     "--no-paths --no-split-loops --no-hierarchy --no-slope --restriction-format metric "
     "--average-speeds both",
     {"always", "decimal-toid", "restrictions-metric", "average-speeds-both"}},
    {"ITN style", "itn", "--itn", {"itn"}},
};

// Compares the declarations field by field; every difference names the field, the layout, the
// run and the format.
void ExpectSameFields(const std::vector<Declared>& Expected, const std::vector<Declared>& Actual,
                      const std::string& Where)
{
    const std::size_t Count = std::max(Expected.size(), Actual.size());
    for (std::size_t i = 0; i < Count; ++i)
    {
        const std::string Manual =
            i < Expected.size() ? "\"" + Expected[i].Name + "\" " + Expected[i].Type : "no field";
        const std::string Written =
            i < Actual.size() ? "\"" + Actual[i].Name + "\" " + Actual[i].Type : "no field";
        EXPECT_EQ(Manual, Written) << Where << ", field " << i + 1 << ": the manual says " << Manual
                                   << ", the conversion declares " << Written;
    }
}

TEST(ManualFieldTables, MatchTheFieldsAConversionDeclares)
{
    const std::string Html = ReadText(std::string(HEXMOOR_SOURCE_DIR) + "/docs/hexmoor.html");
    ASSERT_FALSE(Html.empty());

    std::set<std::string> ManualGroups;
    std::set<std::string> RunGroups;
    for (const RunRow& Run : Runs)
    {
        const std::vector<ManualField> Rows = ManualFields(Html, Run.Layout);
        ASSERT_FALSE(Rows.empty())
            << "the manual has no field table for the " << Run.Layout << " layout";
        std::vector<const ManualField*> InForce;
        for (const ManualField& Row : Rows)
        {
            ManualGroups.insert(Row.Group);
            if (Run.Groups.count(Row.Group) != 0)
                InForce.push_back(&Row);
        }
        RunGroups.insert(Run.Groups.begin(), Run.Groups.end());

        for (const FormatRow& Format : Formats)
        {
            const std::string Where = std::string(Run.Layout) + " layout (" + Run.Name + "), " +
                                      Format.Format + " format";
            TTempFolder Output;
            const CommandResult Result = RunCommand(
                Quoted(HEXMOOR_CLI) + " convert " + Quoted(HEXMOOR_SOURCE_DIR "/samples") + " " +
                Quoted(Output.Path()) + " --quiet --format " + Format.Format + " " + Run.Arguments +
                " 2>&1 >/dev/null");
            ASSERT_EQ(Result.Status, 0) << Where << ": " << Result.Output;
            const std::string Header = Output / Format.Header;
            ASSERT_TRUE(std::filesystem::is_regular_file(Header))
                << Where << ": no " << Format.Header << "; " << Result.Output;

            std::vector<Declared> Expected;
            for (const ManualField* Row : InForce)
                Expected.push_back(
                    {Format.ShortNames ? Row->ShortName : Row->Name, Format.TypeOf(Row->Type)});
            ExpectSameFields(Expected, Format.Read(Header), Where);
        }
    }
    // A group of rows no run writes would go unchecked; a group no row has is a typo here.
    for (const std::string& Group : ManualGroups)
        EXPECT_EQ(RunGroups.count(Group), 1u)
            << "the manual's rows of group \"" << Group << "\" are written by no run of this test";
    for (const std::string& Group : RunGroups)
        EXPECT_EQ(ManualGroups.count(Group), 1u)
            << "the manual has no rows of group \"" << Group << "\"";
}

// The parser itself, on a table shaped like the manual's: entities, tags inside cells, rowspans,
// a heading row, a row without a group, tables of another class or layout.
TEST(ManualFieldTables, ParserReadsNameShortNameTypeAndGroup)
{
    const std::string Html =
        "<table class=\"layer-fields\" data-layout=\"normal\">\n"
        "<tr><th>Field</th><th>In shapefiles</th><th>Type</th></tr>\n"
        "<tr data-group=\"always\"><td>ID</td><td>ID</td><td>Integer</td><td rowspan=\"2\">x"
        "</td></tr>\n"
        "<tr data-group=\"slope\"><td><code>Elevation</code\n></td><td>ElevationO</td>\n"
        "<td>Decimal(5,1)</td></tr>\n"
        "</table><table class=\"other\" data-layout=\"normal\"><tr data-group=\"always\">"
        "<td>A</td><td>A</td><td>Integer</td></tr></table>"
        "<table class=\"layer-fields\" data-layout=\"itn\"><tr data-group=\"itn\"><td>B</td>"
        "<td>B</td><td>Logical</td></tr></table>"
        "<table class=\"layer-fields\" data-layout=\"normal\"><tr data-group=\"x\">"
        "<td>R&amp;D</td><td>R&amp;D</td><td>Char(5)</td></tr></table>";
    const std::vector<ManualField> Fields = ManualFields(Html, "normal");
    ASSERT_EQ(Fields.size(), 3u);
    EXPECT_EQ(Fields[1].Name, "Elevation");
    EXPECT_EQ(Fields[1].ShortName, "ElevationO");
    EXPECT_EQ(Fields[1].Type, "Decimal(5,1)");
    EXPECT_EQ(Fields[1].Group, "slope");
    EXPECT_EQ(Fields[2].Name, "R&D");
    EXPECT_EQ(ManualFields(Html, "itn").size(), 1u);
}
} // namespace
} // namespace hexmoor
