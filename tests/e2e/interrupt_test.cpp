// SPDX-License-Identifier: MIT
// Stopping a run: SIGINT and SIGTERM to the command line in the middle of a conversion, and a
// cancel request to RunConversion from the log (the window's Cancel button uses the same token).
#include "app/conversion.h"
#include "e2e/fixtures.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace hexmoor;
using test_support::FolderEntries;
using test_support::TTempFolder;
using ::testing::ElementsAre;

namespace
{
const std::string Line3D = "100 200 10 150 200 12 150 250 11";

// A road link file that takes the command line a long while to read but little disk: the same
// block of features (one open road link, the rest prospective ones that are read and not
// written) compressed once and repeated as gzip members, which read as one document.
void WriteLongRoadLinkFile(const std::string& Path, int Blocks)
{
    const std::string Marker = "<!--features-->";
    const std::string Whole = fixtures::Document(Marker);
    const std::size_t At = Whole.find(Marker);
    std::string Features;
    std::string Prospective = fixtures::RoadLink("featureMember", "4000000000000002", Line3D);
    Prospective.replace(Prospective.find(">Open<"), 6, ">Prospective<");
    Features += fixtures::RoadLink("featureMember", "4000000000000001", Line3D);
    while (Features.size() < (std::size_t{1} << 20))
        Features += Prospective;
    const std::string Block = fixtures::GzipMember(Features);
    std::string File = fixtures::GzipMember(Whole.substr(0, At));
    for (int i = 0; i < Blocks; ++i)
        File += Block;
    File += fixtures::GzipMember(Whole.substr(At + Marker.size()));
    fixtures::WriteBytes(Path, File);
}

// The command line as a child process whose standard output and error go to files of Logs.
class TRunningCli
{
public:
    TRunningCli(const std::vector<std::string>& Arguments, const TTempFolder& Logs)
        : FOutPath(Logs / "stdout.txt"), FErrPath(Logs / "stderr.txt")
    {
        std::vector<char*> Argv;
        Argv.push_back(const_cast<char*>(HEXMOOR_CLI));
        for (const std::string& Argument : Arguments)
            Argv.push_back(const_cast<char*>(Argument.c_str()));
        Argv.push_back(nullptr);
        FChild = ::fork();
        if (FChild == 0)
        {
            // The program keeps a signal its caller ignores: a test started in the background of
            // a script (SIGINT ignored) must not pass that on.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            const int Out = ::open(FOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int Err = ::open(FErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (Out < 0 || Err < 0 || ::dup2(Out, STDOUT_FILENO) < 0 ||
                ::dup2(Err, STDERR_FILENO) < 0)
                ::_exit(126);
            ::execv(Argv[0], Argv.data());
            ::_exit(127);
        }
    }
    ~TRunningCli()
    {
        if (FChild > 0)
        {
            ::kill(FChild, SIGKILL);
            ::waitpid(FChild, nullptr, 0);
        }
    }
    TRunningCli(const TRunningCli&) = delete;
    TRunningCli& operator=(const TRunningCli&) = delete;

    bool Started() const { return FChild > 0; }
    pid_t Process() const { return FChild; }
    // Waits (at most Limit) until the log on standard output holds Text.
    bool WaitForLog(const std::string& Text, std::chrono::seconds Limit) const
    {
        const auto Deadline = std::chrono::steady_clock::now() + Limit;
        while (fixtures::ReadText(FOutPath).find(Text) == std::string::npos)
        {
            if (std::chrono::steady_clock::now() > Deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Waits (at most Limit) for the end of the child; its exit status, or -1 when it did not
    // exit by itself (killed by a signal, or by this call at the limit).
    int Wait(std::chrono::seconds Limit)
    {
        const auto Deadline = std::chrono::steady_clock::now() + Limit;
        int Status = 0;
        while (::waitpid(FChild, &Status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > Deadline)
            {
                ::kill(FChild, SIGKILL);
                ::waitpid(FChild, &Status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FChild = -1;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    std::string Err() const { return fixtures::ReadText(FErrPath); }

private:
    std::string FOutPath;
    std::string FErrPath;
    pid_t FChild = -1;
};

struct TInterrupt
{
    const char* Name;
    int Signal;
    int Status;
};

class Interrupted : public ::testing::TestWithParam<TInterrupt>
{
};

// SIGINT (Ctrl+C) or SIGTERM while the road links are read: the run stops at the next feature,
// removes its staging folder and the lock, and leaves the earlier output as it was.
TEST_P(Interrupted, LeavesTheOutputFolderAsItWas)
{
    const TInterrupt& Row = GetParam();
    TTempFolder Input("cli_interrupt_in");
    TTempFolder Output("cli_interrupt_out");
    TTempFolder Logs("cli_interrupt_logs");
    const std::string RoadLinks = Input / "H_Roads_RoadLink_FULL_001.gml.gz";
    WriteLongRoadLinkFile(RoadLinks, 2048); // 2 GiB of GML, tens of seconds to read
    fixtures::WriteBytes(Output / "highways.mif", "earlier layer\n");
    fixtures::WriteBytes(Output / "highways.mid", "earlier values\n");
    fixtures::WriteBytes(Output / "turns.txt", "earlier turns\n");

    // Road links only: without paths and turns, which the folder lacks (a warning otherwise).
    TRunningCli Run(
        {"convert", Input.Folder(), Output.Folder(), "--format", "mif", "--no-paths", "--no-turns"},
        Logs);
    ASSERT_TRUE(Run.Started());
    // The path is logged just before the file is read: the run is then inside its walk.
    ASSERT_TRUE(Run.WaitForLog(RoadLinks, std::chrono::seconds(60)));
    ASSERT_EQ(::kill(Run.Process(), Row.Signal), 0);
    EXPECT_EQ(Run.Wait(std::chrono::seconds(60)), Row.Status);
    EXPECT_EQ(Run.Err(), "hexmoor: interrupted\n");
    EXPECT_THAT(FolderEntries(Output.Folder()),
                ElementsAre("highways.mid", "highways.mif", "turns.txt"));
    EXPECT_EQ(fixtures::ReadText(Output / "highways.mif"), "earlier layer\n");
    EXPECT_EQ(fixtures::ReadText(Output / "highways.mid"), "earlier values\n");
    EXPECT_EQ(fixtures::ReadText(Output / "turns.txt"), "earlier turns\n");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Interrupted,
                         ::testing::Values(TInterrupt{"SIGINT", SIGINT, 130},
                                           TInterrupt{"SIGTERM", SIGTERM, 143}),
                         [](const ::testing::TestParamInfo<TInterrupt>& Info)
                         { return std::string(Info.param.Name); });

// Cancels the run when a file whose path holds Trigger is about to be read.
class TCancellingLog final : public LogSink
{
public:
    TCancellingLog(TCancelToken& Token, std::string Trigger)
        : FToken(Token), FTrigger(std::move(Trigger))
    {
    }
    void AppendLogLine(std::string_view Text) override
    {
        Lines.emplace_back(Text);
        if (Text.find(FTrigger) != std::string_view::npos)
            FToken.Cancel();
    }
    void PumpMessages() override {}
    std::vector<std::string> Lines;

private:
    TCancelToken& FToken;
    std::string FTrigger;
};

// A cancel requested while a stage runs stops the run before the next feature, whichever
// stage it is: the run throws ERunCancelled, publishes nothing and leaves no staging folder.
TEST(Conversion, ACancelStopsTheRunAtTheNextFeatureOfAnyStage)
{
    const std::string A = "4000000000000001";
    for (const std::string Trigger : {"RestrictionForVehicles", "TurnRestriction", "RoadLink"})
    {
        SCOPED_TRACE(Trigger);
        TTempFolder Input("e2e_cancel_in");
        TTempFolder Output("e2e_cancel_out");
        fixtures::WriteGzip(Input / "H_Rrami_RestrictionForVehicles_FULL_001.gml.gz",
                            fixtures::Document(fixtures::PointRestriction(
                                "featureMember", "5000000000000001", A, "3.5")));
        fixtures::WriteGzip(Input / "H_Rrami_TurnRestriction_FULL_001.gml.gz",
                            fixtures::Document(""));
        fixtures::WriteGzip(Input / "H_Rrami_RoadLink_FULL_001.gml.gz",
                            fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D)));
        fixtures::WriteBytes(Output / "turns.txt", "earlier turns\n");
        ConversionSettings Settings;
        Settings.inputFolder = Input.Folder();
        Settings.outputFolder = Output.Folder();
        Settings.outputFormat = TLayerFormat::MIF;
        TCancelToken Token;
        TCancellingLog Log(Token, Trigger);
        EXPECT_THROW(RunConversion(Settings, Log, nullptr, &Token), ERunCancelled);
        EXPECT_THAT(FolderEntries(Output.Folder()), ElementsAre("turns.txt"));
        // Nothing was read after the file during which the run was cancelled.
        ASSERT_FALSE(Log.Lines.empty());
        EXPECT_NE(Log.Lines.back().find(Trigger), std::string::npos) << Log.Lines.back();
    }
}
} // namespace
