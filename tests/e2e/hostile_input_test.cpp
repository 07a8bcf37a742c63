// SPDX-License-Identifier: MIT
// Broken, hostile and huge inputs run through the command line. Every row states the outcome:
// exit status, the message on standard error (it names the file concerned), and what the output
// folder holds afterwards. A failed run must leave the output folder exactly as it was (here: the
// files of an earlier run, untouched); a successful one writes a layer an independent reader
// opens. Every child runs under a time-out, so a hang fails its row instead of the suite.
#include "e2e/fixtures.h"
#include "e2e/process_runner.h"
#include "test_support/speed_limit_shapefile.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using test_support::FolderEntries;
using test_support::TTempFolder;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
const std::string Toid1 = "4000000000000001";
const std::string Line3D = "100 200 10 150 200 12 150 250 11";
const std::string RoadFile = "H_Roads_RoadLink_FULL_001.gml.gz";
const std::string EarlierLayer = "highways.mif from an earlier run\r\n";
const std::string EarlierTurns = "turns.txt from an earlier run\r\n";

// Text with every From replaced by To.
std::string Replaced(std::string Text, const std::string& From, const std::string& To)
{
    for (std::size_t At = Text.find(From); At != std::string::npos;
         At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

std::string RoadDocument(const std::string& PosList, const std::string& Dimension = "3")
{
    return fixtures::Document(
        fixtures::RoadLink("featureMember", Toid1, PosList, "HIGH STREET", Dimension));
}

// One conversion of a row: its folders, the options after "convert IN OUT", the limits.
struct TRun
{
    TTempFolder Input{"hostile_in"};
    TTempFolder Output{"hostile_out"};
    TTempFolder Logs{"hostile_logs"};
    std::string InputFolder = Input.Folder();
    std::string OutputFolder = Output.Folder();
    std::vector<std::string> Options{"--format", "mif", "--quiet"};
    std::vector<std::string> Launcher; // runs the command line (as another user), or nothing
    std::string Program = HEXMOOR_CLI;
    fixtures::TProcessLimits Limits{0, 120};
    std::string Culprit;     // the path the failure message starts with (after "hexmoor: ")
    std::string Unsupported; // why this system cannot run the row (it is skipped), or ""

    // Writes Document gzipped as input file Name and makes it the culprit.
    void Gzip(const std::string& Name, const std::string& Document)
    {
        Culprit = Input / Name;
        fixtures::WriteGzip(Culprit, Document);
    }
    void Bytes(const std::string& Name, const std::string& Content)
    {
        Culprit = Input / Name;
        fixtures::WriteBytes(Culprit, Content);
    }

    fixtures::TProcessResult Convert()
    {
        std::vector<std::string> Arguments = Launcher;
        Arguments.insert(Arguments.end(), {Program, "convert", InputFolder, OutputFolder});
        Arguments.insert(Arguments.end(), Options.begin(), Options.end());
        // Paths and turns are read where the row supplies them: a folder without them is no
        // bad input, and the run would warn of what it lacks.
        const auto Holds = [this](std::string_view Part)
        {
            std::error_code Error;
            for (const auto& Entry : std::filesystem::directory_iterator(Input.Folder(), Error))
                if (Entry.path().filename().string().find(Part) != std::string::npos)
                    return true;
            return false;
        };
        if (!Holds("_Paths_"))
            Arguments.emplace_back("--no-paths");
        if (!Holds("_TurnRestriction_"))
            Arguments.emplace_back("--no-turns");
        return fixtures::RunProcess(Arguments, Logs, Limits);
    }
};

struct TBadInput
{
    const char* Name;
    std::function<void(TRun&)> Prepare;
    int Status; // 0: converted (a silent default applies); 1: refused
    // Part of the message after the culprit; for a successful run standard error before the
    // closing summary (its warnings, as the rows run with --quiet), mostly "".
    std::string Message;
};

// ogrinfo's report on a layer (read-only, all layers, Options), or "" when it cannot open it.
std::string OgrReport(const std::string& Path, const std::string& Options = "-q")
{
    FILE* Pipe = ::popen(("ogrinfo -ro -al " + Options + " '" + Path + "' 2>&1").c_str(), "r");
    if (Pipe == nullptr)
        return {};
    std::string Report;
    std::array<char, 4096> Chunk{};
    std::size_t Read = 0;
    while ((Read = std::fread(Chunk.data(), 1, Chunk.size(), Pipe)) > 0)
        Report.append(Chunk.data(), Read);
    return ::pclose(Pipe) == 0 ? Report : std::string();
}

// A supply of Count road links.
std::string ManyRoadLinks(int Count)
{
    std::string Body;
    for (int I = 0; I < Count; ++I)
        Body += fixtures::RoadLink("featureMember", std::to_string(4000000000000000LL + I), Line3D);
    return fixtures::Document(Body);
}

// The end of that message where the folder holds no product at all.
const std::string NoNgdTables = "; no OS NGD Transport tables (trn_*.gpkg, trn_*.csv) either\n";

// The start of the message for an input folder without a road link file.
std::string NoRoadLinkFile(const TRun& Run)
{
    return "No road link file in the input folder \"" + Run.InputFolder + "\": ";
}

const std::string AverageSpeedHeader = "RoadLinkId,Length,Directionality,Confidence,AM_A,AM_B,"
                                       "PM_A,PM_B,OP_A,OP_B,EV_A,EV_B,NT_A,NT_B,WE_A,WE_B\r\n";
std::string SpeedLine(const std::string& Toid, const std::string& Speeds)
{
    return "osgb" + Toid + ",10.5,both directions,0.9," + Speeds + "\r\n";
}
const std::string GoodSpeeds = "40,60,30,,0,50,48,48,32,32,64,";

// A road link supply plus an average speed file with Content, read with "--average-speeds both".
void WithSpeedFile(TRun& Run, const std::string& Content)
{
    fixtures::WriteGzip(Run.Input / RoadFile, RoadDocument(Line3D));
    Run.Bytes("Highways_AverageSpeed_GB.csv", Content);
    Run.Options.insert(Run.Options.end(), {"--average-speeds", "both"});
}

// A road link supply plus the speed limit shapefile Name (in the input folder) holding Rows, read
// with "--speed-limits"; the shapefile's table is the culprit.
void WithSpeedLimitShapefile(TRun& Run, const std::string& Name,
                             const std::vector<test_support::TSpeedLimitRow>& Rows,
                             const test_support::TSpeedLimitFields& Fields = {})
{
    fixtures::WriteGzip(Run.Input / RoadFile, RoadDocument(Line3D));
    test_support::WriteSpeedLimitShapefile(Run.Input / Name, Rows, Fields);
    Run.Culprit = Run.Input / (Name + ".dbf");
    if (std::find(Run.Options.begin(), Run.Options.end(), "--speed-limits") == Run.Options.end())
        Run.Options.push_back("--speed-limits");
}

test_support::TSpeedLimitFields TextSpeeds()
{
    test_support::TSpeedLimitFields Fields;
    Fields.SpeedType = FTString;
    return Fields;
}

// A road link file, a connecting node file and a connecting link whose node reference is Href.
void WithConnectingLink(TRun& Run, const std::string& Href)
{
    fixtures::WriteGzip(Run.Input / RoadFile, RoadDocument(Line3D));
    fixtures::WriteGzip(Run.Input / "H_Paths_ConnectingNode_FULL_001.gml.gz",
                        fixtures::Document(""));
    Run.Gzip("H_Paths_ConnectingLink_FULL_001.gml.gz",
             fixtures::Document("<os:featureMember>\n<highway:ConnectingLink gml:id=\"osgb"
                                "5000000000000077\">\n"
                                "  <highway:connectingNode xlink:href=\"" +
                                Href +
                                "\"/>\n"
                                "  <highway:geometry>\n    <gml:LineString>\n"
                                "      <gml:posList srsDimension=\"3\">1 2 3 4 5 6</gml:posList>\n"
                                "    </gml:LineString>\n  </highway:geometry>\n"
                                "</highway:ConnectingLink>\n</os:featureMember>\n"));
}

// The start of the message for a failed write of the output file Name: the file as the user
// knows it, in the output folder (not in the hidden staging folder it was written to).
std::string WriteFailure(const TRun& Run, const std::string& Name)
{
    return "Cannot write file \"" + Run.OutputFolder + Name + "\". ";
}

// Count road links written under a cap of Bytes per output file (like a full disk); the write
// of Name fails.
void WithOutputLimit(TRun& Run, int Count, std::uint64_t Bytes, const std::string& Name)
{
    fixtures::WriteGzip(Run.Input / RoadFile, ManyRoadLinks(Count));
    Run.Limits.MaxFileBytes = Bytes;
    Run.Culprit = WriteFailure(Run, Name);
}

// Whether this system lets an unprivileged process mount a tmpfs in namespaces of its own.
bool CanMountTmpfs()
{
    static const bool Can = []
    {
        const TTempFolder Scratch("hostile_tmpfs");
        const std::string Mountpoint = Scratch / "mnt";
        std::filesystem::create_directory(Mountpoint);
        return fixtures::RunProcess({"/usr/bin/unshare", "--map-root-user", "--mount", "/bin/sh",
                                     "-c", "mount -t tmpfs tmpfs \"$0\"", Mountpoint},
                                    Scratch, {0, 60})
                   .Status == 0;
    }();
    return Can;
}

// Count road links converted onto a file system of its own over the output folder: a tmpfs with
// MountOptions ("size=64k": full soon, "ro": read-only), mounted in user and mount namespaces of
// the command line's own (unshare, util-linux), so the machine's file systems are not touched.
void OnTmpfs(TRun& Run, int Count, const std::string& MountOptions)
{
    if (!CanMountTmpfs())
        Run.Unsupported = "this system does not let a process mount a tmpfs in a namespace";
    fixtures::WriteGzip(Run.Input / RoadFile, ManyRoadLinks(Count));
    Run.Launcher = {"/usr/bin/unshare",
                    "--map-root-user",
                    "--mount",
                    "/bin/sh",
                    "-c",
                    "mount -t tmpfs -o " + MountOptions + " tmpfs \"$0\" && exec \"$@\"",
                    Run.OutputFolder};
}

const std::vector<TBadInput>& BadInputs()
{
    static const std::vector<TBadInput> Rows{
        // ---- the compressed file
        {"EmptyFile", [](TRun& R) { R.Bytes(RoadFile, ""); }, 1, "not a gzip file"},
        {"NotGzip", [](TRun& R) { R.Bytes(RoadFile, "<?xml version=\"1.0\"?><a/>"); }, 1,
         "not a gzip file"},
        {"TruncatedGzip",
         [](TRun& R)
         {
             const std::string Whole = fixtures::GzipMember(ManyRoadLinks(20));
             R.Bytes(RoadFile, Whole.substr(0, Whole.size() / 2));
         },
         1, "truncated gzip data"},
        {"GzipWithoutTrailer",
         [](TRun& R)
         {
             const std::string Whole = fixtures::GzipMember(RoadDocument(Line3D));
             R.Bytes(RoadFile, Whole.substr(0, Whole.size() - 8));
         },
         1, "truncated gzip data"},
        {"CorruptChecksum",
         [](TRun& R)
         {
             std::string Whole = fixtures::GzipMember(RoadDocument(Line3D));
             Whole[Whole.size() - 8] = static_cast<char>(Whole[Whole.size() - 8] ^ 0x55);
             R.Bytes(RoadFile, Whole);
         },
         1, "checksum mismatch"},
        {"ProductFileIsAFolder",
         [](TRun& R)
         {
             R.Culprit = R.Input / RoadFile;
             std::filesystem::create_directories(R.Culprit);
         },
         1, ""},
        // Opening a FIFO waits for a writer: refused by name before it is opened, at once.
        {"ProductFileIsAFifo",
         [](TRun& R)
         {
             R.Culprit = R.Input / RoadFile;
             ASSERT_EQ(::mkfifo(R.Culprit.c_str(), 0644), 0);
             R.Limits.TimeoutSeconds = 10;
         },
         1, ": is a named pipe (FIFO), not a file; a product file must be a file\n"},
        {"ChangeFileIsAFifo",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / RoadFile, RoadDocument(Line3D));
             std::filesystem::create_directories(R.Input / "COU1");
             R.Culprit = R.Input / "COU1/H_Roads_RoadLink_COU_001.gml.gz";
             ASSERT_EQ(::mkfifo(R.Culprit.c_str(), 0644), 0);
             R.Limits.TimeoutSeconds = 10;
         },
         1, ": is a named pipe (FIFO), not a file; a product file must be a file\n"},
        {"ProductFileIsADevice",
         [](TRun& R)
         {
             R.Culprit = R.Input / RoadFile;
             std::filesystem::create_symlink("/dev/zero", R.Culprit);
             R.Limits.TimeoutSeconds = 10;
         },
         1, ": is a device, not a file; a product file must be a file\n"},
        {"DanglingLink",
         [](TRun& R)
         {
             R.Culprit = R.Input / RoadFile;
             std::filesystem::create_symlink(R.Input / "nowhere.gml.gz", R.Culprit);
         },
         1, ""},

        // ---- the XML document
        {"GzipOfNonXmlBytes",
         [](TRun& R) { R.Gzip(RoadFile, std::string("\x01\x02 not xml", 11)); }, 1,
         "not a well-formed XML document"},
        {"GzipOfNothing", [](TRun& R) { R.Gzip(RoadFile, ""); }, 1,
         "not a well-formed XML document: no root element"},
        {"CutOffInsideAFeature",
         [](TRun& R)
         {
             const std::string Whole = ManyRoadLinks(3);
             R.Gzip(RoadFile, Whole.substr(0, Whole.find("<highway:roadName>", 2000)));
         },
         1, "not a well-formed XML document"},
        {"EntityExpansionIsNotPerformed",
         [](TRun& R)
         {
             std::string Doctype = "<!DOCTYPE os:FeatureCollection [\n<!ENTITY l0 \"lol\">\n";
             for (int I = 1; I <= 12; ++I)
                 Doctype += "<!ENTITY l" + std::to_string(I) + " \"" +
                            Replaced("&lX;&lX;&lX;&lX;&lX;&lX;&lX;&lX;&lX;&lX;", "X",
                                     std::to_string(I - 1)) +
                            "\">\n";
             Doctype += "<!ENTITY secret SYSTEM \"file:///etc/passwd\">\n]>\n";
             std::string Document = RoadDocument(Line3D);
             Document.insert(Document.find("<!--"), Doctype);
             R.Gzip(RoadFile, Replaced(Document, "HIGH STREET", "&l12;&secret;"));
         },
         0, ""},
        {"FiftyMegabyteTextNode",
         [](TRun& R)
         {
             R.Gzip(RoadFile, fixtures::Document(fixtures::RoadLink("featureMember", Toid1, Line3D,
                                                                    std::string(50 << 20, 'x'))));
         },
         0, ""},
        {"HundredThousandElementsDeep",
         [](TRun& R)
         {
             std::string Deep;
             for (int I = 0; I < 100000; ++I)
                 Deep += "<d>";
             for (int I = 0; I < 100000; ++I)
                 Deep += "</d>";
             R.Gzip(RoadFile,
                    Replaced(RoadDocument(Line3D), "<highway:trunkRoad>",
                             "<highway:note>" + Deep + "</highway:note><highway:trunkRoad>"));
         },
         0, ""},

        // ---- coordinates
        {"PosListWithNanInfHugeAndLetters",
         [](TRun& R) { R.Gzip(RoadFile, RoadDocument("NaN inf 1 1e400 abc 2 -inf 5 6")); }, 0, ""},
        {"PosListWithAnOddNumberOfValues",
         [](TRun& R) { R.Gzip(RoadFile, RoadDocument("1 2 3 4 5", "2")); }, 0, ""},
        // A link needs two positions to be a polyline.
        {"PosListWithNoValues", [](TRun& R) { R.Gzip(RoadFile, RoadDocument("")); }, 1,
         "has 0 vertices; a link needs at least two"},
        {"PosListWithOnePoint", [](TRun& R) { R.Gzip(RoadFile, RoadDocument("1 2 3")); }, 1,
         "has 1 vertex; a link needs at least two"},
        {"SrsDimensionZero", [](TRun& R) { R.Gzip(RoadFile, RoadDocument(Line3D, "0")); }, 1,
         "srsDimension 0 is not valid: a position needs at least 2 coordinates"},
        {"SrsDimensionNegative", [](TRun& R) { R.Gzip(RoadFile, RoadDocument(Line3D, "-3")); }, 1,
         "srsDimension -3 is not valid: a position needs at least 2 coordinates"},
        {"SrsDimensionHuge", [](TRun& R) { R.Gzip(RoadFile, RoadDocument(Line3D, "2147483647")); },
         1,
         "Road link " + Toid1 +
             " has srsDimension 2147483647, more than the 9 values of its posList: not one "
             "position is whole"},
        {"SrsDimensionBeyondInt32",
         [](TRun& R) { R.Gzip(RoadFile, RoadDocument(Line3D, "99999999999")); }, 1,
         "'99999999999' is not a valid integer value for srsDimension"},
        {"SrsDimensionNotANumber", [](TRun& R) { R.Gzip(RoadFile, RoadDocument(Line3D, "3D")); }, 1,
         "'3D' is not a valid integer value for srsDimension"},

        // ---- properties and references
        {"GradeSeparationNotAnInteger",
         [](TRun& R)
         {
             R.Gzip(RoadFile, Replaced(RoadDocument(Line3D), "<highway:endGradeSeparation>0<",
                                       "<highway:endGradeSeparation>1.5<"));
         },
         1, "'1.5' is not a valid integer value for endGradeSeparation"},
        {"NameThatIsNotUtf8",
         [](TRun& R)
         { R.Gzip(RoadFile, Replaced(RoadDocument(Line3D), "HIGH STREET", "H\xE9GH \xFF\xC3")); },
         0, ""},
        {"TurnRestrictionWithShortReferences",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / RoadFile, RoadDocument(Line3D));
             R.Gzip("H_Rrami_TurnRestriction_FULL_001.gml.gz",
                    fixtures::Document("<os:featureMember>\n<ram:TurnRestriction "
                                       "gml:id=\"osgb6000000000000002\">\n"
                                       "  <ram:restriction>No Turn</ram:restriction>\n"
                                       "  <net:networkRef><net:NetworkReference>"
                                       "<net:element xlink:href=\"#o\"/>"
                                       "</net:NetworkReference></net:networkRef>\n"
                                       "  <net:networkRef><net:NetworkReference>"
                                       "<net:element xlink:href=\"\"/>"
                                       "</net:NetworkReference></net:networkRef>\n"
                                       "</ram:TurnRestriction>\n</os:featureMember>\n"));
         },
         0, ""},
        {"GmlIdShorterThanItsPrefix",
         [](TRun& R)
         {
             R.Gzip(RoadFile, Replaced(RoadDocument(Line3D), "gml:id=\"osgb" + Toid1 + "\"",
                                       "gml:id=\"os\""));
         },
         0, ""},
        {"HrefShorterThanItsPrefix", [](TRun& R) { WithConnectingLink(R, "#os"); }, 1,
         "refers to connecting node \"\""},
        {"ConnectingLinkOnAnUnknownNode",
         [](TRun& R) { WithConnectingLink(R, "#osgb5000000000000088"); }, 1, "5000000000000088"},
        {"TurnRestrictionNamingNoLink",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / RoadFile, RoadDocument(Line3D));
             R.Gzip("H_Rrami_TurnRestriction_FULL_001.gml.gz",
                    fixtures::Document("<os:featureMember>\n<ram:TurnRestriction "
                                       "gml:id=\"osgb6000000000000001\">\n"
                                       "  <ram:restriction>No Turn</ram:restriction>\n"
                                       "</ram:TurnRestriction>\n</os:featureMember>\n"));
         },
         0, ""},
        {"VehicleRestrictionNamingNoLink",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / RoadFile, RoadDocument(Line3D));
             R.Gzip("H_Rrami_RestrictionForVehicles_FULL_001.gml.gz",
                    fixtures::Document("<os:featureMember>\n<ram:RestrictionForVehicles "
                                       "gml:id=\"osgb7000000000000001\">\n"
                                       "  <tn:measure uom=\"m\">abc</tn:measure>\n"
                                       "  <tn:restrictionType xlink:title=\"maximum height\"/>\n"
                                       "</ram:RestrictionForVehicles>\n</os:featureMember>\n"));
         },
         0, ""},

        // ---- the speed table
        {"SpeedFileWithADuplicateKey",
         [](TRun& R)
         {
             WithSpeedFile(R, AverageSpeedHeader + SpeedLine(Toid1, GoodSpeeds) +
                                  SpeedLine(Toid1, GoodSpeeds));
         },
         1, "line 3: duplicate identifier \"" + Toid1 + "\""},
        // The speed rows are read while the path links are converted; a fault in them still
        // comes first, as the speed tables come first.
        {"SpeedFileWithADuplicateKeyAndABrokenPathLinkFile",
         [](TRun& R)
         {
             R.Bytes("H_Paths_PathLink_FULL_001.gml.gz", "not a gzip file");
             WithSpeedFile(R, AverageSpeedHeader + SpeedLine(Toid1, GoodSpeeds) +
                                  SpeedLine(Toid1, GoodSpeeds));
         },
         1, "line 3: duplicate identifier \"" + Toid1 + "\""},
        {"SpeedFileWithAnEmptyLine",
         [](TRun& R)
         { WithSpeedFile(R, AverageSpeedHeader + "\r\n" + SpeedLine(Toid1, GoodSpeeds) + "\r\n"); },
         0, ""},
        // Short or long lines would give records another value count than the layer declares.
        {"SpeedFileWithAMissingColumn",
         [](TRun& R) { WithSpeedFile(R, AverageSpeedHeader + "osgb" + Toid1 + ",10.5\r\n"); }, 1,
         "line 2: the line has 2 columns where 16 are needed"},
        {"SpeedFileWithAnExtraColumn",
         [](TRun& R)
         { WithSpeedFile(R, AverageSpeedHeader + SpeedLine(Toid1, GoodSpeeds + "0,7")); },
         1, "line 2: the line has 17 columns where 16 are needed"},
        {"SpeedFileWithANonNumber",
         [](TRun& R) {
             WithSpeedFile(R, AverageSpeedHeader +
                                  SpeedLine(Toid1, "40,fast,30,,0,50,48,48,32,32,64,"));
         },
         1, "line 2: 'fast' is not a valid speed"},
        // Found by fuzz_speed_lines: a NUL byte in a line made the split loop for ever.
        {"SpeedFileWithANulByte",
         [](TRun& R)
         {
             WithSpeedFile(
                 R, AverageSpeedHeader +
                        SpeedLine(Toid1, std::string("40,60\0,30,,0,50,48,48,32,32,64,", 31)));
         },
         0, ""},
        {"SpeedFileWithAByteOrderMark",
         [](TRun& R)
         { WithSpeedFile(R, "\xEF\xBB\xBF" + AverageSpeedHeader + SpeedLine(Toid1, GoodSpeeds)); },
         0, ""},

        {"AverageSpeedFileIsAFifo",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / RoadFile, RoadDocument(Line3D));
             R.Culprit = R.Input / "Highways_AverageSpeed_GB.csv";
             ASSERT_EQ(::mkfifo(R.Culprit.c_str(), 0644), 0);
             R.Options.insert(R.Options.end(), {"--average-speeds", "both"});
             R.Limits.TimeoutSeconds = 10;
         },
         1, ": is a named pipe (FIFO), not a file; a speed table must be a file\n"},
        {"SpeedLimitFileIsAFifo",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / RoadFile, RoadDocument(Line3D));
             R.Culprit = R.Input / "Highways_SpeedLimits_GB.csv";
             ASSERT_EQ(::mkfifo(R.Culprit.c_str(), 0644), 0);
             R.Options.push_back("--speed-limits");
             R.Limits.TimeoutSeconds = 10;
         },
         1, ": is a named pipe (FIFO), not a file; a speed table must be a file\n"},

        // ---- the speed limit shapefile
        {"SpeedLimitShapefileWithADuplicateLink",
         [](TRun& R)
         {
             WithSpeedLimitShapefile(
                 R, "Highways_SpeedLimits_GB",
                 {{"osgb" + Toid1, "30"}, {"osgb4000000000000002", "40"}, {"osgb" + Toid1, "50"}});
         },
         1, ".dbf, record 3: duplicate identifier \"" + Toid1 + "\""},
        {"SpeedLimitShapefileWithANonNumber",
         [](TRun& R)
         {
             WithSpeedLimitShapefile(R, "Highways_SpeedLimits_GB", {{"osgb" + Toid1, "fast"}},
                                     TextSpeeds());
         },
         1, ".dbf, record 1: 'fast' is not a speed limit in whole miles per hour (0 to 32767)"},
        {"SpeedLimitShapefileWithANullSpeed",
         [](TRun& R) {
             WithSpeedLimitShapefile(R, "Highways_SpeedLimits_GB", {{"osgb" + Toid1, ""}});
         },
         0, ""},
        {"SpeedLimitShapefileThatIsNoTable",
         [](TRun& R)
         {
             WithSpeedLimitShapefile(R, "Highways_SpeedLimits_GB", {{"osgb" + Toid1, "30"}});
             fixtures::WriteBytes(R.Culprit, "not a table");
         },
         1, ": not a dBase table: the file is shorter than a table header"},
        // Which of two is meant is not for hexmoor to guess; both are named.
        {"TwoSpeedLimitShapefiles",
         [](TRun& R)
         {
             WithSpeedLimitShapefile(R, "SpeedLimits_2025", {{"osgb" + Toid1, "30"}});
             WithSpeedLimitShapefile(R, "Highways_SpeedLimits_GB", {{"osgb" + Toid1, "40"}});
         },
         1,
         "SpeedLimits_2025.dbf: each of these shapefiles holds speed limits (Os_link_id, "
         "Speed); leave only one of them in the input folder"},
        {"ShapefileWithoutSpeedLimits",
         [](TRun& R)
         {
             test_support::TSpeedLimitFields Other;
             Other.SpeedName = "MaxSpeed";
             WithSpeedLimitShapefile(R, "Bridges", {{"osgb" + Toid1, "30"}}, Other);
         },
         0,
         "hexmoor: warning: speed limits were asked for, but the input folder holds neither "
         "Highways_SpeedLimits_GB.csv nor a shapefile with the fields Os_link_id and Speed: the "
         "layer has no SpeedLimit field\n"},

        // ---- folders
        {"InputFolderDoesNotExist",
         [](TRun& R)
         {
             R.InputFolder = R.Input / "nowhere";
             R.Culprit = "input folder \"" + R.InputFolder + "\"";
         },
         1, "is not a folder"},
        // Without a road link file the layer would be empty: the likely mistake is a misnamed
        // or unpacked file, so the message gives the names looked for and the files that match
        // none.
        {"EmptyInputFolder", [](TRun& R) { R.Culprit = NoRoadLinkFile(R); }, 1,
         "expected files named *_Roads_RoadLink_COU_Delete_???.gml.gz, "
         "*_Roads_RoadLink_COU_???.gml.gz, *_Rrami_RoadLink_COU_Delete_???.gml.gz, "
         "*_Rrami_RoadLink_COU_???.gml.gz, *_Roads_RoadLink_FULL_???.gml.gz, "
         "*_Rrami_RoadLink_FULL_???.gml.gz, *_Roads_RoadLink_INITIAL_???.gml.gz, "
         "*_Rrami_RoadLink_INITIAL_???.gml.gz (the COU files in change folders COU1, COU2, "
         "...)" +
             NoNgdTables},
        {"UncompressedRoadLinkFile",
         [](TRun& R)
         {
             fixtures::WriteBytes(R.Input / "H_Roads_RoadLink_FULL_001.gml", RoadDocument(Line3D));
             R.Culprit = NoRoadLinkFile(R);
         },
         1,
         "; these files match no product file name: H_Roads_RoadLink_FULL_001.gml" + NoNgdTables},
        {"RoadLinkFileWithAFourDigitNumber",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / "H_Roads_RoadLink_FULL_1001.gml.gz",
                                 RoadDocument(Line3D));
             R.Culprit = NoRoadLinkFile(R);
         },
         1, "; these files match no product file name: H_Roads_RoadLink_FULL_1001.gml.gz\n"},
        {"RoadLinkFileRenamedByADownload",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / "H_Roads_RoadLink_FULL_001 (1).gml.gz",
                                 RoadDocument(Line3D));
             fixtures::WriteGzip(R.Input / "H_Rrami_TurnRestriction_FULL_001.gml.gz",
                                 fixtures::Document(""));
             // Well named, only not read: not listed.
             fixtures::WriteGzip(R.Input / "H_Rrami_RoadNode_FULL_001.gml.gz",
                                 fixtures::Document(""));
             R.Culprit = NoRoadLinkFile(R);
         },
         1, "; these files match no product file name: H_Roads_RoadLink_FULL_001 (1).gml.gz\n"},
        {"ManyMisnamedFiles",
         [](TRun& R)
         {
             for (const char* Name : {"a.gml", "b.gml", "c.gz", "d.gz", "e.gml", "f.gml", "g.gz"})
                 fixtures::WriteBytes(R.Input / Name, "x");
             fixtures::WriteBytes(R.Input / "readme.txt", "x");
             R.Culprit = NoRoadLinkFile(R);
         },
         1,
         "; these files match no product file name: a.gml, b.gml, c.gz, d.gz, e.gml and 2 more" +
             NoNgdTables},
        // A missing output folder is made; one below a file cannot be.
        {"OutputFolderCannotBeMade",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / RoadFile, RoadDocument(Line3D));
             fixtures::WriteBytes(R.Output / "file", "x");
             R.OutputFolder = R.Output / "file/nowhere/";
             R.Culprit = "Cannot write into the output folder \"" + R.OutputFolder + "\"";
         },
         1, ""},
        {"OutputFolderIsAFile",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / RoadFile, RoadDocument(Line3D));
             fixtures::WriteBytes(R.Output / "file", "x");
             R.OutputFolder = R.Output / "file/";
             R.Culprit = "Cannot write into the output folder \"" + R.OutputFolder + "\"";
         },
         1, ""},
        // Found by hand: "| head -1" killed the run by SIGPIPE and left its staging folder.
        {"StandardOutputClosedByItsReader",
         [](TRun& R)
         {
             fixtures::WriteGzip(R.Input / RoadFile, ManyRoadLinks(20));
             R.Limits.ClosedOutput = true;
         },
         0, ""},
        // ---- writing: the message names the output file (never the product file being read)
        // and gives the system's reason.
        // A file size limit at the layer's last flush, and in the middle of the road links.
        {"FileSizeLimitAtTheEnd",
         [](TRun& R) { WithOutputLimit(R, 400, 16 * 1024, "highways.mid"); }, 1,
         "File too large\n"},
        {"FileSizeLimitWhileReading",
         [](TRun& R) { WithOutputLimit(R, 4000, 16 * 1024, "highways.mif"); }, 1,
         "File too large\n"},
        {"FullFileSystem",
         [](TRun& R)
         {
             OnTmpfs(R, 4000, "size=64k");
             R.Culprit = WriteFailure(R, "highways.mif");
         },
         1, "No space left on device\n"},
        // The table's library says only that a record could not be written; the system's
        // reason comes first.
        {"FullFileSystemUnderATable",
         [](TRun& R)
         {
             OnTmpfs(R, 4000, "size=64k");
             R.Options[1] = "tab";
             R.Culprit = "Cannot write record ";
         },
         1, "/highways.tab\". No space left on device ("},
        {"ReadOnlyFileSystem",
         [](TRun& R)
         {
             OnTmpfs(R, 40, "ro");
             R.Culprit = "Cannot write into the output folder \"" + R.OutputFolder + "\". ";
         },
         1, "Read-only file system\n"},
        // Memory runs out in a road link of three million points (about 300 MB to convert)
        // under a limit of 96 MB of address space. Not under AddressSanitizer, which reserves
        // terabytes of address space up front.
        {"OutOfMemory",
         [](TRun& R)
         {
#if defined(__SANITIZE_ADDRESS__)
             R.Unsupported = "AddressSanitizer needs more address space than the limit allows";
             return;
#endif
             std::string PosList;
             PosList.reserve(3'000'000 * 12);
             for (int I = 0; I < 3'000'000; ++I)
                 PosList += std::to_string(I % 100000) + (I % 2 == 0 ? " 5 1 " : " 7 2 ");
             R.Gzip(RoadFile, RoadDocument(PosList));
             R.Culprit = "out of memory while reading " + R.Culprit;
             R.Limits.MaxAddressBytes = 96ULL << 20;
         },
         1, "\n"},
    };
    return Rows;
}

void PrintTo(const TBadInput& Row, std::ostream* Stream)
{
    *Stream << Row.Name;
}

class BadInput : public ::testing::TestWithParam<TBadInput>
{
};

TEST_P(BadInput, EndsWithItsOutcomeAndLeavesNoHalfWrittenOutput)
{
    const TBadInput& Row = GetParam();
    TRun Run;
    fixtures::WriteBytes(Run.Output / "highways.mif", EarlierLayer);
    fixtures::WriteBytes(Run.Output / "turns.txt", EarlierTurns);
    Row.Prepare(Run);
    if (!Run.Unsupported.empty())
        GTEST_SKIP() << Run.Unsupported;

    const fixtures::TProcessResult Result = Run.Convert();
    ASSERT_FALSE(Result.TimedOut) << "hang";
    ASSERT_EQ(Result.Signal, 0) << "crash\n" << Result.Err;
    EXPECT_EQ(Result.Status, Row.Status) << Result.Err;
    if (Row.Status == 0)
    {
        // --quiet keeps the closing summary, the last line; the row gives what comes before it.
        ASSERT_FALSE(Result.Err.empty());
        const std::size_t Last = Result.Err.rfind('\n', Result.Err.size() - 2) + 1; // npos + 1: 0
        EXPECT_EQ(Result.Err.substr(0, Last), Row.Message);
        EXPECT_THAT(Result.Err.substr(Last), ::testing::ContainsRegex("^hexmoor: .* written in "));
        for (const std::string& Name : FolderEntries(Run.OutputFolder))
            EXPECT_THAT(Name, ::testing::Not(StartsWith(".hexmoor-"))); // no staging folder left
        const std::string Report = OgrReport(Run.Output / "highways.mif");
        EXPECT_THAT(Report, HasSubstr("Layer name: highways"));
        return;
    }
    // One line: "hexmoor: " and the message, which starts with (or names) the culprit.
    EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
    EXPECT_THAT(Result.Err, StartsWith("hexmoor: " + Run.Culprit)) << Result.Err;
    EXPECT_THAT(Result.Err, HasSubstr(Row.Message));
    EXPECT_THAT(Result.Err, ::testing::Not(HasSubstr("Sanitizer")));
    // A failed write names the output file as the user knows it: neither the product file being
    // read at the time nor the hidden staging folder.
    if (Run.Culprit.starts_with("Cannot write"))
    {
        EXPECT_THAT(Result.Err, ::testing::Not(HasSubstr(Run.Input.Folder())));
        EXPECT_THAT(Result.Err, ::testing::Not(HasSubstr(".hexmoor-")));
        EXPECT_THAT(Result.Err, HasSubstr(Run.OutputFolder));
    }
    // The earlier run's files untouched, nothing else left behind.
    if (Run.OutputFolder == Run.Output.Folder())
    {
        EXPECT_THAT(FolderEntries(Run.OutputFolder),
                    ::testing::ElementsAre("highways.mif", "turns.txt"));
        EXPECT_EQ(fixtures::ReadText(Run.Output / "highways.mif"), EarlierLayer);
        EXPECT_EQ(fixtures::ReadText(Run.Output / "turns.txt"), EarlierTurns);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, BadInput, ::testing::ValuesIn(BadInputs()),
                         [](const ::testing::TestParamInfo<TBadInput>& Info)
                         { return std::string(Info.param.Name); });
} // namespace

namespace
{
// Runs a program as "nobody" (setpriv from util-linux, always present on Debian).
const std::vector<std::string> AsNobody{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                        "--clear-groups"};

// The command line as nobody can start it: in place when the build folder is open to everyone,
// else a copy in Folder (opened to everyone); "" when neither works.
std::string ProgramForNobody(const TTempFolder& Folder)
{
    const auto Starts = [&Folder](const std::string& Program)
    {
        std::vector<std::string> Arguments = AsNobody;
        Arguments.insert(Arguments.end(), {Program, "--version"});
        return fixtures::RunProcess(Arguments, Folder, {0, 60}).Status == 0;
    };
    if (Starts(HEXMOOR_CLI))
        return HEXMOOR_CLI;
    const std::string Copy = Folder / "hexmoor";
    std::error_code Error;
    std::filesystem::copy_file(HEXMOOR_CLI, Copy, Error);
    ::chmod(Folder.Folder().c_str(), 0755);
    ::chmod(Copy.c_str(), 0755);
    return !Error && Starts(Copy) ? Copy : std::string();
}

} // namespace

// An unreadable file needs a user that permissions bind. Root reads everything, so under root
// the command line runs as nobody, with the input folder opened to it for reading and the output
// folder for writing.
TEST(BadInputAsUser, AnUnreadableFileIsNamed)
{
    TRun Run;
    Run.Gzip(RoadFile, RoadDocument(Line3D));
    ::chmod(Run.Culprit.c_str(), 0);
    const TTempFolder Programs("hostile_program");
    if (::geteuid() == 0)
    {
        ASSERT_EQ(::access(AsNobody.front().c_str(), X_OK), 0) << "setpriv (util-linux) is missing";
        const std::string Program = ProgramForNobody(Programs);
        ASSERT_NE(Program, "") << "nobody cannot start " HEXMOOR_CLI " or a copy of it";
        Run.Launcher = AsNobody;
        Run.Program = Program;
        ::chmod(Run.Input.Folder().c_str(), 0755);
        ::chmod(Run.Output.Folder().c_str(), 0777);
    }
    const fixtures::TProcessResult Result = Run.Convert();
    EXPECT_EQ(Result.Status, 1);
    EXPECT_THAT(Result.Err, StartsWith("hexmoor: " + Run.Culprit + ": "));
    EXPECT_THAT(FolderEntries(Run.Output.Folder()), ::testing::IsEmpty());
}

TEST(BadInputAsUser, AReadOnlyOutputFolderIsNamed)
{
    TRun Run;
    fixtures::WriteGzip(Run.Input / RoadFile, RoadDocument(Line3D));
    // Root writes into folders without write permission; /proc refuses new files even to root.
    if (::geteuid() == 0)
        Run.OutputFolder = "/proc/";
    else
        ::chmod(Run.Output.Folder().c_str(), 0555);
    const fixtures::TProcessResult Result = Run.Convert();
    ::chmod(Run.Output.Folder().c_str(), 0755);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_THAT(Result.Err,
                StartsWith("hexmoor: Cannot write into the output folder \"" + Run.OutputFolder));
}

// One road link of ten million points: converted whole, within a stated memory limit. The
// decompressed document, the parsed points and the object text each hold the feature once, so
// the peak grows with the largest feature, not with the file count or the run's length.
TEST(HugeFeature, TenMillionPointsConvertWithinTheMemoryLimit)
{
    constexpr int PointCount = 10'000'000;
#if defined(__SANITIZE_ADDRESS__)
    constexpr long LimitKiB = 3L << 20; // shadow memory and quarantine come on top
#else
    constexpr long LimitKiB = 1L << 20; // 1 GiB
#endif
    TRun Run;
    std::string PosList;
    PosList.reserve(static_cast<std::size_t>(PointCount) * 12);
    for (int I = 0; I < PointCount; ++I)
    {
        PosList += std::to_string(I % 100000);
        PosList += I % 2 == 0 ? " 5 1 " : " 7 2 ";
    }
    Run.Gzip(RoadFile, RoadDocument(PosList));
    PosList = std::string();
    Run.Limits.TimeoutSeconds = 500;

    const fixtures::TProcessResult Result = Run.Convert();
    ASSERT_FALSE(Result.TimedOut);
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_LT(Result.PeakMemoryKiB, LimitKiB);
    RecordProperty("PeakMemoryKiB", std::to_string(Result.PeakMemoryKiB));

    const std::string Report = OgrReport(Run.Output / "highways.mif", "-so");
    EXPECT_THAT(Report, HasSubstr("Feature Count: 1"));
}

// A decompression bomb in another encoding: a UTF-16 document of 128 MB in a gzip file of 1 MB.
// It is converted while it is read, so the peak stays far below the size of the document (which
// reading it whole would need one and a half times: as read and in UTF-8). The file is written
// piece by piece, so that this process is small when the command line is forked from it (a
// child's peak includes its parent's memory at the fork).
TEST(HugeDocument, AUtf16DocumentConvertsWithinBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr long LimitKiB = 160L << 10; // shadow memory and quarantine come on top
#else
    constexpr long LimitKiB = 64L << 10;
#endif
    const auto Utf16 = [](const std::string& Text)
    {
        std::string Wide(2 * Text.size(), '\0');
        for (std::size_t I = 0; I < Text.size(); ++I)
            Wide[2 * I] = Text[I];
        return Wide;
    };
    std::string Document = fixtures::Document(fixtures::RoadLink("featureMember", Toid1, Line3D));
    Document.replace(Document.find("UTF-8"), 5, "UTF-16");
    const std::size_t Body = Document.find("<os:featureMember>");
    std::string Filler;
    for (int I = 0; I < (1 << 20) / 16; ++I)
        Filler += "<!-- filler -->\n";
    Filler = Utf16(Filler); // 2 MB

    TRun Run;
    Run.Culprit = Run.Input / RoadFile;
    gzFile File = ::gzopen(Run.Culprit.c_str(), "wb1");
    ASSERT_NE(File, nullptr);
    const auto Write = [File](const std::string& Bytes)
    { return ::gzwrite(File, Bytes.data(), static_cast<unsigned>(Bytes.size())) > 0; };
    bool Written = Write("\xFF\xFE" + Utf16(Document.substr(0, Body)));
    for (int I = 0; I < 64; ++I)
        Written = Written && Write(Filler);
    Written = Written && Write(Utf16(Document.substr(Body)));
    ASSERT_EQ(::gzclose(File), Z_OK);
    ASSERT_TRUE(Written);
    Filler = std::string();

    const fixtures::TProcessResult Result = Run.Convert();
    ASSERT_FALSE(Result.TimedOut);
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_LT(Result.PeakMemoryKiB, LimitKiB);
    RecordProperty("PeakMemoryKiB", std::to_string(Result.PeakMemoryKiB));
    const std::string Report = OgrReport(Run.Output / "highways.mif", "-so");
    EXPECT_THAT(Report, HasSubstr("Feature Count: 1"));
}
