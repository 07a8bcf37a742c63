// SPDX-License-Identifier: MIT
// The command line: fills the conversion settings from its arguments and runs a conversion.
//
// Exit status: 0 success, 1 the run failed, 2 bad usage, 3 the layer became full and only part
// of the data was written. The run's log lines go to standard output as the run writes them;
// messages, the progress display and the closing summary go to standard error.
#include "app/conversion.h"
#include "app/settings.h"
#include "app/version.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int ExitSuccess = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitLayerFull = 3;

std::string Lower(std::string Text)
{
    for (char& C : Text)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return Text;
}

std::string WithSeparator(std::string Folder)
{
    if (!Folder.empty() && Folder.back() != '/')
        Folder += '/';
    return Folder;
}

// Progress on one terminal line of standard error, erased before every log line.
class TTerminalOutput final : public hexmoor::LogSink, public hexmoor::TProgressSink
{
public:
    explicit TTerminalOutput(bool ShowProgress) : FShowProgress(ShowProgress) {}

    void AppendLogLine(std::string_view Text) override
    {
        ClearProgress();
        std::cout << Text << '\n';
    }
    void PumpMessages() override { std::cout.flush(); }
    // Warnings go to standard error, also with --quiet, after the log written so far.
    void OnWarning(std::string_view Text) override
    {
        ClearProgress();
        std::cout.flush();
        std::cerr << "hexmoor: warning: " << Text << '\n';
    }

    void OnProgress(const hexmoor::TProgress& Progress) override
    {
        if (!FShowProgress)
            return;
        std::cout.flush();
        constexpr double MB = 1024.0 * 1024.0;
        std::fprintf(stderr, "\r\033[K%.*s: file %d of %d, %.1f of %.1f MB",
                     static_cast<int>(Progress.Stage.size()), Progress.Stage.data(),
                     Progress.FileIndex, Progress.FileCount,
                     static_cast<double>(Progress.BytesDone) / MB,
                     static_cast<double>(Progress.BytesTotal) / MB);
        std::fflush(stderr);
        FLineShown = true;
    }

    void ClearProgress()
    {
        if (!FLineShown)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        FLineShown = false;
    }

private:
    bool FShowProgress;
    bool FLineShown = false;
};

// The command-line names of the layer formats, in their order.
std::vector<std::string> FormatNames()
{
    std::vector<std::string> Names;
    for (const hexmoor::TLayerFormatInfo& Row : hexmoor::LayerFormats())
        Names.emplace_back(Row.CommandName);
    return Names;
}

// "1 duplicate link", "2 duplicate links".
std::string Counted(std::int32_t Count, const std::string& Noun)
{
    return std::to_string(Count) + " " + Noun + (Count == 1 ? "" : "s");
}

std::string Summary(const hexmoor::TConversionSummary& Result, bool Turns)
{
    std::string Line = "hexmoor: " + std::to_string(Result.Records.Path) + " path, " +
                       std::to_string(Result.Records.Connecting) + " connecting, " +
                       std::to_string(Result.Records.Road) + " road and " +
                       std::to_string(Result.Records.Ferry) + " ferry link records";
    if (Turns)
        Line += ", " + std::to_string(Result.TurnLinesWritten) + " turn restrictions";
    char Seconds[32];
    std::snprintf(Seconds, sizeof(Seconds), "%.1f", Result.ElapsedSeconds);
    Line += " written in " + std::string(Seconds) + " s";
    // What the product delivered but the layer does not carry, said only when there is some:
    // links delivered in two themes (a Roads and a RAMI order) and written once, restrictions
    // whose road links were all left out.
    if (Result.DuplicateLinksSkipped > 0)
        Line += "; " + Counted(Result.DuplicateLinksSkipped, "duplicate link") + " skipped";
    if (Result.RestrictionsWithoutRecord > 0)
        Line += "; " + Counted(Result.RestrictionsWithoutRecord, "vehicle restriction") +
                " on no written road link";
    if (!Result.Database.empty())
    {
        Line += "; loaded into " + Result.Database + ": " + std::to_string(Result.Vertices) +
                (Result.Vertices == 1 ? " vertex, " : " vertices, ") +
                Counted(static_cast<std::int32_t>(Result.RestrictionRows), "turn_restrictions row");
        if (Result.TurnsNotExpressed > 0)
            Line += ", " + Counted(Result.TurnsNotExpressed, "turn restriction") +
                    " that no row can express";
    }
    if (Result.Warnings > 0)
        Line += ", " + Counted(Result.Warnings, "warning");
    return Line;
}
} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"hexmoor converts the OS MasterMap Highways Network product (gzip-compressed GML) "
                 "into one routable polyline layer \"highways\" and \"turns.txt\"."};
    app.name("hexmoor");
    app.set_version_flag("--version", std::string(hexmoor::ProgramVersion()));
    app.require_subcommand(1);
    app.footer("Exit status: 0 success, 1 the conversion failed, 2 bad usage, 3 the layer became "
               "too big for its format and only part of the data was written.");

    hexmoor::ConversionSettings Settings;
    std::string InputFolder;
    std::string OutputFolder;
    std::string Format = "tab";
    std::string RestrictionFormat = "byte";
    std::string AverageSpeeds = "skip";
    std::vector<std::string> States;
    bool NoChangeFolders = false;
    bool NoPaths = false;
    bool NoTurns = false;
    bool NoFerries = false;
    bool NoSplitLoops = false;
    bool NoSlope = false;
    bool NoHierarchy = false;
    bool Quiet = false;
    std::string PgConnInfo;

    CLI::App* convert = app.add_subcommand(
        "convert", "Convert the product files of INPUT_DIR into OUTPUT_DIR/highways.* and "
                   "OUTPUT_DIR/turns.txt.");
    convert
        ->add_option("INPUT_DIR", InputFolder,
                     "folder with the .gml.gz files, COU1, COU2, ... sub-folders of "
                     "change-only updates and the optional speed CSV files")
        ->required();
    convert->add_option("OUTPUT_DIR", OutputFolder, "existing folder that receives the output")
        ->required();
    convert
        ->add_option("--format", Format,
                     "output format of the layer (a TAB request falls back "
                     "to MIF when no MapInfo library is present; pgrouting loads the network "
                     "into the PostgreSQL database of --pg)")
        ->check(CLI::IsMember(FormatNames(), CLI::ignore_case))
        ->capture_default_str();
    convert
        ->add_option("--restriction-format", RestrictionFormat,
                     "vehicle restriction values: metric (metres and tonnes as decimals) or byte "
                     "(decimetres and half tonnes as whole numbers)")
        ->check(CLI::IsMember({"metric", "byte"}, CLI::ignore_case))
        ->capture_default_str();
    convert->add_flag("--no-change-folders", NoChangeFolders,
                      "do not read the COUn change-only-update folders");
    convert->add_flag("--no-paths", NoPaths,
                      "do not read connecting nodes, path, connecting and path-theme ferry links");
    convert->add_flag("--no-turns", NoTurns, "do not read turn restrictions or write turns.txt");
    convert->add_flag("--no-ferries", NoFerries, "do not read ferry links");
    convert->add_flag("--no-split-loops", NoSplitLoops,
                      "do not split links that close on "
                      "themselves");
    convert->add_flag("--tracks", Settings.tracks, "keep road links whose form of way is Track");
    convert->add_flag("--no-slope", NoSlope, "leave out the slope and elevation fields");
    convert->add_flag("--cycle-facility", Settings.cycleFacility, "add the CycleFacility field");
    convert->add_flag("--no-hierarchy", NoHierarchy,
                      "leave out the Hierarchy field and the hierarchy bits of Attribute4");
    convert->add_flag("--speed-limits", Settings.speedLimits,
                      "add SpeedLimit from Highways_SpeedLimits_GB.csv in INPUT_DIR or, without "
                      "it, from the speed-limit shapefile there (fields Os_link_id and Speed)");
    convert
        ->add_option("--average-speeds", AverageSpeeds,
                     "speeds from Highways_AverageSpeed_GB.csv in INPUT_DIR: skip, average (of "
                     "both directions) or both (one field per direction)")
        ->check(CLI::IsMember({"skip", "average", "both"}, CLI::ignore_case))
        ->capture_default_str();
    convert->add_flag("--itn", Settings.itnStyle, "write the ITN-style field layout");
    convert
        ->add_option("--state", States,
                     "also keep road links of this operational state (repeatable): Prospective, "
                     "\"Under Construction\", \"Temporarily Closed\", \"Permanently Closed\"; "
                     "Open is always kept")
        ->check(CLI::IsMember(hexmoor::OperationalStateItems(), CLI::ignore_case))
        ->allow_extra_args(false);
    convert
        ->add_option("--pg", PgConnInfo,
                     "with --format pgrouting: the libpq connection string of the PostgreSQL "
                     "database (\"host=... dbname=...\" or postgresql://...; PG* variables and "
                     "the password file apply); the network is loaded there in one transaction and "
                     "OUTPUT_DIR receives turns.txt")
        ->allow_extra_args(false);
    convert
        ->add_option("--schema", Settings.pgSchema,
                     "with --format pgrouting: the schema that receives the tables highways, "
                     "highways_vertices and turn_restrictions (letters, digits, underscores)")
        ->capture_default_str();
    convert->add_flag("--overwrite", Settings.pgOverwrite,
                      "with --format pgrouting: replace those tables when the schema exists");
    convert->add_flag("--quiet", Quiet, "no progress display and no closing summary");

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        const int Code = app.exit(e);
        return Code == 0 ? ExitSuccess : ExitUsage;
    }

    static const std::map<std::string, std::int32_t> Speeds{
        {"skip", 0}, {"average", 1}, {"both", 2}};
    Settings.inputFolder = WithSeparator(InputFolder);
    Settings.outputFolder = WithSeparator(OutputFolder);
    Settings.outputFormat = *hexmoor::LayerFormatByName(Format); // checked by the parser
    const bool Database = hexmoor::LayerFormatInfo(Settings.outputFormat).DatabaseOutput;
    if (Database != (convert->count("--pg") > 0))
    {
        std::cerr << "hexmoor: "
                  << (Database ? "--format pgrouting needs --pg CONNINFO"
                               : "--pg is for --format pgrouting only")
                  << '\n';
        return ExitUsage;
    }
    Settings.pgConnInfo = PgConnInfo;
    Settings.restrictionFormat = Lower(RestrictionFormat) == "metric" ? 0 : 1;
    Settings.changeFolders = !NoChangeFolders;
    Settings.paths = !NoPaths;
    Settings.turns = !NoTurns;
    Settings.ferries = !NoFerries;
    Settings.splitLoops = !NoSplitLoops;
    Settings.slope = !NoSlope;
    Settings.hierarchy = !NoHierarchy;
    Settings.averageSpeeds = Speeds.at(Lower(AverageSpeeds));
    // The states in the window's spelling, "Open" always among them.
    Settings.operationalStates.clear();
    for (const std::string& Item : hexmoor::OperationalStateItems())
    {
        const bool Wanted = Item == "Open" || std::any_of(States.begin(), States.end(),
                                                          [&](const std::string& State)
                                                          { return Lower(State) == Lower(Item); });
        if (Wanted)
            Settings.operationalStates.push_back(Item);
    }

    // A reader that closes standard output early ("| head") must not kill the run half-way
    // (leaving its staging folder behind): the log is then lost, the conversion completes.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit (ulimit -f) must not kill the run half-way either: the write then fails
    // ("File too large") and the run ends as for a full disk, leaving the output folder as it was.
    std::signal(SIGXFSZ, SIG_IGN);
    TTerminalOutput Output(!Quiet && ::isatty(STDERR_FILENO) == 1);
    try
    {
        std::error_code Error;
        if (!std::filesystem::is_directory(Settings.inputFolder, Error))
            throw std::runtime_error("input folder \"" + InputFolder + "\" is not a folder");
        const hexmoor::TConversionSummary Result =
            hexmoor::RunConversion(Settings, Output, &Output);
        Output.ClearProgress();
        std::cout.flush();
        // A fallback from the format asked for is said even with --quiet.
        if (!Quiet || Result.WrittenFormat != Result.RequestedFormat)
            std::cerr << "hexmoor: " << hexmoor::WrittenFormatMessage(Result) << '\n';
        if (!Quiet)
            std::cerr << Summary(Result, Settings.turns) << '\n';
        if (Result.LayerFull)
        {
            std::cerr << hexmoor::LayerFullLine1 << '\n' << hexmoor::LayerFullLine2 << '\n';
            return ExitLayerFull;
        }
        return ExitSuccess;
    }
    catch (const std::exception& e)
    {
        Output.ClearProgress();
        std::cout.flush();
        std::cerr << "hexmoor: " << e.what() << '\n';
        return ExitFailed;
    }
}
