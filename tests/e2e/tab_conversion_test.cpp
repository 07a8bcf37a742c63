// SPDX-License-Identifier: MIT
// The sample data set converted by the command line to a MapInfo TAB table holds, as GDAL reads
// it, the same records, fields, values, coordinates, coordinate system and pens as its MIF/MID
// conversion; without the mitab module the same command writes MIF/MID and says so.
#include "giswriter/reopen_helpers.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace hexmoor
{
namespace
{
using namespace hexmoor::testing;
using test_support::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string SampleFolder = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";

// Runs "hexmoor convert" on the sample data set into a fresh sub-folder of Work.
CommandResult Convert(const TTempFolder& Work, const std::string& Name,
                      const std::string& Arguments, const std::string& Environment = "")
{
    const std::string Output = Work / Name;
    std::filesystem::create_directories(Output);
    // Standard error only: the log lines on standard output are of no interest here.
    return RunCommand("(" + Environment + " " + Quoted(HEXMOOR_CLI) + " convert " +
                      Quoted(SampleFolder) + " " + Quoted(Output) + " --quiet " + Arguments +
                      " 2>&1 >/dev/null)");
}

std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> Result;
    std::istringstream Stream(Text);
    for (std::string Line; std::getline(Stream, Line);)
        Result.push_back(Line);
    return Result;
}

// ogrinfo's lines of every feature. A MapInfo Logical column reads as a one-character text: the
// MIF/MID pair holds the value line's 0, 1 or nothing verbatim, the table holds F or T (a table's
// Logical has no empty state); the MIF side is turned into the table's spelling here.
std::vector<std::string> Features(const std::string& Path, bool LogicalAsLetters)
{
    const CommandResult Info = RunCommand("ogrinfo -ro -al -q " + Quoted(Path));
    EXPECT_EQ(Info.Status, 0) << Info.Output;
    static const std::regex Logical(
        R"(^(  (TrunkRoad|PrimaryRoute|Trunk|Primary) \(String\) = )([01]?)$)");
    std::vector<std::string> Result = Lines(Info.Output);
    if (LogicalAsLetters)
        for (std::string& Line : Result)
        {
            std::smatch Match;
            if (std::regex_match(Line, Match, Logical))
                Line = Match[1].str() + (Match[3] == "1" ? "T" : "F");
        }
    return Result;
}

// ogrinfo's summary from the coordinate system on: the layer's reference system and its fields.
std::vector<std::string> Summary(const std::string& Path)
{
    const std::string Output = RunCommand("ogrinfo -ro -al -so " + Quoted(Path)).Output;
    const std::size_t From = Output.find("Layer SRS WKT:");
    return Lines(From == std::string::npos ? Output : Output.substr(From));
}

struct OptionRow
{
    const char* Name;
    const char* Arguments;
};

TEST(TabConversion, SameRecordsAsMIFThroughTheCommandLine)
{
    const OptionRow Rows[] = {
        {"defaults", ""},
        {"every option", "--average-speeds both --speed-limits --cycle-facility "
                         "--restriction-format metric"},
        {"ITN style", "--itn"},
    };
    for (const OptionRow& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        TTempFolder Work;
        const CommandResult Mif =
            Convert(Work, "mif", std::string("--format mif ") + Row.Arguments);
        ASSERT_EQ(Mif.Status, 0) << Mif.Output;
        const CommandResult Tab =
            Convert(Work, "tab", std::string("--format tab ") + Row.Arguments);
        ASSERT_EQ(Tab.Status, 0) << Tab.Output;
        EXPECT_THAT(Tab.Output, Not(HasSubstr("not available")));
        for (const char* Ext : {".tab", ".map", ".dat", ".id"})
            EXPECT_TRUE(std::filesystem::exists(Work / ("tab/highways" + std::string(Ext)))) << Ext;
        EXPECT_FALSE(std::filesystem::exists(Work / "tab/highways.mif"));

        const std::vector<std::string> Reference = Features(Work / "mif/highways.mif", true);
        const std::vector<std::string> Table = Features(Work / "tab/highways.tab", false);
        ASSERT_GT(Reference.size(), 1000u);
        ASSERT_EQ(Table.size(), Reference.size());
        for (std::size_t i = 0; i < Table.size(); ++i)
            EXPECT_EQ(Table[i], Reference[i]) << "line " << i;

        // The same coordinate system and fields; a Decimal(1,0) column is a Decimal(2,0) in the
        // table (GDAL's driver needs room for a sign), which holds every value of it.
        const std::vector<std::string> ReferenceSummary = Summary(Work / "mif/highways.mif");
        const std::vector<std::string> TableSummary = Summary(Work / "tab/highways.tab");
        ASSERT_EQ(TableSummary.size(), ReferenceSummary.size());
        static const std::regex NarrowDecimal(R"(: Real \(1\.0\)$)");
        for (std::size_t i = 0; i < TableSummary.size(); ++i)
            EXPECT_EQ(TableSummary[i],
                      std::regex_replace(ReferenceSummary[i], NarrowDecimal, ": Real (2.0)"));
    }
}

TEST(TabConversion, BritishNationalGridAndTheWritersPen)
{
    TTempFolder Work;
    ASSERT_EQ(Convert(Work, "tab", "--format tab").Status, 0);
    const std::string Table = Work / "tab/highways.tab";
    const std::string Info = RunCommand("ogrinfo -ro -al " + Quoted(Table)).Output;
    for (const char* Piece :
         {"DATUM[\"Ordnance Survey of Great Britain 1936\"", "ELLIPSOID[\"Airy 1930\"",
          "PARAMETER[\"Longitude of natural origin\",-2",
          "PARAMETER[\"Latitude of natural origin\",49",
          "PARAMETER[\"Scale factor at natural origin\",0.9996012717",
          "PARAMETER[\"False easting\",400000", "PARAMETER[\"False northing\",-100000",
          // the pen the conversion gives every record: the default, 1 pixel solid black
          "Style = PEN(w:1px,c:#000000,id:\"mapinfo-pen-2,"})
        EXPECT_THAT(Info, HasSubstr(Piece));
    EXPECT_THAT(RunCommand("gdalsrsinfo -e " + Quoted(Table)).Output, HasSubstr("EPSG:27700"));
    EXPECT_THAT(ReadBytes(Table), HasSubstr("!charset WindowsLatin1"));
}

TEST(TabConversion, ProgramDoesNotNeedGDAL)
{
    // Only the loadable module links GDAL, so the program starts on a machine without it.
    const CommandResult Libraries = RunCommand("ldd " + Quoted(HEXMOOR_CLI));
    ASSERT_EQ(Libraries.Status, 0) << Libraries.Output;
    EXPECT_THAT(Libraries.Output, Not(HasSubstr("libgdal")));
}

// Without a usable module the run writes MIF/MID and warns (also with --quiet), naming the module
// path tried and the loader's own reason.
TEST(TabConversion, FallsBackToMIFWithoutTheModuleAndSaysWhy)
{
    TTempFolder Work;
    const std::string NotALibrary = Work / "notalib.so";
    std::ofstream(NotALibrary) << "A text file, long enough for the loader to read an ELF header "
                                  "from it and find none.\n";
    const std::string Fifo = Work / "fifo.so";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0644), 0);
    const struct
    {
        const char* Name;
        std::string Module;
        std::string Reason; // the loader's text, or why the loader was not asked
    } Rows[] = {
        {"missing", "/nonexistent/libhexmoor_mitab.so",
         "cannot open shared object file: No such file or directory"},
        {"not a library", NotALibrary, "invalid ELF header"},
        {"a FIFO", Fifo, "it is a named pipe (FIFO), not a library file"},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        const std::string Out = "out_" + std::to_string(&Row - Rows);
        const CommandResult Run =
            Convert(Work, Out, "--format tab", "HEXMOOR_MITAB_MODULE=" + Quoted(Row.Module));
        ASSERT_EQ(Run.Status, 0) << Run.Output;
        // With --quiet: the warning and the closing summary.
        EXPECT_THAT(Lines(Run.Output),
                    ElementsAre("hexmoor: warning: the layer was written as MIF: TAB was asked "
                                "for, but the MapInfo module \"" +
                                    Row.Module +
                                    "\" (HEXMOOR_MITAB_MODULE) cannot be loaded: " + Row.Reason,
                                StartsWith("hexmoor: 28 path, ")));
        EXPECT_TRUE(std::filesystem::exists(Work / (Out + "/highways.mid")));
        EXPECT_FALSE(std::filesystem::exists(Work / (Out + "/highways.tab")));
        EXPECT_THAT(
            RunCommand("ogrinfo -ro -al -so " + Quoted(Work / (Out + "/highways.mif"))).Output,
            HasSubstr("Feature Count: 294"));
    }
    // Without --quiet the warning is counted in the closing summary.
    const std::string Output = Work / "counted";
    std::filesystem::create_directories(Output);
    const CommandResult Counted =
        RunCommand("(HEXMOOR_MITAB_MODULE=/nonexistent/x.so " + Quoted(HEXMOOR_CLI) + " convert " +
                   Quoted(SampleFolder) + " " + Quoted(Output) + " --format tab 2>&1 >/dev/null)");
    ASSERT_EQ(Counted.Status, 0) << Counted.Output;
    EXPECT_THAT(Counted.Output, HasSubstr("hexmoor: warning: the layer was written as MIF: "));
    EXPECT_THAT(Counted.Output, Not(HasSubstr("hexmoor: the layer was written")));
    EXPECT_THAT(Counted.Output, HasSubstr(", 1 warning\n"));
}
} // namespace
} // namespace hexmoor
