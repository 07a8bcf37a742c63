// SPDX-License-Identifier: MIT
// The sample data set converted to a GeoPackage: GDAL's validator accepts the file, GDAL reads
// the same records, fields and coordinates as from the MIF/MID conversion of the same run
// settings, the table "turns" holds the lines of "turns.txt" and "turn_records" leads from each to
// the layer's records, a relationship GDAL reads; GDAL reads the sample's length
// limit unrounded from every file format.
#include "app/conversion.h"
#include "giswriter/reopen_helpers.h"
#include "test_support/ogr_layer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace hexmoor
{
namespace
{
using namespace hexmoor::testing;
using test_support::TTempFolder;
using ::testing::HasSubstr;

const std::string SampleFolder = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";
const std::string Validator = "/usr/lib/python3/dist-packages/osgeo_utils/samples/validate_gpkg.py";

class SilentLog : public LogSink
{
public:
    void AppendLogLine(std::string_view /*Text*/) override {}
};

// GDAL shows a MIF decimal rounded to its declared decimals, while the GeoPackage keeps every
// digit: Decimals of the MIF field bound the difference.
bool SameValue(const std::string& Expected, const std::string& Actual, int Decimals)
{
    const std::string expected = Meaning(Expected);
    const std::string actual = Meaning(Actual);
    if (expected == actual)
        return true;
    double x = 0, y = 0;
    const auto first = std::from_chars(expected.data(), expected.data() + expected.size(), x);
    const auto second = std::from_chars(actual.data(), actual.data() + actual.size(), y);
    return first.ec == std::errc() && second.ec == std::errc() &&
           std::abs(x - y) <= 0.5 * std::pow(10.0, -Decimals) + 1e-9;
}

// The coordinates of a WKT geometry in order; Stride 3 drops every third (the height).
std::vector<double> Coordinates(const std::string& Wkt, int Stride)
{
    std::vector<double> numbers;
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?)");
    int i = 0;
    for (auto it = std::sregex_iterator(Wkt.begin(), Wkt.end(), number);
         it != std::sregex_iterator(); ++it, ++i)
        if (i % Stride != 2)
            numbers.push_back(std::stod(it->str()));
    return numbers;
}

// "name: Type (width.precision)" lines of ogrinfo -so, by field name, with what differs by
// nature between the two formats made alike: GeoPackage integers are 64-bit (small integers
// 16-bit), a MIF decimal
// without decimals is a GeoPackage integer, the widths of numbers are MIF's alone, and GDAL
// reads a MIF logical as a text of one character.
std::map<std::string, std::string> FieldDefinitions(const std::string& Path)
{
    const bool mif = Path.ends_with(".mif");
    const CommandResult info = RunCommand("ogrinfo -ro -al -so " + Quoted(Path));
    std::map<std::string, std::string> fields;
    static const std::regex line(R"(^(\w+): (\w+(\(\w+\))?) \((\d+)\.(\d+)\)$)");
    std::istringstream lines(info.Output);
    std::string text;
    while (std::getline(lines, text))
    {
        std::smatch match;
        if (!std::regex_match(text, match, line))
            continue;
        std::string type = match[2].str();
        std::string width = match[4].str();
        if (type == "Integer64" || type == "Integer(Int16)" ||
            (mif && type == "Real" && match[5].str() == "0"))
            type = "Integer";
        if (type == "Integer(Boolean)")
        {
            type = "String";
            width = "1";
        }
        if (type == "Integer" || type == "Real")
            width = "";
        fields[match[1]] = type + " " + width + "." + (type == "Real" ? "" : match[5].str());
    }
    return fields;
}

std::string Convert(const ConversionSettings& Base, TLayerFormat Format, const TTempFolder& Out,
                    const std::string& Name)
{
    ConversionSettings settings = Base;
    settings.inputFolder = SampleFolder;
    settings.outputFolder = Out / Name + "/";
    settings.outputFormat = Format;
    std::filesystem::create_directories(settings.outputFolder);
    SilentLog log;
    RunConversion(settings, log);
    return settings.outputFolder;
}

struct OptionRow
{
    const char* Name;
    ConversionSettings Settings;
};

std::vector<OptionRow> OptionRows()
{
    ConversionSettings speeds;
    speeds.averageSpeeds = TAverageSpeeds::Both;
    speeds.speedLimits = true;
    speeds.cycleFacility = true;
    speeds.restrictionFormat = TRestrictionFormat::Metric;
    ConversionSettings itn;
    itn.itnStyle = true;
    ConversionSettings roadsOnly;
    roadsOnly.paths = false;
    roadsOnly.splitLoops = false;
    return {{"defaults", ConversionSettings{}},
            {"speeds and every option", speeds},
            {"ITN style", itn},
            {"roads only (decimal TOID)", roadsOnly}};
}

// The lines of "turns.txt" with runs of blanks made one, as the rows of "turns" say them.
std::vector<std::string> TurnLines(const std::string& Path)
{
    std::vector<std::string> lines;
    std::istringstream text(ReadBytes(Path));
    std::string line;
    while (std::getline(text, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = std::regex_replace(line, std::regex(" +"), " ");
        lines.push_back(line);
    }
    return lines;
}

TEST(GeoPackageConversion, ValidFileWithTheRecordsOfMIFAndTheTurnsOfTurnsTxt)
{
    for (const OptionRow& row : OptionRows())
    {
        SCOPED_TRACE(row.Name);
        TTempFolder work;
        const std::string mifFolder = Convert(row.Settings, TLayerFormat::MIF, work, "mif");
        const std::string folder = Convert(row.Settings, TLayerFormat::GPKG, work, "gpkg");
        const std::string gpkg = folder + "highways.gpkg";

        const CommandResult valid =
            RunCommand("python3 " + Validator + " --extra --warning-as-error " + Quoted(gpkg));
        EXPECT_EQ(valid.Status, 0) << valid.Output;
        EXPECT_EQ(valid.Output, "");

        // Fields: the same names in the same order, the same types and text widths.
        const auto expectedFields = FieldDefinitions(mifFolder + "highways.mif");
        const auto fields = FieldDefinitions(gpkg);
        EXPECT_EQ(fields, expectedFields);

        const TLayerTable reference = ReadLayer(mifFolder + "highways.mif", work);
        const TLayerTable layer = ReadLayer(gpkg, work, "highways");
        ASSERT_GT(reference.Rows.size(), 100u);
        ASSERT_EQ(layer.Rows.size(), reference.Rows.size());
        EXPECT_EQ(layer.Header, reference.Header);
        // Decimals of every MIF decimal field ("Real (5.1)" has 1).
        std::vector<int> decimals(reference.Header.size(), 0);
        const std::string mifInfo =
            RunCommand("ogrinfo -ro -al -so " + Quoted(mifFolder + "highways.mif")).Output;
        for (std::size_t f = 1; f < reference.Header.size(); ++f)
        {
            const std::regex real("\n" + reference.Header[f] + R"(: Real \(\d+\.(\d+)\))");
            std::smatch match;
            if (std::regex_search(mifInfo, match, real))
                decimals[f] = std::stoi(match[1]);
        }
        std::size_t withHeights = 0;
        for (std::size_t r = 0; r < layer.Rows.size(); ++r)
        {
            const auto& expected = reference.Rows[r];
            const auto& actual = layer.Rows[r];
            ASSERT_EQ(actual.size(), expected.size()) << "row " << r;
            const bool z = actual[0].rfind("LINESTRING Z", 0) == 0;
            withHeights += z ? 1 : 0;
            EXPECT_EQ(Coordinates(actual[0], z ? 3 : 1), Coordinates(expected[0], 1))
                << "row " << r;
            for (std::size_t f = 1; f < actual.size(); ++f)
                EXPECT_TRUE(SameValue(expected[f], actual[f], decimals[f]))
                    << "row " << r << " field " << reference.Header[f] << ": " << expected[f]
                    << " / " << actual[f];
        }
        // Every link of the sample has heights.
        EXPECT_EQ(withHeights, layer.Rows.size());
        EXPECT_THAT(RunCommand("ogrinfo -ro -so " + Quoted(gpkg) + " highways").Output,
                    HasSubstr("Geometry: 3D Line String"));

        // The turns: one row per line, in the order of the file.
        const TLayerTable turns = ReadLayer(gpkg, work, "turns");
        ASSERT_EQ(turns.Header, (std::vector<std::string>{"kind", "seq", "records"}));
        std::vector<std::string> rows;
        for (const auto& turn : turns.Rows)
            rows.push_back(turn[0] + " " + turn[2] + " -1");
        EXPECT_EQ(rows, TurnLines(folder + "turns.txt"));
        ASSERT_FALSE(rows.empty());
        for (std::size_t i = 0; i < turns.Rows.size(); ++i)
            EXPECT_EQ(turns.Rows[i][1], std::to_string(i + 1));
        EXPECT_EQ(ReadBytes(folder + "turns.txt"), ReadBytes(mifFolder + "turns.txt"));

        // Each turn's records, followed through turn_records to the layer's rows by sqlite3,
        // are the records the turn names, in the same order.
        const std::string column = row.Settings.itnStyle ? "TOIDsplit" : "TOID";
        const CommandResult joined = RunCommand(
            "sqlite3 -separator ' ' " + Quoted(gpkg) + " 'SELECT t.kind, h.\"" + column +
            "\" FROM turns t JOIN turn_records r ON r.base_id = t.fid JOIN highways h ON h.fid = "
            "r.related_id ORDER BY t.fid, r.position' 2>&1");
        ASSERT_EQ(joined.Status, 0) << joined.Output;
        const CommandResult counts = RunCommand(
            "sqlite3 " + Quoted(gpkg) +
            " 'SELECT count(*) FROM turn_records; SELECT t.fid, count(*) FROM turns t JOIN "
            "turn_records r ON r.base_id = t.fid GROUP BY t.fid ORDER BY t.fid' 2>&1");
        ASSERT_EQ(counts.Status, 0) << counts.Output;
        std::istringstream records(joined.Output), perTurn(counts.Output);
        std::string total;
        std::getline(perTurn, total);
        std::vector<std::string> followed;
        std::string line;
        while (std::getline(perTurn, line))
        {
            const int n = std::stoi(line.substr(line.find('|') + 1));
            std::string kind, record, text;
            for (int i = 0; i < n && records >> kind >> record; ++i)
                text += (i == 0 ? kind + " " : " ") + record;
            followed.push_back(text + " -1");
        }
        EXPECT_EQ(followed, rows);
        std::size_t named = 0;
        for (const auto& turn : turns.Rows)
            named += static_cast<std::size_t>(std::count(turn[2].begin(), turn[2].end(), ' ') + 1);
        EXPECT_EQ(total, std::to_string(named));
    }
}

// turn_records is declared in the related tables extension as the mapping table from "turns" to
// "highways": GDAL (through which QGIS finds relations) reads one many-to-many relationship.
TEST(GeoPackageConversion, TurnRecordsAreARelationshipForGdal)
{
    TTempFolder work;
    const std::string gpkg =
        Convert(ConversionSettings{}, TLayerFormat::GPKG, work, "gpkg") + "highways.gpkg";
    const CommandResult relation = RunCommand(
        "/usr/bin/python3 -c \"from osgeo import gdal; gdal.UseExceptions(); "
        "ds = gdal.OpenEx('" +
        gpkg +
        "'); names = ds.GetRelationshipNames(); print(len(names)); "
        "r = ds.GetRelationship(names[0]); "
        "print(r.GetLeftTableName(), r.GetRightTableName(), r.GetMappingTableName()); "
        "print(r.GetLeftTableFields(), r.GetRightTableFields()); "
        "print(r.GetLeftMappingTableFields(), r.GetRightMappingTableFields()); "
        "print(r.GetCardinality() == gdal.GRC_MANY_TO_MANY, r.GetRelatedTableType())\" 2>&1");
    ASSERT_EQ(relation.Status, 0) << relation.Output;
    EXPECT_EQ(relation.Output, "1\n"
                               "turns highways turn_records\n"
                               "['fid'] ['fid']\n"
                               "['base_id'] ['related_id']\n"
                               "True features\n");
}

// The sample's length limit of 16.5 m as GDAL reads it back from each file format, in metres
// (metric) and decimetres (the default): a field too narrow for it would round it to 16 or 17.
TEST(RestrictionFields, LengthLimitReadBackUnroundedInEveryFormat)
{
    struct Row
    {
        TLayerFormat Format;
        const char* File;
        TRestrictionFormat Restrictions;
        const char* Expected;
    };
    const Row rows[] = {
        {TLayerFormat::MIF, "highways.mif", TRestrictionFormat::Metric, "16.5"},
        {TLayerFormat::SHP, "highways.shp", TRestrictionFormat::Metric, "16.5"},
        {TLayerFormat::GPKG, "highways.gpkg", TRestrictionFormat::Metric, "16.5"},
        {TLayerFormat::MIF, "highways.mif", TRestrictionFormat::Byte, "165"},
        {TLayerFormat::SHP, "highways.shp", TRestrictionFormat::Byte, "165"},
        {TLayerFormat::GPKG, "highways.gpkg", TRestrictionFormat::Byte, "165"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.File + std::string(row.Restrictions == TRestrictionFormat::Metric
                                                ? " metric"
                                                : " decimetres"));
        TTempFolder work;
        ConversionSettings settings;
        settings.restrictionFormat = row.Restrictions;
        const std::string folder = Convert(settings, row.Format, work, "out");
        const TLayerTable layer = ReadLayer(folder + row.File, work, "highways");
        const auto column = std::find(layer.Header.begin(), layer.Header.end(), "vrLength");
        ASSERT_NE(column, layer.Header.end());
        std::vector<std::string> lengths;
        for (const auto& values : layer.Rows)
        {
            const std::string value =
                values[static_cast<std::size_t>(column - layer.Header.begin())];
            if (Meaning(value) != Meaning("0"))
                lengths.push_back(Meaning(value));
        }
        ASSERT_FALSE(lengths.empty());
        for (const std::string& length : lengths)
            EXPECT_EQ(length, Meaning(row.Expected));
    }
}

// A window query through the spatial index (ogrinfo -spat) finds every record whose bounds meet
// the window, as a filter on the geometries themselves counts them; the index keeps bounds in
// single precision rounded outwards, so it may add records within a few centimetres of it.
TEST(GeoPackageConversion, SpatialIndexAnswersWindowQueries)
{
    TTempFolder work;
    const std::string gpkg =
        Convert(ConversionSettings{}, TLayerFormat::GPKG, work, "gpkg") + "highways.gpkg";
    const std::regex number(R"((Feature Count: |n \(Integer\) = )(\d+))");
    const auto count = [&](const std::string& Command)
    {
        const CommandResult result = RunCommand(Command);
        std::smatch match;
        EXPECT_TRUE(std::regex_search(result.Output, match, number)) << result.Output;
        return match.empty() ? -1 : std::stoi(match[2]);
    };
    // Bounds of the geometries, by GDAL's own functions on the table.
    const auto exact = [&](double MinX, double MinY, double MaxX, double MaxY)
    {
        return count("ogrinfo -ro -q " + Quoted(gpkg) +
                     " -sql \"SELECT count(*) AS n FROM highways WHERE ST_MaxX(geom) >= " +
                     std::to_string(MinX) + " AND ST_MinX(geom) <= " + std::to_string(MaxX) +
                     " AND ST_MaxY(geom) >= " + std::to_string(MinY) +
                     " AND ST_MinY(geom) <= " + std::to_string(MaxY) + "\"");
    };
    struct TWindow
    {
        double MinX, MinY, MaxX, MaxY;
    };
    for (const TWindow& w :
         {TWindow{291000, 91000, 291600, 91600}, TWindow{290500, 90800, 291200, 91900},
          TWindow{292000, 92000, 292900, 92600}, TWindow{0, 0, 10, 10}})
    {
        SCOPED_TRACE(w.MinX);
        const int indexed = count("ogrinfo -ro -so " + Quoted(gpkg) + " highways -spat " +
                                  std::to_string(w.MinX) + " " + std::to_string(w.MinY) + " " +
                                  std::to_string(w.MaxX) + " " + std::to_string(w.MaxY));
        EXPECT_GE(indexed, exact(w.MinX, w.MinY, w.MaxX, w.MaxY));
        EXPECT_LE(indexed, exact(w.MinX - 0.1, w.MinY - 0.1, w.MaxX + 0.1, w.MaxY + 0.1));
    }
    EXPECT_EQ(count("ogrinfo -ro -so " + Quoted(gpkg) + " highways -spat 0 0 10 10"), 0);
    EXPECT_GT(
        count("ogrinfo -ro -so " + Quoted(gpkg) + " highways -spat 291000 91000 291600 91600"), 10);
}

// The command line: --format gpkg publishes highways.gpkg and turns.txt; without turns the file
// has neither turns table and no turns.txt is written; a database that cannot grow (a file size
// limit) ends the run with status 1, a message naming the file, and nothing published.
TEST(GeoPackageConversion, CommandLine)
{
    TTempFolder work;
    const std::string cli = std::string(HEXMOOR_CLI) + " convert " + Quoted(SampleFolder) + " ";
    struct Row
    {
        const char* Limit;
        const char* Options;
        int Status;
        std::vector<std::string> Files;
        const char* Tables;
    };
    const std::vector<Row> rows = {
        {"", "--format gpkg", 0, {"highways.gpkg", "turns.txt"}, "highways\nturn_records\nturns\n"},
        {"", "--format GPKG --no-turns", 0, {"highways.gpkg"}, "highways\n"},
        {"ulimit -f 60; ", "--format gpkg", 1, {}, ""},
    };
    int n = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.Limit) + row.Options);
        const std::string out = work / ("out" + std::to_string(n++));
        std::filesystem::create_directories(out);
        const CommandResult result = RunCommand("{ " + std::string(row.Limit) + cli + Quoted(out) +
                                                " " + row.Options + " --quiet 2>&1 >/dev/null; }");
        const std::string& errors = result.Output; // standard error only
        EXPECT_EQ(result.Status, row.Status) << errors;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, row.Files);
        if (row.Status != 0)
        {
            EXPECT_THAT(errors, HasSubstr("Cannot write the GeoPackage \""));
            EXPECT_THAT(errors, HasSubstr("/highways.gpkg\""));
            continue;
        }
        const CommandResult tables = RunCommand("ogrinfo -ro -q " + Quoted(out + "/highways.gpkg") +
                                                " -sql \"SELECT table_name FROM gpkg_contents "
                                                "ORDER BY table_name\" | sed -n "
                                                "'s/^  table_name (String) = //p'");
        EXPECT_EQ(tables.Output, row.Tables);
    }
}
} // namespace
} // namespace hexmoor
