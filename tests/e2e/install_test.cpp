// SPDX-License-Identifier: MIT
// "cmake --install" of the build tree into a scratch prefix: the command line, its man page and
// its bash completion, each used the way a user meets it.
#include "app/settings.h"
#include "e2e/fixtures.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

using test_support::TTempFolder;
using ::testing::HasSubstr;

namespace
{
// Result of one shell command. Status stays -1 when popen fails or the command does not exit
// normally, so a signal death and a failed start look the same to callers; Out holds standard
// output and standard error together.
struct TCommandResult
{
    int Status = -1;
    std::string Out;
};

// Standard output and exit status of a shell command; standard error joins standard output.
TCommandResult Shell(const std::string& Command)
{
    TCommandResult Result;
    // popen hands the text to the shell, so Command is shell syntax and callers wrap every path in
    // Quoted; the added "2>&1" merges standard error into the pipe.
    FILE* Pipe = ::popen((Command + " 2>&1").c_str(), "r");
    if (Pipe == nullptr)
        return Result;
    std::array<char, 4096> Chunk{};
    std::size_t Read = 0;
    // Reads until fread returns 0, at end of output or on a read error, appending only the bytes
    // actually read.
    while ((Read = std::fread(Chunk.data(), 1, Chunk.size(), Pipe)) > 0)
        Result.Out.append(Chunk.data(), Read);
    const int Status = ::pclose(Pipe);
    // pclose gives a wait status, not an exit code; WEXITSTATUS is taken only when WIFEXITED
    // holds.
    Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    return Result;
}

// Single quotes make the shell take Text as one word with no expansion; this holds only for Text
// without a single quote of its own.
std::string Quoted(const std::string& Text)
{
    return "'" + Text + "'";
}

// The build tree installed once for every test of this file.
class Installed : public ::testing::Test
{
protected:
    // Runs once before the first test. The install result is stored rather than asserted here, so
    // that each test's SetUp reports it together with the log.
    static void SetUpTestSuite()
    {
        Prefix = new TTempFolder("install_prefix");
        const TCommandResult Install =
            Shell(Quoted(HEXMOOR_CMAKE) + " --install " + Quoted(HEXMOOR_BUILD_DIR) + " --prefix " +
                  Quoted(Prefix->Path().string()));
        InstallStatus = Install.Status;
        InstallLog = Install.Out;
    }
    static void TearDownTestSuite()
    {
        delete Prefix;
        Prefix = nullptr;
    }
    // An ASSERT in SetUp stops the test, so when the install failed every test fails and prints
    // the cmake output.
    void SetUp() override { ASSERT_EQ(InstallStatus, 0) << InstallLog; }

    // Name is relative to the prefix, for example "bin/hexmoor".
    static std::string Path(const std::string& Name) { return *Prefix / Name; }
    static std::string Completion() { return Path("share/bash-completion/completions/hexmoor"); }

    // What the completion offers for the command line Words, the last one being completed, in
    // the folder Folder; one entry per line.
    static std::vector<std::string> Complete(const std::string& Words,
                                             const std::string& Folder = ".")
    {
        // The script lives in its own scratch folder, never in Folder, so it cannot show up among
        // the file names being completed.
        TTempFolder Scratch("install_complete");
        const std::string Script = Scratch / "complete.sh";
        std::string Text = "cd " + Quoted(Folder) + " || exit 1\n";
        Text += "source " + Quoted(Completion()) + " || exit 1\n";
        // Words is pasted in unquoted, so bash splits it: "hexmoor convert --format ''" gives
        // three words, the last empty, which means completing from nothing.
        Text += "COMP_WORDS=(" + Words + ")\n";
        // Points at the last word; with four words COMP_CWORD is 3.
        Text += "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n";
        Text += "_hexmoor || exit 1\n";
        Text += "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        fixtures::WriteBytes(Script, Text);
        const TCommandResult Result = Shell("bash " + Quoted(Script));
        EXPECT_EQ(Result.Status, 0) << Words << ": " << Result.Out;
        std::vector<std::string> Offered = fixtures::Lines(Result.Out);
        // With an empty COMPREPLY, printf still prints one empty line; dropping empty entries
        // turns that into an empty vector, which matches the {} rows below.
        Offered.erase(std::remove(Offered.begin(), Offered.end(), ""), Offered.end());
        // Sorted so the comparisons do not depend on the order the completion produces.
        std::sort(Offered.begin(), Offered.end());
        return Offered;
    }

    static TTempFolder* Prefix;
    static int InstallStatus;
    static std::string InstallLog;
};

TTempFolder* Installed::Prefix = nullptr;
// Starts as a failure status, so SetUp fails unless SetUpTestSuite has recorded a successful
// install.
int Installed::InstallStatus = -1;
std::string Installed::InstallLog;

TEST_F(Installed, TheCommandLineRunsFromThePrefixAndNamesItsVersion)
{
    const std::string Program = Path("bin/hexmoor");
    ASSERT_TRUE(std::filesystem::is_regular_file(Program));
    const TCommandResult Version = Shell(Quoted(Program) + " --version");
    EXPECT_EQ(Version.Status, 0);
    EXPECT_EQ(Version.Out, "hexmoor 1.13\n");
}

// The man page is the program's own help (every option of "convert --help" is in it) with the
// sections of a man page, and it renders without a warning.
TEST_F(Installed, TheManPageRendersTheOptionsOfTheHelp)
{
    const std::string Page = Path("share/man/man1/hexmoor.1");
    ASSERT_TRUE(std::filesystem::is_regular_file(Page));
    // -ww turns on every groff warning, so any warning lands in the merged output. The -P flags
    // make grotty emit plain text without escape sequences or overstrikes, so substring searches
    // see the words as written.
    const TCommandResult Rendered = Shell("groff -man -Tascii -ww -P-cbou " + Quoted(Page));
    ASSERT_EQ(Rendered.Status, 0) << Rendered.Out;
    EXPECT_THAT(Rendered.Out, ::testing::Not(HasSubstr("warning:")));
    EXPECT_THAT(Rendered.Out, HasSubstr("hexmoor 1.13"));
    const TCommandResult Help = Shell(Quoted(Path("bin/hexmoor")) + " convert --help");
    // Picks every long option from the help text, "--help" included; for example "--format FORMAT"
    // yields "--format".
    const std::regex Option("--[a-z][a-z-]*");
    for (auto Match = std::sregex_iterator(Help.Out.begin(), Help.Out.end(), Option);
         Match != std::sregex_iterator(); ++Match)
        EXPECT_THAT(Rendered.Out, HasSubstr(Match->str()));
    // The last entry is the synopsis line of the inspect subcommand, not a section heading.
    for (const char* Section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS",
                                "SIGNALS", "EXAMPLES", "hexmoor inspect INPUT_DIR"})
        EXPECT_THAT(Rendered.Out, HasSubstr(Section));
}

TEST_F(Installed, TheCompletionIsRegisteredForTheCommand)
{
    // The inner Quoted protects the path inside the -c script, and the outer one protects the
    // whole script.
    const TCommandResult Registered =
        Shell("bash -c " + Quoted("source " + Quoted(Completion()) + " && complete -p hexmoor"));
    EXPECT_EQ(Registered.Status, 0) << Registered.Out;
    EXPECT_EQ(Registered.Out, "complete -F _hexmoor hexmoor\n");
}

// The completion offers exactly the options "convert --help" lists: neither can gain an option
// the other lacks.
TEST_F(Installed, TheCompletionOffersTheOptionsOfTheHelp)
{
    const TCommandResult Help = Shell(Quoted(Path("bin/hexmoor")) + " convert --help");
    ASSERT_EQ(Help.Status, 0);
    std::set<std::string> Listed;
    const std::regex Option("--[a-z][a-z-]*");
    for (auto Match = std::sregex_iterator(Help.Out.begin(), Help.Out.end(), Option);
         Match != std::sregex_iterator(); ++Match)
        Listed.insert(Match->str());
    // "in out" fill the two positional arguments, so "--" is completed as an option of convert.
    const std::vector<std::string> Offered = Complete("hexmoor convert in out --");
    // Comparing sets catches an option missing on either side, regardless of order or repeats.
    EXPECT_EQ(std::set<std::string>(Offered.begin(), Offered.end()), Listed);
}

// The value lists of the completion are written in from the program's tables when it is built:
// each offers exactly its table's command-line names.
TEST_F(Installed, TheCompletionOffersTheValuesOfTheTables)
{
    const auto Names = [](const auto& Rows)
    {
        std::vector<std::string> Result;
        for (const auto& Row : Rows)
            Result.emplace_back(Row.CommandName);
        return Result;
    };
    const std::pair<std::string, std::vector<std::string>> Rows[] = {
        {"--format", Names(hexmoor::LayerFormats())},
        {"--charset", Names(hexmoor::OutputCharsets())},
        {"--product", Names(hexmoor::InputProducts())},
        {"--restriction-format", Names(hexmoor::RestrictionFormats())},
        {"--average-speeds", Names(hexmoor::AverageSpeedChoices())},
        {"--state", hexmoor::OperationalStateItems()},
    };
    // Expected is taken by value so it can be sorted while Rows stays const.
    for (auto [Option, Expected] : Rows)
    {
        std::sort(Expected.begin(), Expected.end());
        // The empty last word asks for every value of the option.
        EXPECT_EQ(Complete("hexmoor convert " + Option + " ''"), Expected) << Option;
    }
}

TEST_F(Installed, TheCompletionOffersSubcommandValuesAndFolders)
{
    // The completion must offer "sum" and "supply" for "su" but not the plain file "summary.txt".
    TTempFolder Folder("install_completion");
    std::filesystem::create_directories(Folder / "supply/COU1");
    std::filesystem::create_directories(Folder / "sum");
    fixtures::WriteBytes(Folder / "summary.txt", "not a folder");
    struct TRow
    {
        std::string Words;
        std::vector<std::string> Offered;
    };
    const TRow Rows[] = {
        {"hexmoor ''", {"--help", "--help-all", "--version", "convert", "inspect"}},
        {"hexmoor inspect --", {"--help", "--json"}},
        {"hexmoor inspect su", {"sum", "supply"}},
        {"hexmoor co", {"convert"}},
        {"hexmoor convert --for", {"--format"}},
        {"hexmoor convert --rep", {"--report"}},
        {"hexmoor convert --format ''",
         {"gml2", "gpkg", "mif", "osm", "osm-xml", "pgrouting", "shp", "tab"}},
        {"hexmoor convert --format p", {"pgrouting"}},
        {"hexmoor convert --format pgrouting --pg ''", {}},
        {"hexmoor convert --schema s", {}},
        {"hexmoor convert --format = s", {"shp"}},
        {"hexmoor convert --restriction-format ''", {"byte", "metric"}},
        {"hexmoor convert --average-speeds ''", {"average", "both", "skip"}},
        {"hexmoor convert --state P", {"Permanently Closed", "Prospective"}},
        {"hexmoor convert --state Temp", {"Temporarily Closed"}},
        {"hexmoor convert su", {"sum", "supply"}},
        {"hexmoor convert supply out --no-turns supply/", {"supply/COU1"}},
    };
    for (const TRow& Row : Rows)
        EXPECT_EQ(Complete(Row.Words, Folder.Path().string()), Row.Offered) << Row.Words;
}
} // namespace
