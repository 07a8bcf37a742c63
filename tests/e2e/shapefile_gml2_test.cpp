// SPDX-License-Identifier: MIT
// The sample data set converted to a shapefile and to GML 2 holds, as GDAL and shapelib read it,
// the same records as its MIF/MID conversion; a layer too big for the shapefile stops cleanly.
#include "app/conversion.h"
#include "giswriter/kelvo_giswriter_dbf.h"
#include "giswriter/reopen_helpers.h"
#include "test_support/ogr_layer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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
using ::testing::Not;

const std::string SampleFolder = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";

class SilentLog : public LogSink
{
public:
    void AppendLogLine(std::string_view /*Text*/) override {}
};

// Whether a value read from the shapefile or GML layer says what the MIF/MID value says. A
// logical left empty reads as false in both formats. GDAL shows a MIF number rounded to its
// declared decimals, while GML keeps every digit: Decimals of the MIF field bound the difference.
// GDAL writes doubles with 15 significant digits, which bounds it for 16-digit TOIDs. Decimals
// -1 asks for the same text (the shapefile holds numbers as the MIF reader shows them).
bool SameValue(const std::string& Expected, const std::string& Actual, int Decimals)
{
    const std::string expected = Meaning(Expected);
    const std::string actual = Meaning(Actual);
    if (expected == actual || (Expected.empty() && actual == Meaning("0")))
        return true;
    if (Decimals < 0)
        return false;
    double x = 0, y = 0;
    const auto first = std::from_chars(expected.data(), expected.data() + expected.size(), x);
    const auto second = std::from_chars(actual.data(), actual.data() + actual.size(), y);
    return first.ec == std::errc() && second.ec == std::errc() &&
           std::abs(x - y) <= std::max(0.5 * std::pow(10.0, -Decimals), 1e-14 * std::abs(x)) + 1e-9;
}

// The coordinates of a WKT geometry in order, whatever the geometry type.
std::vector<double> Coordinates(const std::string& Wkt)
{
    std::vector<double> numbers;
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?)");
    for (auto it = std::sregex_iterator(Wkt.begin(), Wkt.end(), number);
         it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stod(it->str()));
    return numbers;
}

// "name: Type (width.precision)" lines of ogrinfo -so, by field name.
std::map<std::string, std::string> FieldDefinitions(const std::string& Path)
{
    const CommandResult info = RunCommand("ogrinfo -ro -al -so " + Quoted(Path));
    std::map<std::string, std::string> fields;
    static const std::regex line(R"(^(\w+): (\w+(\(\w+\))?) \((\d+\.\d+)\)$)");
    std::istringstream lines(info.Output);
    std::string text;
    while (std::getline(lines, text))
    {
        std::smatch match;
        if (std::regex_match(text, match, line))
            fields[match[1]] = match[2].str() + " " + match[4].str();
    }
    return fields;
}

std::string Convert(const ConversionSettings& Base, std::int32_t Format, const TTempFolder& Out,
                    const std::string& Name, TConversionSummary* Summary = nullptr)
{
    ConversionSettings settings = Base;
    settings.inputFolder = SampleFolder;
    settings.outputFolder = Out / Name + "/";
    settings.outputFormat = static_cast<TLayerFormat>(Format);
    std::filesystem::create_directories(settings.outputFolder);
    SilentLog log;
    const TConversionSummary summary = RunConversion(settings, log);
    if (Summary != nullptr)
        *Summary = summary;
    return settings.outputFolder;
}

struct OptionRow
{
    const char* Name;
    ConversionSettings Settings;
};

std::vector<OptionRow> OptionRows()
{
    ConversionSettings all;
    all.averageSpeeds = TAverageSpeeds::Both;
    all.speedLimits = true;
    all.cycleFacility = true;
    all.restrictionFormat = TRestrictionFormat::Metric;
    ConversionSettings itn;
    itn.itnStyle = true;
    return {{"defaults", ConversionSettings{}}, {"every option", all}, {"ITN style", itn}};
}

TEST(ShapefileAndGML2Conversion, SameRecordsAsMIF)
{
    for (const OptionRow& row : OptionRows())
    {
        SCOPED_TRACE(row.Name);
        TTempFolder work;
        const std::string mif = Convert(row.Settings, 0, work, "mif") + "highways.mif";
        const std::string shp = Convert(row.Settings, 1, work, "shp") + "highways.shp";
        const std::string gml = Convert(row.Settings, 3, work, "gml") + "highways.xml";
        const TLayerTable reference = ReadLayer(mif, work);
        ASSERT_GT(reference.Rows.size(), 100u);
        const auto referenceFields = FieldDefinitions(mif);
        const auto shapeFields = FieldDefinitions(shp);
        const std::vector<std::string> shapeNames = ReadLayer(shp, work).Header;
        // Decimals of every MIF field ("Real 5.1" has 1); 0 for the geometry column.
        std::vector<int> decimals(reference.Header.size(), 0);
        for (std::size_t f = 1; f < reference.Header.size(); ++f)
        {
            const std::string& definition = referenceFields.at(reference.Header[f]);
            decimals[f] = std::stoi(definition.substr(definition.find('.') + 1));
        }

        for (const auto& [path, isShapefile] : {std::pair{shp, true}, std::pair{gml, false}})
        {
            SCOPED_TRACE(path);
            const TLayerTable layer = ReadLayer(path, work);
            ASSERT_EQ(layer.Rows.size(), reference.Rows.size());
            ASSERT_EQ(layer.Header.size(), reference.Header.size());
            for (std::size_t f = 1; f < layer.Header.size(); ++f)
            {
                const std::string& name = reference.Header[f];
                if (!isShapefile)
                    EXPECT_EQ(layer.Header[f], name);
                else if (name.size() <= 10)
                    EXPECT_EQ(layer.Header[f], name);
                else
                    EXPECT_LE(layer.Header[f].size(), 10u) << name;
            }
            for (std::size_t r = 0; r < layer.Rows.size(); ++r)
            {
                const auto& expected = reference.Rows[r];
                const auto& actual = layer.Rows[r];
                ASSERT_EQ(actual.size(), expected.size()) << "row " << r;
                EXPECT_EQ(Coordinates(actual[0]), Coordinates(expected[0])) << "row " << r;
                for (std::size_t f = 1; f < actual.size(); ++f)
                    EXPECT_TRUE(SameValue(expected[f], actual[f], isShapefile ? -1 : decimals[f]))
                        << "row " << r << " field " << reference.Header[f] << ": " << expected[f]
                        << " / " << actual[f];
            }
        }

        // Declared widths and decimals carry over to the table; MIF integers have no width.
        for (std::size_t f = 1; f < reference.Header.size(); ++f)
        {
            const std::string& mifDefinition = referenceFields.at(reference.Header[f]);
            const std::string& shapeDefinition = shapeFields.at(shapeNames.at(f));
            const std::string width = mifDefinition.substr(mifDefinition.find(' ') + 1);
            SCOPED_TRACE(reference.Header[f] + ": " + mifDefinition + " / " + shapeDefinition);
            if (mifDefinition.rfind("String", 0) == 0)
            {
                EXPECT_EQ(shapeDefinition, mifDefinition);
            }
            else if (mifDefinition.rfind("Real", 0) == 0)
            {
                EXPECT_THAT(shapeDefinition, ::testing::EndsWith(" " + width));
            }
            else if (mifDefinition.rfind("Integer", 0) == 0)
            {
                EXPECT_THAT(shapeDefinition, ::testing::StartsWith("Integer"));
            }
        }

        // GML: the .gfs gives GDAL British National Grid, the feature count and the fields as
        // declared, which MIF shows in its own types: a decimal without decimals is a MIF Real
        // of that width, a logical a MIF text of one character, a small integer a MIF Integer.
        const CommandResult gmlInfo = RunCommand("ogrinfo -ro -so " + Quoted(gml) + " highways");
        EXPECT_THAT(gmlInfo.Output, HasSubstr("ID[\"EPSG\",27700]]"));
        EXPECT_THAT(gmlInfo.Output,
                    HasSubstr("\nFeature Count: " + std::to_string(reference.Rows.size()) + "\n"));
        std::map<std::string, std::string> gmlFields = FieldDefinitions(gml);
        for (auto& [name, definition] : gmlFields)
        {
            static const std::regex whole(R"(^Integer(64)? ([1-9]\d*\.0)$)");
            definition = std::regex_replace(definition, whole, "Real $2");
            if (definition == "Integer(Boolean) 1.0")
                definition = "String 1.0";
            if (definition.rfind("Integer(Int16) ", 0) == 0)
                definition = "Integer" + definition.substr(14);
        }
        EXPECT_EQ(gmlFields, referenceFields);
    }
}

TEST(ShapefileAndGML2Conversion, ShapefileNamesCoordinateSystemAndCodePage)
{
    TTempFolder work;
    ConversionSettings settings;
    settings.averageSpeeds = TAverageSpeeds::Average;
    const std::string folder = Convert(settings, 1, work, "shp");
    const TLayerTable layer = ReadLayer(folder + "highways.shp", work);
    for (const char* name : {"roadClaNum", "ID", "TOID", "MoFr0709", "SaSu0719"})
        EXPECT_THAT(layer.Header, ::testing::Contains(name));
    ConversionSettings itn;
    itn.itnStyle = true;
    const TLayerTable itnLayer = ReadLayer(Convert(itn, 1, work, "itn") + "highways.shp", work);
    for (const char* name : {"descriTerm", "natureRoad"})
        EXPECT_THAT(itnLayer.Header, ::testing::Contains(name));

    EXPECT_THAT(RunCommand("gdalsrsinfo -e " + Quoted(folder + "highways.prj")).Output,
                HasSubstr("EPSG:27700"));
    EXPECT_EQ(ReadBytes(folder + "highways.cpg"), "1252");
    // A Welsh road name: code page 1252 bytes in the table, the same text through the .cpg.
    EXPECT_THAT(ReadBytes(folder + "highways.dbf"), HasSubstr("L\xF4n Goch"));
    const CommandResult info = RunCommand("ogrinfo -ro -al -q " + Quoted(folder + "highways.shp"));
    EXPECT_THAT(info.Output, HasSubstr("L\xC3\xB4n Goch"));

    const CommandResult shapes = RunCommand("shpdump " + Quoted(folder + "highways.shp"));
    EXPECT_EQ(shapes.Status, 0);
    EXPECT_THAT(shapes.Output, HasSubstr("Shapefile Type: Arc"));
    EXPECT_THAT(shapes.Output, Not(HasSubstr("rror")));
    const CommandResult table = RunCommand("dbfdump " + Quoted(folder + "highways.dbf"));
    EXPECT_EQ(table.Status, 0);
    EXPECT_THAT(table.Output, Not(HasSubstr("rror")));
}

TEST(ShapefileAndGML2Conversion, GML2DocumentAndSchemaAreWellFormed)
{
    TTempFolder work;
    const std::string folder = Convert(ConversionSettings{}, 3, work, "gml");
    for (const char* file : {"highways.xml", "highways.xsd"})
    {
        const CommandResult lint = RunCommand("xmllint --noout " + Quoted(folder + file));
        EXPECT_EQ(lint.Status, 0) << file << lint.Output;
    }
    // The box was patched: no placeholder is left.
    EXPECT_THAT(ReadBytes(folder + "highways.xml"), Not(HasSubstr("0.00000000000000")));
}

// A layer that outgrows the shapefile limit: the road links stop, ferries are skipped, the
// written part is a valid layer and "turns.txt" is still written.
TEST(ShapefileAndGML2Conversion, FullShapefileStopsCleanly)
{
    TTempFolder work;
    TConversionSummary complete;
    Convert(ConversionSettings{}, 1, work, "complete", &complete);
    ASSERT_FALSE(complete.LayerFull);
    ASSERT_GT(complete.Records.Ferry, 0);

    SetDBFMaxFileSizeForTesting(20000);
    TConversionSummary partial;
    const std::string folder = Convert(ConversionSettings{}, 1, work, "full", &partial);
    SetDBFMaxFileSizeForTesting(0);
    EXPECT_TRUE(partial.LayerFull);
    EXPECT_EQ(partial.Records.Ferry, 0);
    EXPECT_LT(partial.Records.Road, complete.Records.Road);
    const std::int32_t written =
        partial.Records.Path + partial.Records.Connecting + partial.Records.Road;
    const CommandResult info = RunCommand("ogrinfo -ro -al -so " + Quoted(folder + "highways.shp"));
    EXPECT_THAT(info.Output, HasSubstr("Feature Count: " + std::to_string(written)));
    EXPECT_TRUE(std::filesystem::exists(folder + "turns.txt"));
}
// The command line: --format shp and --format gml2 write their files; a shapefile that outgrows
// its limit ends with the two lines on standard error and exit status 3, after "turns.txt" was
// written. The limit is lowered through the writers' test variable of the environment.
TEST(ShapefileAndGML2Conversion, CommandLineFormatsAndFullLayer)
{
    TTempFolder work;
    const std::string cli = std::string(HEXMOOR_CLI) + " convert " + Quoted(SampleFolder) + " ";
    struct Row
    {
        const char* Format;
        const char* Environment;
        int Status;
        std::vector<std::string> Files;
    };
    const std::vector<Row> rows = {
        {"shp",
         "",
         0,
         {"highways.cpg", "highways.dbf", "highways.prj", "highways.shp", "highways.shx",
          "turns.txt"}},
        {"gml2",
         "HEXMOOR_TEST_MAX_FILE_SIZE=20000 ",
         0,
         {"highways.gfs", "highways.xml", "highways.xsd", "turns.txt"}},
        {"shp",
         "HEXMOOR_TEST_MAX_FILE_SIZE=20000 ",
         3,
         {"highways.cpg", "highways.dbf", "highways.prj", "highways.shp", "highways.shx",
          "turns.txt"}},
    };
    int n = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.Environment) + row.Format);
        const std::string out = work / ("out" + std::to_string(n++));
        std::filesystem::create_directories(out);
        const CommandResult result =
            RunCommand("{ " + std::string(row.Environment) + cli + Quoted(out) + " --format " +
                       row.Format + " --quiet 2>&1 >/dev/null; }");
        const std::string& errors = result.Output; // standard error only
        EXPECT_EQ(result.Status, row.Status) << errors;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, row.Files);
        EXPECT_TRUE(std::filesystem::exists(out + "/turns.txt"));
        const bool full = row.Status == 3;
        EXPECT_EQ(errors.find("The dataset is too big for the chosen fileformat.\n") !=
                      std::string::npos,
                  full)
            << errors;
        EXPECT_EQ(errors.find("Only partial data has been written to disk. Please use MIF or "
                              "GML2 instead.\n") != std::string::npos,
                  full)
            << errors;
        const std::string layer =
            out + (row.Format == std::string("shp") ? "/highways.shp" : "/highways.xml");
        const CommandResult info = RunCommand("ogrinfo -ro -al -so " + Quoted(layer));
        EXPECT_EQ(info.Status, 0) << info.Output;
        EXPECT_THAT(info.Output, HasSubstr("Feature Count: "));
    }
}

} // namespace
} // namespace hexmoor
