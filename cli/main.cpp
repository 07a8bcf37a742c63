// SPDX-License-Identifier: MIT
// The command line: fills the conversion settings from its arguments and runs a conversion.
//
// Exit status: 0 success, 1 the run failed, 2 bad usage, 3 the layer became full and only part
// of the data was written, 130 / 143 interrupted by SIGINT / SIGTERM (the output folder as it
// was). The run's log lines go to standard output as the run writes them (not with --quiet);
// messages, the progress display and the closing summary go to standard error.
#include "app/conversion.h"
#include "app/folder_contents.h"
#include "app/run_summary_json.h"
#include "app/settings.h"
#include "app/time_left.h"
#include "app/version.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr int ExitSuccess = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitLayerFull = 3;
constexpr int ExitSignalBase = 128; // 128 + the signal, as the shell reports a signal's end

// The run's stop request and the signal that made it; written only by OnInterrupt.
hexmoor::TCancelToken Interrupt;
std::atomic<int> InterruptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// SIGINT, SIGTERM: ask the run to stop at its next feature, so that it removes its staging folder
// and leaves the output folder as it was. Only lock-free atomic stores and signal() here. The
// default action comes back for both signals, so that a second Ctrl+C ends a run that does not
// stop (its staging folder is then removed by the next run into the folder).
void OnInterrupt(int Signal)
{
    if (InterruptSignal.load(std::memory_order_relaxed) == 0)
        InterruptSignal.store(Signal, std::memory_order_relaxed);
    Interrupt.Cancel();
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
}

void CatchInterrupts()
{
    struct sigaction Action
    {
    };
    Action.sa_handler = OnInterrupt;
    ::sigemptyset(&Action.sa_mask);
    ::sigaddset(&Action.sa_mask, SIGINT);
    ::sigaddset(&Action.sa_mask, SIGTERM);
    // The run polls the request, it needs no interrupted system call to notice it: SA_RESTART
    // resumes the calls the signal lands in, where EINTR would read as a failed read or write.
    Action.sa_flags = SA_RESTART;
    for (const int Signal : {SIGINT, SIGTERM})
    {
        struct sigaction Previous
        {
        };
        // A signal the caller ignores stays ignored ("hexmoor ... &" in a script ignores SIGINT).
        if (::sigaction(Signal, nullptr, &Previous) == 0 && Previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(Signal, &Action, nullptr);
    }
}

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

// Progress on one terminal line of standard error, erased before every log line. The log lines
// (file names, time stamps) go to Log: standard output, a log file, or nowhere (null, --quiet);
// warnings go to standard error whatever Log is.
class TTerminalOutput final : public hexmoor::LogSink, public hexmoor::TProgressSink
{
public:
    TTerminalOutput(bool ShowProgress, std::ostream* Log) : FShowProgress(ShowProgress), FLog(Log)
    {
    }

    void AppendLogLine(std::string_view Text) override
    {
        if (FLog == nullptr)
            return;
        ClearProgress();
        *FLog << Text << '\n';
    }
    void PumpMessages() override
    {
        if (FLog != nullptr)
            FLog->flush();
    }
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
        const std::optional<double> Left =
            FTimeLeft.Update(Progress, hexmoor::TTimeLeftEstimate::TClock::now());
        std::fprintf(stderr, "\r\033[K%.*s: file %d of %d, %.1f of %.1f MB%s%s",
                     static_cast<int>(Progress.Stage.size()), Progress.Stage.data(),
                     Progress.FileIndex, Progress.FileCount,
                     static_cast<double>(Progress.BytesDone) / MB,
                     static_cast<double>(Progress.BytesTotal) / MB, Left ? ", " : "",
                     Left ? hexmoor::TimeLeftText(*Left).c_str() : "");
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
    std::ostream* FLog;
    bool FLineShown = false;
    hexmoor::TTimeLeftEstimate FTimeLeft; // the stage's time left, once it can be told
};

// The number of single-character edits that turn A into B.
std::size_t EditDistance(std::string_view A, std::string_view B)
{
    std::vector<std::size_t> Row(B.size() + 1);
    for (std::size_t j = 0; j <= B.size(); ++j)
        Row[j] = j;
    for (std::size_t i = 1; i <= A.size(); ++i)
    {
        std::size_t Diagonal = Row[0];
        Row[0] = i;
        for (std::size_t j = 1; j <= B.size(); ++j)
        {
            const std::size_t Above = Row[j];
            Row[j] = std::min({Row[j] + 1, Row[j - 1] + 1, Diagonal + (A[i - 1] != B[j - 1])});
            Diagonal = Above;
        }
    }
    return Row[B.size()];
}

// The name of Names that Typed most likely meant, leading dashes aside: the first that begins
// with what was typed ("-v": "--version"), else the nearest within two edits or a third of its
// length.
std::optional<std::string> Nearest(std::string_view Typed, const std::vector<std::string>& Names)
{
    const auto Bare = [](std::string_view Name)
    { return Name.substr(Name.find_first_not_of('-')); };
    const std::string_view Wanted =
        Typed.find_first_not_of('-') == std::string_view::npos ? std::string_view() : Bare(Typed);
    if (Wanted.empty())
        return std::nullopt;
    for (const std::string& Name : Names)
        if (Bare(Name).starts_with(Wanted))
            return Name;
    std::optional<std::string> Best;
    std::size_t BestDistance = std::max<std::size_t>(2, Wanted.size() / 3) + 1;
    for (const std::string& Name : Names)
        if (const std::size_t Distance = EditDistance(Wanted, Bare(Name)); Distance < BestDistance)
        {
            Best = Name;
            BestDistance = Distance;
        }
    return Best;
}

// The option of the subcommand named Name; null when it has none of that spelling.
const CLI::Option* SubcommandOption(const CLI::App& Sub, std::string_view Name)
{
    for (const CLI::Option* Option : Sub.get_options())
    {
        for (const std::string& Long : Option->get_lnames())
            if (Name == "--" + Long)
                return Option;
        for (const std::string& Short : Option->get_snames())
            if (Name == "-" + Short)
                return Option;
    }
    return nullptr;
}

// A word of the command line for a shell: quoted when it holds anything but letters, digits and
// "-_./=,:+@%".
std::string ShellWord(std::string_view Word)
{
    const bool Plain = !Word.empty() &&
                       Word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789-_./=,:+@%") == std::string_view::npos;
    if (Plain)
        return std::string(Word);
    std::string Quoted = "'";
    for (const char C : Word)
        Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Quoted + "'";
}

// The option at Arguments[Index], given before the subcommand, belongs to a subcommand (the one
// named later on the line, else the first that has it): the message then shows the line in the
// right order. None when that subcommand has no such option.
std::optional<std::string>
OptionBeforeSubcommand(const CLI::App& App, std::span<char* const> Arguments, std::size_t Index)
{
    const std::string_view Argument = Arguments[Index];
    const std::string_view Name = Argument.substr(0, Argument.find('='));
    const std::vector<const CLI::App*> Subs = App.get_subcommands({});
    const CLI::App* Owner = nullptr;
    std::size_t SubIndex = Arguments.size();
    for (std::size_t j = Index + 1; j < Arguments.size() && Owner == nullptr; ++j)
        for (const CLI::App* Sub : Subs)
            if (Sub->get_name() == Arguments[j])
            {
                Owner = Sub;
                SubIndex = j;
            }
    if (Owner == nullptr)
        for (const CLI::App* Sub : Subs)
            if (Owner == nullptr && SubcommandOption(*Sub, Name) != nullptr)
                Owner = Sub;
    if (Owner == nullptr || SubcommandOption(*Owner, Name) == nullptr)
        return std::nullopt;
    std::string Line = "hexmoor " + Owner->get_name();
    for (std::size_t j = 0; j < Arguments.size(); ++j)
        if (j != SubIndex)
            Line += " " + ShellWord(Arguments[j]);
    return "option \"" + std::string(Name) + "\" of " + Owner->get_name() +
           " goes after the subcommand; did you mean \"" + Line + "\"?";
}

// What names no subcommand or option where it stands in Arguments, said on one line with the
// nearest valid name; none when every name is known (the parser's own message then stands).
std::optional<std::string> UnknownName(const CLI::App& App, std::span<char* const> Arguments)
{
    const CLI::App* Scope = &App;
    for (std::size_t i = 0; i < Arguments.size(); ++i)
    {
        const std::string_view Argument = Arguments[i];
        if (Argument == "--")
            break;
        std::vector<std::string> Names;
        std::string Kind;
        if (Argument.size() > 1 && Argument.front() == '-')
        {
            const std::string_view Name = Argument.substr(0, Argument.find('='));
            const CLI::Option* Known = nullptr;
            for (const CLI::Option* Option : Scope->get_options())
            {
                std::vector<std::string> Spellings;
                for (const std::string& Long : Option->get_lnames())
                    Spellings.push_back("--" + Long);
                for (const std::string& Short : Option->get_snames())
                    Spellings.push_back("-" + Short);
                if (std::find(Spellings.begin(), Spellings.end(), Name) != Spellings.end())
                    Known = Option;
                Names.insert(Names.end(), Spellings.begin(), Spellings.end());
            }
            if (Known != nullptr)
            {
                if (Known->get_expected_min() > 0 && Argument.find('=') == std::string_view::npos)
                    ++i; // its value
                continue;
            }
            if (Scope == &App)
                if (const std::optional<std::string> Order =
                        OptionBeforeSubcommand(App, Arguments, i))
                    return Order;
            Kind = "option";
        }
        else if (Scope == &App)
        {
            for (const CLI::App* Sub : App.get_subcommands({}))
            {
                if (Sub->get_name() == Argument)
                    Scope = Sub;
                Names.push_back(Sub->get_name());
            }
            if (Scope != &App)
                continue;
            Kind = "subcommand";
        }
        else
            continue; // a folder: the parser counts them
        const std::optional<std::string> Meant = Nearest(Argument, Names);
        return "unknown " + Kind + " \"" + std::string(Argument.substr(0, Argument.find('='))) +
               "\"" + (Meant ? "; did you mean \"" + *Meant + "\"?" : "; see hexmoor --help");
    }
    return std::nullopt;
}

// The command-line names of a table's rows, in their order.
template <typename TRow> std::vector<std::string> CommandNames(std::span<const TRow> Rows)
{
    std::vector<std::string> Names;
    for (const TRow& Row : Rows)
        Names.emplace_back(Row.CommandName);
    return Names;
}

// What the arguments ask for: a run with Settings, or (Exit set) an end before any run: the
// help or version was printed (0) or the arguments were refused (2, the message printed).
struct TCommandLine
{
    hexmoor::ConversionSettings Settings;
    std::string InputFolder; // as given, for messages
    std::string LogFile;     // --log: the file that receives the log instead of standard output
    std::string SummaryFile; // --summary-json: the file that receives the summary as JSON
    bool Quiet = false;
    bool Inspect = false; // "inspect": describe InputFolder instead of converting it
    bool Json = false;    // inspect --json
    std::optional<int> Exit;
};

// The options of "convert" that take one of a list of values, with the list the parser checks.
// The build writes them into the bash completion: "hexmoor --completion-values" prints one option
// a line, the option and then its values, separated by tabs.
void PrintChoiceLists()
{
    const std::pair<const char*, std::vector<std::string>> Lists[] = {
        {"--format", CommandNames(hexmoor::LayerFormats())},
        {"--charset", CommandNames(hexmoor::OutputCharsets())},
        {"--restriction-format", CommandNames(hexmoor::RestrictionFormats())},
        {"--average-speeds", CommandNames(hexmoor::AverageSpeedChoices())},
        {"--product", CommandNames(hexmoor::InputProducts())},
        {"--state", hexmoor::OperationalStateItems()},
    };
    for (const auto& [Option, Values] : Lists)
    {
        std::cout << Option;
        for (const std::string& Value : Values)
            std::cout << '\t' << Value;
        std::cout << '\n';
    }
}

TCommandLine ParseCommandLine(int argc, char** argv)
{
    CLI::App app{"hexmoor converts the OS MasterMap Highways Network product (gzip-compressed GML) "
                 "or OS NGD Transport (GeoPackage or CSV tables) into one routable polyline layer "
                 "\"highways\" and \"turns.txt\"."};
    app.name("hexmoor");
    app.set_version_flag("--version", "hexmoor " + std::string(hexmoor::ProgramVersion()));
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
    app.add_flag_callback(
           "--completion-values",
           []
           {
               PrintChoiceLists();
               throw CLI::Success();
           },
           "Print the value lists of the bash completion and exit")
        ->group(""); // for the build only: not in the help
    app.footer("Exit status: 0 success, 1 the conversion failed (inspect: the folder is missing, "
               "holds no product or a file the conversion would refuse), 2 bad usage, 3 the "
               "layer became too big for its format and only part of the data was written, 130 "
               "or 143 interrupted (SIGINT, SIGTERM; the output folder is left as it was).");

    TCommandLine Parsed;
    hexmoor::ConversionSettings& Settings = Parsed.Settings;
    std::string& InputFolder = Parsed.InputFolder;
    std::string OutputFolder;
    std::string Format = "tab";
    std::string Charset(hexmoor::OutputCharsetInfo(Settings.outputCharset).CommandName);
    std::string RestrictionFormat(
        hexmoor::RestrictionFormatInfo(Settings.restrictionFormat).CommandName);
    std::string AverageSpeeds(hexmoor::AverageSpeedsInfo(Settings.averageSpeeds).CommandName);
    std::string Product;
    std::vector<std::string> States;
    bool NoChangeFolders = false;
    bool NoPaths = false;
    bool NoTurns = false;
    bool NoFerries = false;
    bool NoSplitLoops = false;
    bool NoSlope = false;
    bool NoHierarchy = false;
    std::string PgConnInfo;

    CLI::App* convert = app.add_subcommand(
        "convert", "Convert the product files of INPUT_DIR into OUTPUT_DIR/highways.* and "
                   "OUTPUT_DIR/turns.txt.");
    convert
        ->add_option("INPUT_DIR", InputFolder,
                     "folder with the .gml.gz files or the NGD tables (trn_*.gpkg, trn_*.csv), "
                     "COU1, COU2, ... sub-folders of change-only updates and the optional speed "
                     "CSV files")
        ->required();
    convert
        ->add_option("OUTPUT_DIR", OutputFolder,
                     "folder that receives the output (made when missing)")
        ->required();
    convert
        ->add_option("--format", Format,
                     "output format of the layer: gpkg writes highways.gpkg with the "
                     "layer and a table of the turns (a TAB request falls back "
                     "to MIF when no MapInfo library is present); osm writes highways.osm.pbf "
                     "and osm-xml highways.osm, OpenStreetMap data in WGS84 with turn "
                     "restriction relations for OSRM, GraphHopper, Valhalla or Routino; "
                     "pgrouting loads the network into the PostgreSQL database of --pg")
        ->check(CLI::IsMember(CommandNames(hexmoor::LayerFormats()), CLI::ignore_case))
        ->capture_default_str();
    convert
        ->add_option("--charset", Charset,
                     "character set of the layer's texts in MIF, SHP and TAB: windows-1252 (a "
                     "character it cannot hold, such as Welsh w or y with circumflex, is written "
                     "as \"?\" and counted in a warning) or utf-8 (MIF: CharSet \"UTF-8\"; SHP: "
                     "highways.cpg says UTF-8; TAB: only where the MapInfo module can write "
                     "UTF-8, else the run is refused); GML2 is UTF-8 either way")
        ->check(CLI::IsMember(CommandNames(hexmoor::OutputCharsets()), CLI::ignore_case))
        ->capture_default_str();
    convert
        ->add_option("--product", Product,
                     "the product to read when INPUT_DIR holds both: highways (.gml.gz files) or "
                     "ngd (OS NGD Transport tables); found out otherwise")
        ->check(CLI::IsMember(CommandNames(hexmoor::InputProducts()), CLI::ignore_case));
    convert
        ->add_option("--restriction-format", RestrictionFormat,
                     "vehicle restriction values: metric (metres and tonnes as decimals) or byte "
                     "(decimetres and half tonnes as whole numbers)")
        ->check(CLI::IsMember(CommandNames(hexmoor::RestrictionFormats()), CLI::ignore_case))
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
                      "it, from the speed-limit shapefile there (fields Os_link_id and Speed); "
                      "from indicativespeedlimit_mph of an NGD supply");
    convert
        ->add_option("--average-speeds", AverageSpeeds,
                     "speeds from Highways_AverageSpeed_GB.csv in INPUT_DIR: skip, average (of "
                     "both directions) or both (one field per direction); from the 14 time bands "
                     "of an NGD supply")
        ->check(CLI::IsMember(CommandNames(hexmoor::AverageSpeedChoices()), CLI::ignore_case))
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
                     "highways_vertices and turn_restrictions (lower-case letters, digits, "
                     "underscores; a name SQL would need quoted is refused)")
        ->capture_default_str();
    convert->add_flag("--overwrite", Settings.pgOverwrite,
                      "with --format pgrouting: replace those tables when the schema exists");
    convert->add_flag("--report", Settings.report,
                      "also write report.html into OUTPUT_DIR: what the run read, wrote and "
                      "dropped, with a map of the network, in one page any browser opens");
    convert->add_option("--log", Parsed.LogFile,
                        "write the log (the files read, the start and end times) into this file, "
                        "created or replaced, instead of standard output; also with --quiet");
    convert
        ->add_option("--summary-json", Parsed.SummaryFile,
                     "write the closing summary and the run's counts (those of the report) "
                     "into this file as JSON, created or replaced whole; a failed run writes "
                     "its status and error there")
        ->type_name("FILE");
    convert->add_flag("--quiet", Parsed.Quiet,
                      "print only warnings, errors and the closing summary: no log of the files "
                      "read and no progress display");

    CLI::App* inspect = app.add_subcommand(
        "inspect", "Tell what INPUT_DIR holds without converting it: the product found, the files "
                   "each stage of a conversion reads in their reading order with their sizes, the "
                   "change folders, the speed tables and the options the folder can fill.");
    inspect->add_option("INPUT_DIR", InputFolder, "folder with the product files, as for convert")
        ->required();
    inspect->add_flag("--json", Parsed.Json,
                      "print the same as one JSON object (\"folder\", \"products\": product, "
                      "caption, change_folders, stages with their files and bytes, speed_tables, "
                      "options with fillable and reason)");

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        if (e.get_exit_code() == 0) // --help, --version
        {
            app.exit(e);
            Parsed.Exit = ExitSuccess;
            return Parsed;
        }
        const std::optional<std::string> Unknown =
            UnknownName(app, std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
        std::cerr << "hexmoor: " << (Unknown ? *Unknown : std::string(e.what())) << '\n';
        Parsed.Exit = ExitUsage;
        return Parsed;
    }

    if (inspect->parsed())
    {
        Parsed.Inspect = true;
        return Parsed;
    }
    Settings.inputFolder = WithSeparator(InputFolder);
    Settings.outputFolder = WithSeparator(OutputFolder);
    Settings.outputFormat = *hexmoor::LayerFormatByName(Format);     // checked by the parser
    Settings.outputCharset = *hexmoor::OutputCharsetByName(Charset); // checked by the parser
    const bool Database = hexmoor::LayerFormatInfo(Settings.outputFormat).DatabaseOutput;
    if (Database != (convert->count("--pg") > 0))
    {
        std::cerr << "hexmoor: "
                  << (Database ? "--format pgrouting needs --pg CONNINFO"
                               : "--pg is for --format pgrouting only")
                  << '\n';
        Parsed.Exit = ExitUsage;
        return Parsed;
    }
    if (Database)
        try
        {
            hexmoor::CheckPgSchemaName(Settings.pgSchema);
            hexmoor::CheckPgConnInfo(PgConnInfo);
        }
        catch (const std::exception& e)
        {
            std::cerr << "hexmoor: " << e.what() << '\n';
            Parsed.Exit = ExitUsage;
            return Parsed;
        }
    Settings.pgConnInfo = PgConnInfo;
    Settings.restrictionFormat = *hexmoor::RestrictionFormatByName(RestrictionFormat); // checked
    if (!Product.empty())
        Settings.product = *hexmoor::InputProductByName(Product); // checked by the parser
    Settings.changeFolders = !NoChangeFolders;
    Settings.paths = !NoPaths;
    Settings.turns = !NoTurns;
    Settings.ferries = !NoFerries;
    Settings.splitLoops = !NoSplitLoops;
    Settings.slope = !NoSlope;
    Settings.hierarchy = !NoHierarchy;
    Settings.averageSpeeds = *hexmoor::AverageSpeedsByName(AverageSpeeds); // checked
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
    return Parsed;
}

// Signals: a closed standard output or a file size limit must not kill a run half-way; Ctrl+C
// and SIGTERM stop it cleanly.
void HandleSignals()
{
    // A reader that closes standard output early ("| head") must not kill the run half-way
    // (leaving its staging folder behind): the log is then lost, the conversion completes.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit (ulimit -f) must not kill the run half-way either: the write then fails
    // ("File too large") and the run ends as for a full disk, leaving the output folder as it was.
    std::signal(SIGXFSZ, SIG_IGN);
    CatchInterrupts();
}

// Runs the conversion Settings ask for, reports it on standard error and returns the exit status;
// with --summary-json, Json receives the run's summary.
int ConvertAndReport(const TCommandLine& Parsed, std::string& Json);

// The conversion, and with --summary-json its summary written whole into the file named (a file
// that cannot be made ends the run before anything is read, as for --log).
int Convert(const TCommandLine& Parsed)
{
    if (Parsed.SummaryFile.empty())
    {
        std::string Json;
        return ConvertAndReport(Parsed, Json);
    }
    const std::filesystem::path Folder =
        std::filesystem::path(Parsed.SummaryFile).parent_path().empty()
            ? std::filesystem::path(".")
            : std::filesystem::path(Parsed.SummaryFile).parent_path();
    if (::access(Folder.c_str(), W_OK) != 0)
    {
        std::cerr << "hexmoor: cannot write the summary file \"" << Parsed.SummaryFile
                  << "\": " << std::strerror(errno) << '\n';
        return ExitFailed;
    }
    std::string Json;
    const int Status = ConvertAndReport(Parsed, Json);
    try
    {
        hexmoor::WriteSummaryJson(Parsed.SummaryFile, Json);
    }
    catch (const std::exception& e)
    {
        std::cerr << "hexmoor: " << e.what() << '\n';
        return Status == ExitSuccess ? ExitFailed : Status;
    }
    return Status;
}

int ConvertAndReport(const TCommandLine& Parsed, std::string& Json)
{
    const hexmoor::ConversionSettings& Settings = Parsed.Settings;
    const bool Quiet = Parsed.Quiet;
    std::ofstream LogFile;
    if (!Parsed.LogFile.empty())
    {
        LogFile.open(Parsed.LogFile, std::ios::binary | std::ios::trunc);
        if (!LogFile)
        {
            const std::string Message =
                "cannot write the log file \"" + Parsed.LogFile + "\": " + std::strerror(errno);
            std::cerr << "hexmoor: " << Message << '\n';
            Json = hexmoor::FailedRunJson(ExitFailed, Message);
            return ExitFailed;
        }
    }
    std::ostream* Log = LogFile.is_open() ? &LogFile : Quiet ? nullptr : &std::cout;
    TTerminalOutput Output(!Quiet && ::isatty(STDERR_FILENO) == 1, Log);
    try
    {
        std::error_code Error;
        if (!std::filesystem::is_directory(Settings.inputFolder, Error))
            throw std::runtime_error("input folder \"" + Parsed.InputFolder + "\" is not a folder");
        // A missing output folder is made, as other tools do; the run then checks it is writable.
        std::filesystem::create_directories(Settings.outputFolder, Error);
        const hexmoor::TConversionSummary Result =
            hexmoor::RunConversion(Settings, Output, &Output, &Interrupt);
        Output.ClearProgress();
        std::cout.flush();
        if (LogFile.is_open() && !LogFile.flush())
            std::cerr << "hexmoor: warning: the log file \"" << Parsed.LogFile
                      << "\" could not be written in full\n";
        // A fallback from the format asked for was a warning, said even with --quiet.
        if (!Quiet && Result.WrittenFormat == Result.RequestedFormat)
            std::cerr << "hexmoor: " << hexmoor::WrittenFormatMessage(Result) << '\n';
        // The closing summary, also with --quiet.
        std::cerr << "hexmoor: " << hexmoor::SummaryLine(Result, Settings.turns) << '\n';
        if (!Result.ReportFile.empty())
            std::cerr << "hexmoor: the report is " << Result.ReportFile << '\n';
        const int Status = Result.LayerFull ? ExitLayerFull : ExitSuccess;
        Json = hexmoor::SummaryJson(Result, Settings.turns, Status);
        if (Result.LayerFull)
            std::cerr << hexmoor::LayerFullLine1 << '\n' << hexmoor::LayerFullLine2 << '\n';
        return Status;
    }
    catch (const hexmoor::ERunCancelled&)
    {
        Output.ClearProgress();
        std::cout.flush();
        std::cerr << "hexmoor: interrupted\n";
        const int Status = ExitSignalBase + InterruptSignal.load(std::memory_order_relaxed);
        Json = hexmoor::FailedRunJson(Status, "interrupted");
        return Status;
    }
    catch (const std::exception& e)
    {
        Output.ClearProgress();
        std::cout.flush();
        std::cerr << "hexmoor: " << e.what() << '\n';
        Json = hexmoor::FailedRunJson(ExitFailed, e.what());
        return ExitFailed;
    }
}
// The options a folder may be unable to fill, as the command line names them: in the text, in the
// JSON, and the reason they cannot be filled.
struct TFillableOption
{
    std::string_view Label;
    std::string_view Key;
    std::string hexmoor::TUnfillableOptions::*Reason;
};
constexpr TFillableOption FillableOptions[] = {
    {"--speed-limits", "speed-limits", &hexmoor::TUnfillableOptions::SpeedLimits},
    {"--average-speeds", "average-speeds", &hexmoor::TUnfillableOptions::AverageSpeeds},
    {"--cycle-facility", "cycle-facility", &hexmoor::TUnfillableOptions::CycleFacility},
    {"turns.txt", "turns", &hexmoor::TUnfillableOptions::Turns},
};

// Text as a JSON string, quotes included.
std::string JsonText(std::string_view Text)
{
    std::string Out = "\"";
    for (const char C : Text)
        if (C == '"' || C == '\\')
            (Out += '\\') += C;
        else if (static_cast<unsigned char>(C) < 0x20)
        {
            char Escape[8];
            std::snprintf(Escape, sizeof(Escape), "\\u%04x", static_cast<unsigned>(C));
            Out += Escape;
        }
        else
            Out += C;
    return Out + '"';
}

// A file as a JSON object: its path, its size and (when given) what it holds.
std::string JsonFile(const hexmoor::TFolderFile& File, std::string_view Holds = {})
{
    return "{\"path\":" + JsonText(File.Path) + ",\"bytes\":" + std::to_string(File.Size) +
           (Holds.empty() ? "" : ",\"holds\":" + JsonText(Holds)) + "}";
}

// What inspect found, as one JSON object on one line: paths relative to Folder.
void PrintInspectionJson(const std::string& Folder,
                         const std::vector<hexmoor::TInspectedProduct>& Products)
{
    std::string Out = "{\"folder\":" + JsonText(Folder) + ",\"products\":[";
    for (const hexmoor::TInspectedProduct& Product : Products)
    {
        const hexmoor::TInputProductInfo& Row = hexmoor::InputProductInfo(Product.Product);
        Out += (&Product == Products.data() ? "" : ",");
        Out += "{\"product\":" + JsonText(Row.CommandName) +
               ",\"caption\":" + JsonText(Row.Caption) + ",\"change_folders\":[";
        for (const std::string& Change : Product.Files.ChangeFolders)
            Out += (&Change == Product.Files.ChangeFolders.data() ? "" : ",") + JsonText(Change);
        Out += "],\"stages\":[";
        for (const hexmoor::TStageFiles& Stage : Product.Files.Stages)
        {
            Out += (&Stage == Product.Files.Stages.data() ? "" : ",");
            Out += "{\"stage\":" + JsonText(hexmoor::StageName(Stage.Stage)) + ",\"files\":[";
            for (const hexmoor::TFolderFile& File : Stage.Files)
                Out += (&File == Stage.Files.data() ? "" : ",") + JsonFile(File);
            Out += "]}";
        }
        Out += "],\"speed_tables\":[";
        for (const hexmoor::TSpeedTableFile& Table : Product.Files.SpeedTables)
            Out += (&Table == Product.Files.SpeedTables.data() ? "" : ",") +
                   JsonFile(Table.File, Table.Holds);
        Out += "],\"options\":{";
        for (const TFillableOption& Option : FillableOptions)
        {
            const std::string& Reason = Product.Unfillable.*Option.Reason;
            Out += (&Option == FillableOptions ? "" : ",") + JsonText(Option.Key) +
                   ":{\"fillable\":" + (Reason.empty() ? "true" : "false") +
                   (Reason.empty() ? "" : ",\"reason\":" + JsonText(Reason)) + "}";
        }
        Out += "}}";
    }
    std::cout << Out << "]}\n";
}

// What inspect found, for a reader: each product, its change folders, the files of each stage,
// the speed tables and the options the folder can fill.
void PrintInspectionText(const std::string& Folder,
                         const std::vector<hexmoor::TInspectedProduct>& Products)
{
    const auto PrintFile = [](const hexmoor::TFolderFile& File, std::string_view Note)
    {
        std::cout << "  " << File.Path << "  " << File.Size << " bytes";
        if (!Note.empty())
            std::cout << "  " << Note;
        std::cout << '\n';
    };
    for (const hexmoor::TInspectedProduct& Product : Products)
    {
        const hexmoor::TInputProductInfo& Row = hexmoor::InputProductInfo(Product.Product);
        if (&Product != Products.data())
            std::cout << '\n';
        std::cout << "product: " << Row.Caption << " (--product " << Row.CommandName << ") in "
                  << WithSeparator(Folder) << '\n';
        std::cout << "change folders, in reading order:";
        for (const std::string& Change : Product.Files.ChangeFolders)
            std::cout << ' ' << Change;
        std::cout << (Product.Files.ChangeFolders.empty() ? " none\n" : "\n");
        for (const hexmoor::TStageFiles& Stage : Product.Files.Stages)
        {
            std::cout << hexmoor::StageName(Stage.Stage) << ':'
                      << (Stage.Files.empty() ? " none\n" : "\n");
            for (const hexmoor::TFolderFile& File : Stage.Files)
                PrintFile(File, {});
        }
        std::cout << "speed tables:" << (Product.Files.SpeedTables.empty() ? " none\n" : "\n");
        for (const hexmoor::TSpeedTableFile& Table : Product.Files.SpeedTables)
            PrintFile(Table.File, Table.Holds);
        std::cout << "options the folder can fill:\n";
        for (const TFillableOption& Option : FillableOptions)
        {
            const std::string& Reason = Product.Unfillable.*Option.Reason;
            std::cout << "  " << Option.Label << ": "
                      << (Reason.empty() ? "yes" : "no (" + Reason + ")") << '\n';
        }
    }
}

// Describes the input folder of "inspect" on standard output and returns the exit status: 1, as
// for a conversion, when the folder is missing or holds no product.
int Inspect(const TCommandLine& Parsed)
{
    try
    {
        const std::vector<hexmoor::TInspectedProduct> Products =
            hexmoor::InspectFolder(Parsed.InputFolder);
        if (Parsed.Json)
            PrintInspectionJson(Parsed.InputFolder, Products);
        else
            PrintInspectionText(Parsed.InputFolder, Products);
        std::cout.flush();
        return ExitSuccess;
    }
    catch (const std::exception& e)
    {
        std::cerr << "hexmoor: " << e.what() << '\n';
        return ExitFailed;
    }
}
} // namespace

int main(int argc, char** argv)
{
    const TCommandLine Parsed = ParseCommandLine(argc, argv);
    if (Parsed.Exit)
        return *Parsed.Exit;
    if (Parsed.Inspect)
        return Inspect(Parsed);
    HandleSignals();
    return Convert(Parsed);
}
