// SPDX-License-Identifier: MIT
// Whole conversions of small input folders, through RunConversion and through the command line.
#include "app/conversion.h"
#include "e2e/fixtures.h"
#include "test_support/temp_folder.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shapefil.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace hexmoor;
using test_support::FolderEntries;
using test_support::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;

namespace
{
const std::string A = "4000000000000001";
const std::string B = "4000000000000002";
const std::string C = "4000000000000003";
const std::string D = "4000000000000004";
const std::string E = "4000000000000005";
const std::string Line3D = "100 200 10 150 200 12 150 250 11";

class TCapturingLog final : public LogSink
{
public:
    void AppendLogLine(std::string_view Text) override { Lines.emplace_back(Text); }
    void PumpMessages() override { ++Pumps; }
    std::vector<std::string> Lines;
    int Pumps = 0;
};

struct TCommandResult
{
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Standard output of a shell command, and its exit status.
std::string ReadCommand(const std::string& Command, int& Status)
{
    std::string Out;
    FILE* Pipe = ::popen(Command.c_str(), "r");
    if (Pipe == nullptr)
    {
        Status = -1;
        return Out;
    }
    std::array<char, 4096> Chunk{};
    std::size_t Read = 0;
    while ((Read = std::fread(Chunk.data(), 1, Chunk.size(), Pipe)) > 0)
        Out.append(Chunk.data(), Read);
    const int Result = ::pclose(Pipe);
    Status = WIFEXITED(Result) ? WEXITSTATUS(Result) : -1;
    return Out;
}

// What ogrinfo (GDAL) reports of the layer "highways" of a file; Options "-al -q" or "-so".
std::string Ogrinfo(const std::string& Path, const std::string& Options)
{
    int Status = 0;
    std::string Report = ReadCommand("ogrinfo -ro " + Options + " '" + Path + "' highways", Status);
    EXPECT_EQ(Status, 0) << Path;
    return Report;
}

// Runs the command line with Arguments; standard error goes to a file of Scratch.
TCommandResult RunCli(const std::string& Arguments, const TTempFolder& Scratch)
{
    const std::string ErrPath = Scratch / "stderr.txt";
    const std::string Command = std::string(HEXMOOR_CLI) + " " + Arguments + " 2>'" + ErrPath + "'";
    TCommandResult Result;
    Result.Out = ReadCommand(Command, Result.Status);
    Result.Err = fixtures::ReadText(ErrPath);
    return Result;
}

std::string Quoted(const std::string& Path)
{
    return "'" + Path + "'";
}

// The TOID (second value) of every data line of a MID file.
std::vector<std::string> MidToids(const std::string& MidPath)
{
    std::vector<std::string> Toids;
    for (const std::string& Line : fixtures::Lines(fixtures::ReadText(MidPath)))
    {
        const std::size_t First = Line.find(',');
        const std::size_t Second = Line.find(',', First + 1);
        std::string Toid = Line.substr(First + 1, Second - First - 1);
        if (!Toid.empty() && Toid.front() == '"')
            Toid = Toid.substr(1, Toid.size() - 2);
        Toids.push_back(Toid);
    }
    return Toids;
}

ConversionSettings MifSettings(const TTempFolder& Input, const TTempFolder& Output)
{
    ConversionSettings Settings;
    Settings.inputFolder = Input.Folder();
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    Settings.paths = false;
    Settings.turns = false;
    Settings.ferries = false;
    return Settings;
}

const char* const DateTimePattern = ".*[0-9].*:[0-9][0-9].*";
} // namespace

TEST(Conversion, SingleRoadLinkFileLogsItsPathBetweenStartAndEndTimes)
{
    TTempFolder Input("e2e_single_in");
    TTempFolder Output("e2e_single_out");
    const std::string File = Input / "H_Roads_RoadLink_FULL_001.gml.gz";
    fixtures::WriteGzip(File, fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D) +
                                                 fixtures::RoadLink("featureMember", B, Line3D)));
    TCapturingLog Log;
    const TConversionSummary Summary = RunConversion(MifSettings(Input, Output), Log);
    EXPECT_THAT(Log.Lines,
                ElementsAre(MatchesRegex(DateTimePattern), File, MatchesRegex(DateTimePattern)));
    EXPECT_EQ(Summary.Records.Road, 2);
    EXPECT_FALSE(Summary.LayerFull);
    EXPECT_THAT(Summary.OutputFiles, ElementsAre("highways.mid", "highways.mif"));
    // Only the layer is written, no staging folder is left, records numbered in file order.
    EXPECT_THAT(FolderEntries(Output.Folder()), ElementsAre("highways.mid", "highways.mif"));
    const auto Lines = fixtures::Lines(fixtures::ReadText(Output / "highways.mid"));
    ASSERT_THAT(Lines, SizeIs(2));
    EXPECT_THAT(Lines[0], ::testing::StartsWith("1," + A + ","));
    EXPECT_THAT(Lines[1], ::testing::StartsWith("2," + B + ","));
}

TEST(Conversion, NewestChangeFolderWinsOverOlderOnesAndTheSupply)
{
    TTempFolder Input("e2e_change_in");
    TTempFolder Output("e2e_change_out");
    using fixtures::RoadLink;
    fixtures::WriteGzip(Input / "H_Rrami_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(RoadLink("featureMember", A, Line3D, "SUPPLY A") +
                                           RoadLink("featureMember", B, Line3D, "SUPPLY B") +
                                           RoadLink("featureMember", C, Line3D, "SUPPLY C") +
                                           RoadLink("featureMember", D, Line3D, "SUPPLY D")));
    fixtures::WriteGzip(Input / "COU1/H_Rrami_RoadLink_COU_001.gml.gz",
                        fixtures::Document(RoadLink("replace", B, Line3D, "COU1 B") +
                                               RoadLink("insert", E, Line3D, "COU1 E") +
                                               RoadLink("replace", C, Line3D, "COU1 C"),
                                           true));
    fixtures::WriteGzip(Input / "COU2/H_Rrami_RoadLink_COU_Delete_001.gml.gz",
                        fixtures::Document(RoadLink("delete", A, Line3D, "COU2 A"), true));
    fixtures::WriteGzip(Input / "COU2/H_Rrami_RoadLink_COU_001.gml.gz",
                        fixtures::Document(RoadLink("replace", B, Line3D, "COU2 B"), true));
    TCapturingLog Log;
    RunConversion(MifSettings(Input, Output), Log);
    EXPECT_THAT(Log.Lines,
                ElementsAre(::testing::_, Input / "COU2/H_Rrami_RoadLink_COU_Delete_001.gml.gz",
                            Input / "COU2/H_Rrami_RoadLink_COU_001.gml.gz",
                            Input / "COU1/H_Rrami_RoadLink_COU_001.gml.gz",
                            Input / "H_Rrami_RoadLink_FULL_001.gml.gz", ::testing::_));
    const std::string Mid = fixtures::ReadText(Output / "highways.mid");
    EXPECT_THAT(MidToids(Output / "highways.mid"), ElementsAre(B, E, C, D));
    EXPECT_THAT(Mid, HasSubstr("\"COU2 B\""));
    EXPECT_THAT(Mid, HasSubstr("\"COU1 C\""));
    EXPECT_THAT(Mid, ::testing::Not(HasSubstr("SUPPLY A")));
    EXPECT_THAT(Mid, ::testing::Not(HasSubstr("COU1 B")));

    // Without change folders only the supply counts.
    ConversionSettings Settings = MifSettings(Input, Output);
    Settings.changeFolders = false;
    RunConversion(Settings, Log);
    EXPECT_THAT(MidToids(Output / "highways.mid"), ElementsAre(A, B, C, D));
}

// A vehicle restriction is keyed by its road link. Replacing or withdrawing the restriction in
// an update must not hide the road link itself, which the update does not touch.
TEST(Conversion, AnUpdatedVehicleRestrictionKeepsItsRoadLink)
{
    TTempFolder Input("e2e_vr_in");
    TTempFolder Output("e2e_vr_out");
    const auto Restriction =
        [](const std::string& Operation, const std::string& Road, const std::string& Metres)
    {
        return "<os:" + Operation +
               "><ram:RestrictionForVehicles gml:id=\"osgb5000000000000009\">" +
               "<net:networkRef><network:PointReference><net:element xlink:href=\"#osgb" + Road +
               "\"/></network:PointReference></net:networkRef><tn:measure uom=\"m\">" + Metres +
               "</tn:measure><tn:restrictionType xlink:title=\"maximum height\"/>" +
               "</ram:RestrictionForVehicles></os:" + Operation + ">";
    };
    fixtures::WriteGzip(Input / "H_Rrami_RestrictionForVehicles_FULL_001.gml.gz",
                        fixtures::Document(Restriction("featureMember", A, "4.0") +
                                           Restriction("featureMember", B, "3.0")));
    fixtures::WriteGzip(Input / "COU1/H_Rrami_RestrictionForVehicles_COU_001.gml.gz",
                        fixtures::Document(Restriction("replace", A, "4.5"), true));
    fixtures::WriteGzip(Input / "COU1/H_Rrami_RestrictionForVehicles_COU_Delete_001.gml.gz",
                        fixtures::Document(Restriction("delete", B, "3.0"), true));
    fixtures::WriteGzip(Input / "H_Rrami_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D, "A") +
                                           fixtures::RoadLink("featureMember", B, Line3D, "B")));
    TCapturingLog Log;
    ConversionSettings Settings = MifSettings(Input, Output);
    Settings.restrictionFormat = TRestrictionFormat::Metric;
    RunConversion(Settings, Log);
    EXPECT_THAT(MidToids(Output / "highways.mid"), ElementsAre(A, B));
    const std::vector<std::string> Records =
        fixtures::Lines(fixtures::ReadText(Output / "highways.mid"));
    ASSERT_THAT(Records, SizeIs(2));
    // The seven restriction values close the record: the replaced height, the deleted one gone.
    EXPECT_THAT(Records[0], ::testing::EndsWith(",4.5,0,0,0,0,0,0"));
    EXPECT_THAT(Records[1], ::testing::EndsWith(",0,0,0,0,0,0,0"));
}

// A run that was killed leaves its hidden staging folder behind; the next run into the same
// folder removes it.
TEST(Conversion, RemovesStagingFoldersOfRunsThatNoLongerExist)
{
    TTempFolder Input("e2e_stale_in");
    TTempFolder Output("e2e_stale_out");
    fixtures::WriteGzip(Input / "H_Rrami_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D, "A")));
    const std::string Abandoned = Output / ".hexmoor-999999999.partial";
    std::filesystem::create_directories(Abandoned);
    fixtures::WriteBytes(Abandoned + "/highways.mif", "half");
    TCapturingLog Log;
    RunConversion(MifSettings(Input, Output), Log);
    EXPECT_FALSE(std::filesystem::exists(Abandoned));
    EXPECT_TRUE(std::filesystem::exists(Output / "highways.mif"));
}

TEST(Conversion, TurnsOnWithoutTurnFilesWritesAnEmptyTurnsFile)
{
    TTempFolder Input("e2e_turns_in");
    TTempFolder Output("e2e_turns_out");
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
    ConversionSettings Settings = MifSettings(Input, Output);
    Settings.turns = true;
    TCapturingLog Log;
    RunConversion(Settings, Log);
    ASSERT_THAT(Log.Lines, SizeIs(4));
    EXPECT_EQ(Log.Lines[2], "Writing turn restrictions");
    EXPECT_THAT(FolderEntries(Output.Folder()),
                ElementsAre("highways.mid", "highways.mif", "turns.txt"));
    EXPECT_EQ(std::filesystem::file_size(Output / "turns.txt"), 0U);
}

TEST(Conversion, ReportsProgressPerFileWithDecompressedBytes)
{
    class TRecordingProgress final : public TProgressSink
    {
    public:
        void OnProgress(const TProgress& Progress) override
        {
            Events.push_back(
                std::string(Progress.Stage) + " " + std::to_string(Progress.FileIndex) + "/" +
                std::to_string(Progress.FileCount) + " " + std::to_string(Progress.BytesDone) +
                "/" + std::to_string(Progress.BytesTotal));
        }
        std::vector<std::string> Events;
    };
    TTempFolder Input("e2e_progress_in");
    TTempFolder Output("e2e_progress_out");
    const std::string First = fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D));
    const std::string Second = fixtures::Document(fixtures::RoadLink("featureMember", B, Line3D) +
                                                  fixtures::RoadLink("featureMember", C, Line3D));
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz", First);
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_002.gml.gz", Second);
    TCapturingLog Log;
    TRecordingProgress Progress;
    RunConversion(MifSettings(Input, Output), Log, &Progress);
    const std::string Total = std::to_string(First.size() + Second.size());
    EXPECT_THAT(Progress.Events,
                ElementsAre("road links 1/2 0/" + Total,
                            "road links 1/2 " + std::to_string(First.size()) + "/" + Total,
                            "road links 2/2 " + std::to_string(First.size()) + "/" + Total,
                            "road links 2/2 " + Total + "/" + Total));
}

// A long file reports where it stands every few thousand features, not only at its end: the
// bytes read grow within the file and stay below its size until it is done.
TEST(Conversion, ReportsProgressWithinALongFile)
{
    class TRecordingProgress final : public TProgressSink
    {
    public:
        void OnProgress(const TProgress& Progress) override { Bytes.push_back(Progress.BytesDone); }
        std::vector<std::uint64_t> Bytes;
    };
    TTempFolder Input("e2e_progress_long_in");
    TTempFolder Output("e2e_progress_long_out");
    std::string Links;
    for (int i = 0; i < 9000; ++i)
        Links +=
            fixtures::RoadLink("featureMember", std::to_string(4000000000100000LL + i), Line3D);
    const std::string Document = fixtures::Document(Links);
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz", Document);
    TCapturingLog Log;
    TRecordingProgress Progress;
    RunConversion(MifSettings(Input, Output), Log, &Progress);
    // Before the file, twice within it, at its end. The XML is parsed a little ahead of the
    // conversion, so the second report within the file may already count the whole file.
    ASSERT_EQ(Progress.Bytes.size(), 4u);
    EXPECT_EQ(Progress.Bytes.front(), 0u);
    EXPECT_GT(Progress.Bytes[1], 0u);
    EXPECT_LT(Progress.Bytes[1], Document.size());
    EXPECT_GE(Progress.Bytes[2], Progress.Bytes[1]);
    EXPECT_LE(Progress.Bytes[2], Document.size());
    EXPECT_EQ(Progress.Bytes.back(), Document.size());
}

TEST(Conversion, RefusesToRunWithoutAnOutputFormat)
{
    TTempFolder Input("e2e_format_in");
    TTempFolder Output("e2e_format_out");
    ConversionSettings Settings = MifSettings(Input, Output);
    Settings.outputFormat = static_cast<TLayerFormat>(200); // no format
    TCapturingLog Log;
    EXPECT_THROW(RunConversion(Settings, Log), std::invalid_argument);
    EXPECT_THAT(Log.Lines, IsEmpty());
    EXPECT_THAT(FolderEntries(Output.Folder()), IsEmpty());

    Settings.outputFormat = TLayerFormat::MIF;
    Settings.outputCharset = static_cast<TOutputCharset>(OutputCharsets().size()); // none
    EXPECT_THROW(RunConversion(Settings, Log), std::invalid_argument);
    EXPECT_THAT(Log.Lines, IsEmpty());
    EXPECT_THAT(FolderEntries(Output.Folder()), IsEmpty());
}

TEST(Conversion, ASecondRunWritesTheSameFiles)
{
    TTempFolder Input("e2e_repeat_in");
    TTempFolder Output("e2e_repeat_out");
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D) +
                                           fixtures::RoadLink("featureMember", B, Line3D)));
    TCapturingLog Log;
    RunConversion(MifSettings(Input, Output), Log);
    const std::string First =
        fixtures::ReadText(Output / "highways.mid") + fixtures::ReadText(Output / "highways.mif");
    RunConversion(MifSettings(Input, Output), Log);
    EXPECT_EQ(fixtures::ReadText(Output / "highways.mid") +
                  fixtures::ReadText(Output / "highways.mif"),
              First);
}

// UTF-8 Text (characters of one or two bytes) in UTF-16 or UTF-32 (UnitSize 2 or 4) of either
// byte order, after a byte order mark.
std::string Widened(const std::string& Text, int UnitSize, bool BigEndian)
{
    std::vector<std::uint32_t> Codes{0xFEFF};
    for (std::size_t I = 0; I < Text.size(); ++I)
    {
        const auto Lead = static_cast<std::uint8_t>(Text[I]);
        if (Lead < 0x80)
            Codes.push_back(Lead);
        else
            Codes.push_back(((Lead & 0x1FU) << 6) | (static_cast<std::uint8_t>(Text[++I]) & 0x3FU));
    }
    std::string Out;
    for (const std::uint32_t Code : Codes)
        for (int K = 0; K < UnitSize; ++K)
            Out += static_cast<char>(Code >> (8 * (BigEndian ? UnitSize - 1 - K : K)));
    return Out;
}

// A document in UTF-16 or UTF-32 of either byte order, or in ISO-8859-1, is converted as it is
// read into the records of the same document in UTF-8.
TEST(Conversion, ADocumentGivesTheSameRecordsInEveryEncoding)
{
    const std::string Utf8 =
        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D, "L\xC3\x94N Y FELIN") +
                           fixtures::RoadLink("featureMember", B, Line3D, "CAF\xC3\x89 ROAD"));
    const auto Declaring = [&Utf8](const std::string& Encoding)
    {
        std::string Text = Utf8;
        Text.replace(Text.find("UTF-8"), 5, Encoding);
        return Text;
    };
    std::string Latin1 = Declaring("ISO-8859-1");
    Latin1.replace(Latin1.find("\xC3\x94"), 2, "\xD4");
    Latin1.replace(Latin1.find("\xC3\x89"), 2, "\xC9");
    const std::pair<const char*, std::string> Documents[] = {
        {"UTF-8", Utf8},
        {"UTF-16LE", Widened(Declaring("UTF-16"), 2, false)},
        {"UTF-16BE", Widened(Declaring("UTF-16"), 2, true)},
        {"UTF-32LE", Widened(Declaring("UTF-32"), 4, false)},
        {"UTF-32BE", Widened(Declaring("UTF-32"), 4, true)},
        {"ISO-8859-1", Latin1},
    };
    std::string Expected;
    for (const auto& [Name, Document] : Documents)
    {
        SCOPED_TRACE(Name);
        TTempFolder Input("e2e_encoding_in");
        TTempFolder Output("e2e_encoding_out");
        fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz", Document);
        TCapturingLog Log;
        const TConversionSummary Summary = RunConversion(MifSettings(Input, Output), Log);
        EXPECT_EQ(Summary.Records.Road, 2);
        const std::string Records = fixtures::ReadText(Output / "highways.mid");
        if (Expected.empty())
        {
            Expected = Records;
            EXPECT_THAT(Expected,
                        HasSubstr("\"L\xD4N Y FELIN\"")); // WindowsLatin1, as the MIF says
        }
        EXPECT_EQ(Records, Expected);
    }
}

TEST(CommandLine, ConvertsToMifThatAnIndependentReaderOpens)
{
    TTempFolder Input("cli_ok_in");
    TTempFolder Output("cli_ok_out");
    const std::string File = Input / "H_Roads_RoadLink_FULL_001.gml.gz";
    fixtures::WriteGzip(File, fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D) +
                                                 fixtures::RoadLink("featureMember", B, Line3D)));
    const TCommandResult Result =
        RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output.Folder()) +
                   " --format MIF --no-paths --no-ferries",
               Output);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    const auto Lines = fixtures::Lines(Result.Out);
    EXPECT_THAT(Lines, ElementsAre(MatchesRegex(DateTimePattern), File, "Writing turn restrictions",
                                   MatchesRegex(DateTimePattern)));
    EXPECT_THAT(Result.Err, HasSubstr("the layer was written as MIF"));
    EXPECT_THAT(Result.Err, HasSubstr("2 road and 0 ferry link records and 0 turn restrictions "
                                      "(0 lines of turns.txt) written"));

    const std::string Report = Ogrinfo(Output / "highways.mif", "-al -q");
    EXPECT_THAT(Report, HasSubstr("TOID (String) = " + A));
    EXPECT_THAT(Report, HasSubstr("TOID (String) = " + B));
    EXPECT_THAT(Report, HasSubstr("LINESTRING (100 200,150 200,150 250)"));
}

// The closing line names what the product delivered but the layer does not carry, only when
// there is some.
TEST(CommandLine, TheClosingLineCountsDuplicateLinksAndRestrictionsOnNoWrittenLink)
{
    TTempFolder Input("cli_counts_in");
    TTempFolder Output("cli_counts_out");
    for (const std::string Theme : {"Roads", "Rrami"})
        fixtures::WriteGzip(Input / ("H_" + Theme + "_RoadLink_FULL_001.gml.gz"),
                            fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
    fixtures::WriteGzip(
        Input / "H_Rrami_RestrictionForVehicles_FULL_001.gml.gz",
        fixtures::Document(
            fixtures::PointRestriction("featureMember", "5000000000000901", A, "4") +
            fixtures::PointRestriction("featureMember", "5000000000000902", B, "4") +
            fixtures::PointRestriction("featureMember", "5000000000000903", C, "4")));
    const std::string Arguments = "convert " + Quoted(Input.Folder()) + " " +
                                  Quoted(Output.Folder()) + " --format mif --no-paths --no-turns";
    const TCommandResult Result = RunCli(Arguments, Output);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_THAT(Result.Err, MatchesRegex(".*1 road and 0 ferry link records written in [0-9.]+ s; "
                                         "1 duplicate link skipped; 2 vehicle restrictions on no "
                                         "written road link\n"));
    std::filesystem::remove(Input / "H_Roads_RoadLink_FULL_001.gml.gz");
    std::filesystem::remove(Input / "H_Rrami_RestrictionForVehicles_FULL_001.gml.gz");
    const TCommandResult Plain = RunCli(Arguments, Output);
    EXPECT_THAT(Plain.Err,
                MatchesRegex(".*1 road and 0 ferry link records written in [0-9.]+ s\n"));
}

// Decimal measures are written as the file gives them: 2.3 m is 230 cm (not 229.99999...), in
// metres and in decimetres.
TEST(CommandLine, RestrictionMeasuresKeepTheirDecimalValueInBothFormats)
{
    TTempFolder Input("cli_measure_in");
    TTempFolder Output("cli_measure_out");
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
    fixtures::WriteGzip(
        Input / "H_Rrami_RestrictionForVehicles_FULL_001.gml.gz",
        fixtures::Document(
            fixtures::PointRestriction("featureMember", "5000000000000901", A, "4.1") +
            fixtures::PointRestriction("featureMember", "5000000000000902", A, "2.3",
                                       "maximum width") +
            fixtures::PointRestriction("featureMember", "5000000000000903", A, "8.2",
                                       "maximum length")));
    const std::string Arguments = "convert " + Quoted(Input.Folder()) + " " +
                                  Quoted(Output.Folder()) +
                                  " --format mif --no-paths --no-turns --restriction-format ";
    const struct
    {
        const char* Format;
        const char* Values;
    } Rows[] = {{"metric", ",4.1,2.3,0,0,0,0,8.2"}, {"byte", ",41,23,0,0,0,0,82"}};
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Format);
        const TCommandResult Result = RunCli(Arguments + Row.Format, Output);
        EXPECT_EQ(Result.Status, 0) << Result.Err;
        const auto Lines = fixtures::Lines(fixtures::ReadText(Output / "highways.mid"));
        ASSERT_THAT(Lines, SizeIs(1));
        EXPECT_THAT(Lines[0], HasSubstr(Row.Values));
    }
}

// Another run holding the output folder's lock (here flock(1), from util-linux) makes a run
// stop at once, leaving the folder alone.
TEST(CommandLine, ARunIntoAFolderAnotherRunHoldsIsRefused)
{
    TTempFolder Input("cli_lock_in");
    TTempFolder Output("cli_lock_out");
    TTempFolder Logs("cli_lock_logs");
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
    const std::string ErrPath = Logs / "stderr.txt";
    TCommandResult Result;
    Result.Out = ReadCommand("flock " + Quoted(Output / ".hexmoor.lock") + " " +
                                 Quoted(HEXMOOR_CLI) + " convert " + Quoted(Input.Folder()) + " " +
                                 Quoted(Output.Folder()) + " --format mif 2>" + Quoted(ErrPath),
                             Result.Status);
    Result.Err = fixtures::ReadText(ErrPath);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "hexmoor: The output folder \"" + Output.Folder() +
                              "\" is in use by another hexmoor run. Wait for it to end or choose "
                              "another folder.\n");
    EXPECT_THAT(FolderEntries(Output.Folder()), ElementsAre(".hexmoor.lock"));
}

// "turns.txt" belongs to the layer beside it: a run without turns retires an earlier one. The
// layer files of another format stay, named in a warning.
TEST(CommandLine, ARunWithoutTurnsRetiresTheEarlierTurnsFileAndNamesOtherLayers)
{
    TTempFolder Input("cli_retire_in");
    TTempFolder Output("cli_retire_out");
    TTempFolder Logs("cli_retire_logs");
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
    const std::string Folders = Quoted(Input.Folder()) + " " + Quoted(Output.Folder());
    ASSERT_EQ(RunCli("convert " + Folders + " --format mif --no-paths --quiet", Logs).Status, 0);
    ASSERT_TRUE(std::filesystem::exists(Output / "turns.txt"));

    const TCommandResult Second =
        RunCli("convert " + Folders + " --format gml2 --no-turns --no-paths --quiet", Logs);
    EXPECT_EQ(Second.Status, 0) << Second.Err;
    EXPECT_THAT(fixtures::Lines(Second.Err),
                ElementsAre("hexmoor: warning: the output folder still holds highways.mif and "
                            "highways.mid of an earlier run in another format",
                            ::testing::StartsWith("hexmoor: 0 path, 0 connecting, 1 road")));
    EXPECT_THAT(FolderEntries(Output.Folder()),
                ElementsAre("highways.gfs", "highways.mid", "highways.mif", "highways.xml",
                            "highways.xsd"));
}

// What the run goes on from but the user should know of is said on standard error, one
// "hexmoor: warning: " line each (also with --quiet), and counted in the closing line; the log
// on standard output keeps its lines.
TEST(CommandLine, WarningsAreSaidAndCounted)
{
    const std::string NoAverageSpeeds =
        "hexmoor: warning: average speeds were asked for, but the input folder holds no "
        "Highways_AverageSpeed_GB.csv: the layer has no average speed fields\n";
    const std::string NoSpeedLimits =
        "hexmoor: warning: speed limits were asked for, but the input folder holds neither "
        "Highways_SpeedLimits_GB.csv nor a shapefile with the fields Os_link_id and Speed: the "
        "layer has no SpeedLimit field\n";
    const std::string Duplicated = "hexmoor: warning: " + A + " was duplicated\n";
    const std::string NoPaths =
        "hexmoor: warning: the input folder holds no file of the Paths theme "
        "(*_Paths_PathLink_*, *_Paths_ConnectingLink_*, *_Paths_ConnectingNode_*.gml.gz): the "
        "layer has no path or connecting links\n";
    const std::string NoTurns =
        "hexmoor: warning: the input folder holds no turn restriction file "
        "(*_Rrami_TurnRestriction_*.gml.gz, of a RAMI order): turns.txt is empty\n";
    // Without a turn restriction file (turns read) or --no-paths (no Paths theme) in Options,
    // the run warns of what the folder lacks.
    const std::string Without = " --no-turns --no-paths";
    const struct
    {
        const char* Name;
        std::string Options;
        bool DuplicateLink;   // the road link file holds A twice, a turn restriction names it
        std::string Warnings; // the warning lines, in order
        std::string Counted;  // the end of the closing line
    } Rows[] = {
        {"NoWarning", Without, false, "", " s\n"},
        {"NoTurnRestrictionFile", " --no-paths", false, NoTurns, " s, 1 warning\n"},
        {"NoPathTheme", " --no-turns", false, NoPaths, " s, 1 warning\n"},
        {"NoPathThemeNorTurnRestrictionFile", "", false, NoPaths + NoTurns, " s, 2 warnings\n"},
        {"AverageSpeedsWithoutTheirTable", Without + " --average-speeds both", false,
         NoAverageSpeeds, " s, 1 warning\n"},
        {"SpeedLimitsWithoutTheirTable", Without + " --speed-limits", false, NoSpeedLimits,
         " s, 1 warning\n"},
        {"ADuplicatedLink", " --no-paths", true, Duplicated, " s, 1 warning\n"},
        {"ThreeWarnings", " --no-paths --speed-limits --average-speeds average", true,
         NoAverageSpeeds + NoSpeedLimits + Duplicated, " s, 3 warnings\n"},
        {"QuietStillWarnsAndCounts", Without + " --speed-limits --quiet", false, NoSpeedLimits,
         " s, 1 warning\n"},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        TTempFolder Input("cli_warn_in");
        TTempFolder Output("cli_warn_out");
        std::string Links = fixtures::RoadLink("featureMember", A, Line3D);
        if (Row.DuplicateLink)
        {
            // A link is known to be duplicated when a turn restriction names it.
            Links += fixtures::RoadLink("featureMember", A, Line3D) +
                     fixtures::RoadLink("featureMember", B, "150 250 11 200 250 11");
            fixtures::WriteGzip(
                Input / "H_Rrami_TurnRestriction_FULL_001.gml.gz",
                fixtures::Document("<os:featureMember>\n<ram:TurnRestriction "
                                   "gml:id=\"osgb6000000000000001\">\n"
                                   "  <net:networkRef>\n    <net:LinkReference>\n"
                                   "      <net:element xlink:href=\"#osgb" +
                                   A +
                                   "\"/>\n    </net:LinkReference>\n  </net:networkRef>\n"
                                   "  <net:networkRef>\n    <net:LinkReference>\n"
                                   "      <net:element xlink:href=\"#osgb" +
                                   B +
                                   "\"/>\n    </net:LinkReference>\n  </net:networkRef>\n"
                                   "  <ram:restriction>No Turn</ram:restriction>\n"
                                   "</ram:TurnRestriction>\n</os:featureMember>\n"));
        }
        fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz", fixtures::Document(Links));
        const TCommandResult Result =
            RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output.Folder()) +
                       " --format mif" + Row.Options,
                   Output);
        EXPECT_EQ(Result.Status, 0) << Result.Err;
        // --quiet leaves out the log and the format line, not the warnings and the summary.
        const bool Quiet = Row.Options.find("--quiet") != std::string::npos;
        const std::string Closing =
            Quiet ? "hexmoor: 0 path, "
                  : "hexmoor: the layer was written as MIF\nhexmoor: 0 path, ";
        EXPECT_THAT(Result.Err, ::testing::StartsWith(Row.Warnings + Closing));
        EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'),
                  std::count(Row.Warnings.begin(), Row.Warnings.end(), '\n') + (Quiet ? 1 : 2));
        EXPECT_EQ(Result.Out.empty(), Quiet);
        EXPECT_THAT(Result.Err, ::testing::EndsWith(Row.Counted));
        if (Row.DuplicateLink)
        {
            EXPECT_THAT(fixtures::Lines(Result.Out), ::testing::Contains(A + " was duplicated"));
        }
    }
}

TEST(CommandLine, AFileThatIsNotGzipEndsTheRunAndLeavesNoOutput)
{
    TTempFolder Input("cli_bad_in");
    TTempFolder Output("cli_bad_out");
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
    const std::string Bad = Input / "H_Roads_RoadLink_FULL_002.gml.gz";
    fixtures::WriteBytes(Bad, "this is not gzip");
    fixtures::WriteBytes(Output / "turns.txt", "from an earlier run\r\n");
    const TCommandResult Result =
        RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output.Folder()) +
                   " --format mif --no-paths --no-turns",
               Output);
    EXPECT_EQ(Result.Status, 1);
    const auto Lines = fixtures::Lines(Result.Out);
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), Bad); // no end time after the failing file
    EXPECT_EQ(Result.Err, "hexmoor: " + Bad + ": not a gzip file\n");
    // Neither a layer nor a new "turns.txt"; the earlier run's file is untouched.
    EXPECT_THAT(FolderEntries(Output.Folder()), ElementsAre("stderr.txt", "turns.txt"));
    EXPECT_EQ(fixtures::ReadText(Output / "turns.txt"), "from an earlier run\r\n");
}

TEST(CommandLine, ReaderErrorsNameTheFile)
{
    TTempFolder Input("cli_dim_in");
    TTempFolder Output("cli_dim_out");
    const std::string File = Input / "H_Roads_RoadLink_FULL_001.gml.gz";
    struct Row
    {
        std::string Dimension;
        std::string Message;
    };
    const Row Rows[] = {
        {"0", "srsDimension 0 is not valid: a position needs at least 2 coordinates"},
        {"-2", "srsDimension -2 is not valid: a position needs at least 2 coordinates"},
        {"three", "'three' is not a valid integer value for srsDimension"},
    };
    for (const Row& R : Rows)
    {
        fixtures::WriteGzip(File, fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D,
                                                                        "X", R.Dimension)));
        const TCommandResult Result =
            RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output.Folder()) +
                       " --format mif --no-paths --no-turns --quiet",
                   Output);
        EXPECT_EQ(Result.Status, 1) << R.Dimension;
        EXPECT_EQ(Result.Err, "hexmoor: " + File + ": " + R.Message + "\n") << R.Dimension;
        EXPECT_THAT(FolderEntries(Output.Folder()), ElementsAre("stderr.txt"));
    }
}

TEST(CommandLine, UsageErrorsAndVersion)
{
    TTempFolder Scratch("cli_usage");
    EXPECT_EQ(RunCli("--version", Scratch).Out, "hexmoor 1.13\n");
    // A usage error is one "hexmoor: " line on standard error and exit status 2; a misspelt
    // subcommand or option is named with the valid one nearest to it.
    const std::string SchemaRule = "is not allowed: use 1 to 63 lower-case letters, digits and "
                                   "underscores, not starting with a digit (a name SQL would need "
                                   "quoted is refused)\n";
    const std::string PgRule = "hexmoor: The connection string given with --pg cannot be read: ";
    const struct
    {
        std::string Arguments;
        std::string Err;
    } Rows[] = {
        {"", "hexmoor: A subcommand is required\n"},
        {"conver a b", "hexmoor: unknown subcommand \"conver\"; did you mean \"convert\"?\n"},
        {"-v", "hexmoor: unknown option \"-v\"; did you mean \"--version\"?\n"},
        {"convert a b --formt mif",
         "hexmoor: unknown option \"--formt\"; did you mean \"--format\"?\n"},
        {"convert a b --format mif --no-turn",
         "hexmoor: unknown option \"--no-turn\"; did you mean \"--no-turns\"?\n"},
        {"convert a b --qiuet", "hexmoor: unknown option \"--qiuet\"; did you mean \"--quiet\"?\n"},
        {"convert a b --zzzzzzzz", "hexmoor: unknown option \"--zzzzzzzz\"; see hexmoor --help\n"},
        {"--format mif convert a b",
         "hexmoor: option \"--format\" of convert goes after the subcommand; did you mean "
         "\"hexmoor convert --format mif a b\"?\n"},
        {"convert only-one-folder", "hexmoor: OUTPUT_DIR is required\n"},
        {"convert a b --format dxf",
         "hexmoor: --format: dxf not in {mif,shp,tab,gml2,gpkg,osm,osm-xml,pgrouting}\n"},
        {"convert a b --format pgrouting --pg x --schema Routing",
         "hexmoor: The schema name \"Routing\" " + SchemaRule},
        {"convert a b --format=pgrouting --pg=x --schema=2net",
         "hexmoor: The schema name \"2net\" " + SchemaRule},
        // A connection string libpq cannot read: the keyword is named, no value is repeated.
        {"convert a b --format pgrouting --pg 'hots=db.example password=secret'",
         PgRule + "libpq knows no keyword \"hots\"\n"},
        {"convert a b --format pgrouting --pg 'host=db.example password=secret x'",
         PgRule + "a word is not followed by \"=\" (write keyword=value, and a value with "
                  "blanks in single quotes)\n"},
        {"convert a b --format pgrouting --pg 'postgresql://gis:secret@db.example/r?hots=1'",
         PgRule + "libpq knows no keyword \"hots\" (a parameter of the URI)\n"},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Arguments);
        const TCommandResult Result = RunCli(Row.Arguments, Scratch);
        EXPECT_EQ(Result.Status, 2);
        EXPECT_EQ(Result.Err, Row.Err);
        EXPECT_THAT(Result.Out, IsEmpty());
    }
    EXPECT_EQ(RunCli("convert a b --state Closed", Scratch).Status, 2);
    const TCommandResult Help = RunCli("convert --help", Scratch);
    EXPECT_EQ(Help.Status, 0);
    EXPECT_THAT(Help.Out, HasSubstr("--average-speeds"));
    const TCommandResult Missing =
        RunCli("convert " + Quoted(Scratch / "nowhere") + " " + Quoted(Scratch.Folder()), Scratch);
    EXPECT_EQ(Missing.Status, 1);
    EXPECT_THAT(Missing.Err, HasSubstr("is not a folder"));
    EXPECT_THAT(Missing.Out, IsEmpty());
}

// A folder that holds neither product is refused naming the files of both.
TEST(CommandLine, AnEmptyFolderNamesTheFilesOfEveryProduct)
{
    TTempFolder Input("cli_empty_in");
    TTempFolder Output("cli_empty_out");
    const TCommandResult Result =
        RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output.Folder()), Output);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_THAT(Result.Err,
                ::testing::StartsWith("hexmoor: No road link file in the input folder"));
    EXPECT_THAT(Result.Err, HasSubstr("*_Roads_RoadLink_FULL_???.gml.gz"));
    EXPECT_THAT(Result.Err, ::testing::EndsWith(
                                "; no OS NGD Transport tables (trn_*.gpkg, trn_*.csv) either\n"));
}

// --quiet leaves out the log (file names, time stamps) and keeps the closing summary; a missing
// output folder is made.
TEST(CommandLine, QuietPrintsTheSummaryOnlyIntoAFolderItMakes)
{
    TTempFolder Input("cli_quiet_in");
    TTempFolder Scratch("cli_quiet_out");
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
    fixtures::WriteGzip(Input / "H_Rrami_TurnRestriction_FULL_001.gml.gz", fixtures::Document(""));
    const std::string Output = Scratch / "new/out";
    const TCommandResult Result = RunCli("convert " + Quoted(Input.Folder()) + " " +
                                             Quoted(Output) + " --format mif --no-paths --quiet",
                                         Scratch);
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_THAT(Result.Out, IsEmpty());
    EXPECT_THAT(fixtures::Lines(Result.Err),
                ElementsAre(::testing::StartsWith("hexmoor: 0 path, 0 connecting, 1 road")));
    EXPECT_THAT(FolderEntries(Output), ElementsAre("highways.mid", "highways.mif", "turns.txt"));
}

// --log takes the log off standard output into a file, also with --quiet; a log file that cannot
// be made ends the run before anything is read.
TEST(CommandLine, LogGoesIntoTheFileNamed)
{
    TTempFolder Input("cli_log_in");
    TTempFolder Output("cli_log_out");
    TTempFolder Scratch("cli_log_scratch");
    const std::string RoadFile = Input / "H_Roads_RoadLink_FULL_001.gml.gz";
    fixtures::WriteGzip(RoadFile,
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
    for (const char* Quiet : {"", " --quiet"})
    {
        SCOPED_TRACE(Quiet);
        const std::string Log = Scratch / "run.log";
        const TCommandResult Result =
            RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output.Folder()) +
                       " --format mif --log " + Quoted(Log) + Quiet,
                   Scratch);
        ASSERT_EQ(Result.Status, 0) << Result.Err;
        EXPECT_THAT(Result.Out, IsEmpty());
        const std::vector<std::string> Lines = fixtures::Lines(fixtures::ReadText(Log));
        ASSERT_EQ(Lines.size(), 4u); // start time, the file, "Writing turn restrictions", end time
        EXPECT_EQ(Lines[1], RoadFile);
        EXPECT_EQ(Lines[2], "Writing turn restrictions");
    }
    const std::string Unwritable = Scratch / "no/such/folder/run.log";
    const TCommandResult Refused =
        RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output.Folder()) +
                   " --format mif --log " + Quoted(Unwritable),
               Scratch);
    EXPECT_EQ(Refused.Status, 1);
    EXPECT_THAT(fixtures::Lines(Refused.Err),
                ElementsAre("hexmoor: cannot write the log file \"" + Unwritable +
                            "\": No such file or directory"));
}

TEST(CommandLine, ShapefileWithSpeedsOfBothDirectionsHasAFieldForEveryValue)
{
    TTempFolder Input("cli_shp_in");
    TTempFolder Output("cli_shp_out");
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D) +
                                           fixtures::RoadLink("featureMember", B, Line3D)));
    fixtures::WriteBytes(Input / "Highways_AverageSpeed_GB.csv",
                         "RoadLinkId,Length,Directionality,Confidence,AM_A,AM_B,PM_A,PM_B,OP_A,"
                         "OP_B,EV_A,EV_B,NT_A,NT_B,WE_A,WE_B\r\n"
                         "osgb" +
                             A + ",10.5,both directions,0.9,40,60,30,,0,50,48,48,32,32,64,\r\n");
    const TCommandResult Result =
        RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output.Folder()) +
                   " --format shp --average-speeds both --no-paths --no-turns --quiet",
               Output);
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    const std::string Report = Ogrinfo(Output / "highways.shp", "-al -q");
    // The fourth column gets its own field; the twelve speeds follow in mph.
    EXPECT_THAT(Report, HasSubstr("Confidence (Real) = 0.9"));
    EXPECT_THAT(Report, HasSubstr("MoFr0709A (Real) = 24.9"));
    EXPECT_THAT(Report, HasSubstr("MoFr1016A (Real) = 0.0"));
    EXPECT_THAT(Report, HasSubstr("SaSu0719B (Real) = 0.0"));
    EXPECT_THAT(Report, HasSubstr("MoSu1923A (Real) = 29.8"));
}

TEST(CommandLine, AConnectingLinkOnAnUnknownNodeNamesTheFileTheLinkAndTheNode)
{
    TTempFolder Input("cli_node_in");
    TTempFolder Output("cli_node_out");
    fixtures::WriteGzip(Input / "H_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
    fixtures::WriteGzip(Input / "H_Paths_ConnectingNode_FULL_001.gml.gz", fixtures::Document(""));
    const std::string File = Input / "H_Paths_ConnectingLink_FULL_001.gml.gz";
    fixtures::WriteGzip(
        File,
        fixtures::Document("<os:featureMember>\n<highway:ConnectingLink gml:id=\"osgb"
                           "5000000000000077\">\n"
                           "  <highway:connectingNode xlink:href=\"#osgb5000000000000088\"/>\n"
                           "  <highway:geometry>\n    <gml:LineString>\n"
                           "      <gml:posList srsDimension=\"3\">1 2 3 4 5 6</gml:posList>\n"
                           "    </gml:LineString>\n  </highway:geometry>\n"
                           "</highway:ConnectingLink>\n</os:featureMember>\n"));
    const TCommandResult Result = RunCli("convert " + Quoted(Input.Folder()) + " " +
                                             Quoted(Output.Folder()) + " --format mif --no-turns",
                                         Output);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_THAT(Result.Err, ::testing::StartsWith("hexmoor: " + File + ": "));
    EXPECT_THAT(Result.Err, HasSubstr("5000000000000077"));
    EXPECT_THAT(Result.Err, HasSubstr("5000000000000088"));
    EXPECT_EQ(fixtures::Lines(Result.Out).back(), File);
    EXPECT_THAT(FolderEntries(Output.Folder()), ElementsAre("stderr.txt"));
}

// The sample data set carries its speed limits as delivered, a shapefile. Its records give the
// SpeedLimit values of the same table exported to "Highways_SpeedLimits_GB.csv" (read here with
// shapelib), and that CSV is read instead of the shapefile when both are there.
TEST(CommandLine, TheSpeedLimitShapefileGivesTheValuesOfItsCsvExport)
{
    const std::string Samples = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";
    TTempFolder Input("cli_limits_in");
    TTempFolder Output("cli_limits_out");
    std::filesystem::copy(Samples, Input.Path(), std::filesystem::copy_options::recursive);
    const auto Convert = [&](const std::string& Name)
    {
        std::filesystem::create_directories(Output / Name);
        const TCommandResult Result =
            RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output / Name) +
                       " --format mif --speed-limits --quiet",
                   Output);
        EXPECT_EQ(Result.Status, 0) << Result.Err;
        return fixtures::ReadText(Output / (Name + "/highways.mid"));
    };
    const std::string FromShapefile = Convert("shapefile");

    DBFHandle Table = DBFOpen((Input / "Highways_SpeedLimits_GB.dbf").c_str(), "rb");
    ASSERT_NE(Table, nullptr);
    const int Id = DBFGetFieldIndex(Table, "Os_link_id");
    const int Speed = DBFGetFieldIndex(Table, "Speed");
    std::string Csv = "Os_link_id,Speed\r\n";
    for (int Record = 0; Record < DBFGetRecordCount(Table); ++Record)
        Csv += std::string(DBFReadStringAttribute(Table, Record, Id)) + "," +
               std::to_string(DBFReadIntegerAttribute(Table, Record, Speed)) + "\r\n";
    ASSERT_GT(DBFGetRecordCount(Table), 200);
    DBFClose(Table);
    fixtures::WriteBytes(Input / "Highways_SpeedLimits_GB.csv", Csv);
    EXPECT_EQ(Convert("csv"), FromShapefile);

    // A CSV without rows beside the shapefile: no link has a limit, so every value changes.
    fixtures::WriteBytes(Input / "Highways_SpeedLimits_GB.csv", "Os_link_id,Speed\r\n");
    EXPECT_NE(Convert("empty_csv"), FromShapefile);
}

TEST(CommandLine, TheSampleDataSetConvertsToMifWithConsecutiveRecordNumbers)
{
    const std::string Samples = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";
    if (!std::filesystem::is_directory(Samples))
        GTEST_SKIP() << "no sample data set";
    TTempFolder Output("cli_samples_out");
    const TCommandResult Result = RunCli(
        "convert " + Quoted(Samples) + " " + Quoted(Output.Folder()) + " --format mif", Output);
    ASSERT_EQ(Result.Status, 0) << Result.Err;

    // The log: start time, the files of every stage newest first, the turn output, end time.
    const auto Log = fixtures::Lines(Result.Out);
    ASSERT_GE(Log.size(), 4U);
    EXPECT_EQ(Log[Log.size() - 2], "Writing turn restrictions");
    int LastFolder = 99;
    std::string Stage;
    for (std::size_t I = 1; I + 2 < Log.size(); ++I)
    {
        const std::string Name = std::filesystem::path(Log[I]).filename().string();
        const std::string Kind = Name.substr(Name.find('_', Name.find('_') + 1));
        const std::string Theme = Kind.substr(
            0, Kind.find("_COU") < Kind.find("_FULL") ? Kind.find("_COU") : Kind.find("_FULL"));
        if (Theme != Stage)
        {
            Stage = Theme;
            LastFolder = 99;
        }
        const std::string Parent = std::filesystem::path(Log[I]).parent_path().filename().string();
        const int Folder = Parent.rfind("COU", 0) == 0 ? std::stoi(Parent.substr(3)) : 0;
        EXPECT_LE(Folder, LastFolder) << Log[I];
        LastFolder = Folder;
    }

    // Every record is numbered from 1 on across the link kinds, and an independent reader
    // finds as many features as were written.
    const auto Mid = fixtures::Lines(fixtures::ReadText(Output / "highways.mid"));
    for (std::size_t I = 0; I < Mid.size(); ++I)
        ASSERT_EQ(Mid[I].substr(0, Mid[I].find(',')), std::to_string(I + 1));
    const std::string Report = Ogrinfo(Output / "highways.mif", "-so");
    EXPECT_THAT(Report, HasSubstr("Feature Count: " + std::to_string(Mid.size())));
    EXPECT_THAT(
        Result.Err,
        HasSubstr(std::to_string(fixtures::Lines(fixtures::ReadText(Output / "turns.txt")).size()) +
                  " lines of turns.txt) written"));
}

namespace
{
// Welsh names: w and y with circumflex (U+0174 to U+0177) are not in Windows-1252.
const std::string WelshName = "Ffordd T\xC5\xB7 G\xC5\xB5yn";
const std::string WelshIn1252 = "Ffordd T? G?yn";
// 125 bytes in UTF-8, more than the 96 of Roadname: cut after the 45th w, at 95 bytes.
std::string LongWelshName(int Count)
{
    std::string Name = "\xC5\xB4\xC5\xB7 ";
    for (int i = 0; i < Count; ++i)
        Name += "\xC5\xB5";
    return Name;
}

class TWarningLog final : public LogSink
{
public:
    void AppendLogLine(std::string_view) override {}
    void OnWarning(std::string_view Text) override { Warnings.emplace_back(Text); }
    std::vector<std::string> Warnings;
};

// The road link file of A (Welsh name), B (English name) and C (a long Welsh name).
void WriteWelshRoads(const TTempFolder& Input, const std::string& More = "")
{
    fixtures::WriteGzip(
        Input / "H_Roads_RoadLink_FULL_001.gml.gz",
        fixtures::Document(
            fixtures::RoadLink("featureMember", A, Line3D, WelshName) +
            fixtures::RoadLink("featureMember", B, "150 250 11 200 250 11") +
            fixtures::RoadLink("featureMember", C, "200 250 11 250 250 11", LongWelshName(60)) +
            More));
}

// The Roadname values as GDAL reads them, in record order.
std::vector<std::string> RoadNames(const std::string& Path)
{
    int Status = 0;
    const std::string Report = ReadCommand("ogrinfo -ro -al -q '" + Path + "' 2>/dev/null", Status);
    EXPECT_EQ(Status, 0) << Path;
    std::vector<std::string> Names;
    for (const std::string& Line : fixtures::Lines(Report))
        if (const std::size_t At = Line.find("Roadname (String) = "); At != std::string::npos)
            Names.push_back(Line.substr(At + 20));
    return Names;
}
} // namespace

// The run counts the characters the code page replaced and the records holding them, names the
// first three links once each (a split link is one link) and warns once; in UTF-8 nothing is
// replaced.
TEST(Conversion, CountsTheCharactersTheCodePageCannotHold)
{
    TTempFolder Input("e2e_charset_in");
    // D closes on itself and is written in two pieces, each with one replaced character; E is a
    // fourth link whose TOID is not named.
    WriteWelshRoads(Input,
                    fixtures::RoadLink("featureMember", D,
                                       "300 300 1 400 300 1 400 400 1 300 300 1", "\xC5\xB6") +
                        fixtures::RoadLink("featureMember", E, Line3D, "\xC5\xB4"));
    const struct
    {
        TOutputCharset Charset;
        std::int64_t Characters;
        std::int32_t Records;
        std::vector<std::string> Warnings;
    } Rows[] = {
        {TOutputCharset::Windows1252,
         67,
         5,
         {"67 characters in 5 records could not be written in code page 1252 and were replaced "
          "by \"?\" (first: " +
          A + ", " + C + ", " + D + "); use --charset utf-8 to keep them"}},
        {TOutputCharset::UTF8, 0, 0, {}},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(OutputCharsetInfo(Row.Charset).Caption);
        TTempFolder Output("e2e_charset_out");
        ConversionSettings Settings = MifSettings(Input, Output);
        Settings.outputCharset = Row.Charset;
        TWarningLog Log;
        const TConversionSummary Summary = RunConversion(Settings, Log);
        EXPECT_EQ(Summary.Records.Road, 6);
        EXPECT_EQ(Summary.ReplacedCharacters, Row.Characters);
        EXPECT_EQ(Summary.RecordsWithReplacedCharacters, Row.Records);
        EXPECT_EQ(Log.Warnings, Row.Warnings);
        EXPECT_EQ(Summary.Warnings, static_cast<std::int32_t>(Row.Warnings.size()));
    }
}

// Through the command line in every format with a code page: the default writes "?" and warns
// with advice the format can follow, --charset utf-8 keeps the names, which GDAL reads back, and
// declares UTF-8 in the format's own way. A TAB table in UTF-8 is written only where the MapInfo
// module can declare it so; elsewhere (GDAL 3.6) the run is refused before anything is written.
TEST(CommandLine, NamesOutsideTheCodePageAreReplacedWithAWarningOrKeptInUtf8)
{
    TTempFolder Input("cli_charset_in");
    WriteWelshRoads(Input);
    const std::string Warning =
        "hexmoor: warning: 64 characters in 2 records could not be written in code page 1252 and "
        "were replaced by \"?\" (first: " +
        A + ", " + C + "); ";
    // The advice names what the format written can do: TAB keeps UTF-8 only with a capable
    // MapInfo module, so it names the formats that keep it.
    const std::string Advice = "use --charset utf-8 to keep them\n";
    const std::string TabAdvice = "to keep them use --format mif or shp with --charset utf-8, or "
                                  "--format gml2 or gpkg (TAB in UTF-8 needs a MapInfo module "
                                  "that writes it)\n";
    const std::string CutName = LongWelshName(45); // 95 bytes: a 46th w would end at 97
    const struct
    {
        const char* Format;
        const char* Charset; // empty: the default
        const char* Layer;
        bool Utf8;
    } Rows[] = {
        {"mif", "", "highways.mif", false},
        {"mif", "utf-8", "highways.mif", true},
        {"shp", "", "highways.shp", false},
        {"shp", "UTF-8", "highways.shp", true},
        {"tab", "", "highways.tab", false},
        {"tab", "utf-8", "highways.tab", true},
        {"mif", "windows-1252", "highways.mif", false},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(std::string(Row.Format) + " " + Row.Charset);
        TTempFolder Output("cli_charset_out");
        const std::string Charset = *Row.Charset ? std::string(" --charset ") + Row.Charset : "";
        const TCommandResult Result =
            RunCli("convert " + Quoted(Input.Folder()) + " " + Quoted(Output.Folder()) +
                       " --no-paths --no-turns --format " + Row.Format + Charset,
                   Output);
        const std::string Layer = Output / Row.Layer;
        if (std::string(Row.Format) == "tab" && Row.Utf8 && Result.Status != 0)
        {
            // Refused before the first file is read: nothing but the command's own files.
            EXPECT_EQ(Result.Status, 1);
            EXPECT_THAT(Result.Err,
                        ::testing::StartsWith(
                            "hexmoor: The MapInfo module cannot write \"" + Output.Folder() +
                            "highways.tab\" in the character set UTF-8: the MapInfo "
                            "driver of GDAL "));
            EXPECT_THAT(Result.Err,
                        ::testing::EndsWith(" cannot write tables in UTF-8 (it would declare them "
                                            "\"Neutral\"); write TAB in Windows-1252, or MIF or "
                                            "SHP in UTF-8\n"));
            EXPECT_THAT(fixtures::Lines(Result.Out), SizeIs(1)); // the start time only
            EXPECT_THAT(FolderEntries(Output.Folder()), ElementsAre("stderr.txt"));
            continue;
        }
        ASSERT_EQ(Result.Status, 0) << Result.Err;
        if (Row.Utf8)
        {
            EXPECT_THAT(Result.Err, Not(HasSubstr("warning")));
            EXPECT_THAT(RoadNames(Layer), ElementsAre(WelshName, "HIGH STREET", CutName));
        }
        else
        {
            EXPECT_THAT(Result.Err,
                        ::testing::StartsWith(
                            Warning + (std::string(Row.Format) == "tab" ? TabAdvice : Advice)));
            EXPECT_THAT(Result.Err, ::testing::EndsWith(" s, 1 warning\n"));
            EXPECT_THAT(RoadNames(Layer),
                        ElementsAre(WelshIn1252, "HIGH STREET", "?? " + std::string(60, '?')));
        }
        const std::string Format = Row.Format;
        if (Format == "mif")
        {
            // No byte order mark: the header names the character set.
            const std::string Header = fixtures::ReadText(Layer);
            EXPECT_THAT(Header,
                        ::testing::StartsWith(Row.Utf8 ? "Version 1520\r\n" : "Version 300\r\n"));
            EXPECT_THAT(Header, HasSubstr(Row.Utf8 ? "CharSet \"UTF-8\"\r\n"
                                                   : "CharSet \"WindowsLatin1\"\r\n"));
            EXPECT_THAT(fixtures::ReadText(Output / "highways.mid"),
                        HasSubstr(Row.Utf8 ? WelshName : WelshIn1252));
        }
        if (Format == "shp")
        {
            EXPECT_EQ(fixtures::ReadText(Output / "highways.cpg"), Row.Utf8 ? "UTF-8" : "1252");
            // The dBase language driver byte: 0x03 is Windows-1252, UTF-8 has none.
            EXPECT_EQ(fixtures::ReadText(Output / "highways.dbf").at(29), Row.Utf8 ? '\0' : '\x03');
        }
        if (Format == "tab")
        {
            EXPECT_THAT(fixtures::ReadText(Layer),
                        HasSubstr(Row.Utf8 ? "!charset UTF-8" : "!charset WindowsLatin1"));
        }
    }
}

// The sketch of a run holds one line per written record, each kind as counted, one-way roads
// marked; without asking for it a run keeps none.
TEST(Conversion, SketchOfTheSampleHoldsEveryWrittenRecord)
{
    TTempFolder Output("e2e_sketch_out");
    ConversionSettings Settings;
    Settings.inputFolder = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    TCapturingLog Log;
    EXPECT_EQ(RunConversion(Settings, Log).Sketch, nullptr);

    Settings.sketch = true;
    const TConversionSummary Summary = RunConversion(Settings, Log);
    ASSERT_NE(Summary.Sketch, nullptr);
    const TNetworkSketch& Sketch = *Summary.Sketch;
    const auto& PerKind = Sketch.LinesPerKind();
    const auto Count = [&](TSketchKind Kind) { return PerKind[static_cast<std::size_t>(Kind)]; };
    EXPECT_EQ(Count(TSketchKind::Path), Summary.Records.Path);
    EXPECT_EQ(Count(TSketchKind::Connecting), Summary.Records.Connecting);
    EXPECT_EQ(Count(TSketchKind::Ferry), Summary.Records.Ferry);
    EXPECT_EQ(static_cast<std::int64_t>(Sketch.LineCount()),
              Summary.Records.Path + Summary.Records.Connecting + Summary.Records.Road +
                  Summary.Records.Ferry);
    EXPECT_GT(Count(TSketchKind::ARoad), 0);
    std::size_t OneWay = 0;
    for (std::size_t i = 0; i < Sketch.LineCount(); ++i)
        OneWay += Sketch.Line(i).OneWay ? 1 : 0;
    EXPECT_GT(OneWay, 0u);
    // British National Grid metres, inside Great Britain.
    const TFloatRect Bounds = Sketch.Bounds();
    EXPECT_GT(Bounds.xmin, 0.0);
    EXPECT_LT(Bounds.xmax, 700000.0);
    EXPECT_GT(Bounds.ymax, Bounds.ymin);
}
