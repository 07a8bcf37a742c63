// SPDX-License-Identifier: MIT
// The window's settings file: what is read from it, which lines a write keeps and replaces,
// failures that name the file, and the settings folder.
#include "gui_test_support.h"
#include "settings_file.h"
#include "test_support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace hexmoor
{
namespace
{
// Reads the file's bytes unchanged in binary mode, so the comparisons below see exactly the line
// endings that a write left behind.
std::string ReadAll(const std::filesystem::path& File)
{
    std::ifstream in(File, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A value counts only if it is a whole number with at most one sign and spaces around it, and only
// under the first [main]; otherwise the defaults apply: 2 for the output format and 1 for the
// restriction format. For example, "1.0", "0x1", "1a", "+-1", an empty value and the overflowing
// 99999999999 all give the default, while " 3 " gives 3.
TEST(ReadSettingsFile, WholeNumbersOnly)
{
    test_support::TTempFolder folder;
    const std::filesystem::path file = folder.Path() / "hexmoor.ini";
    const struct
    {
        const char* Content;
        int OutputFormat;
        int RestrictionFormat;
    } cases[] = {
        {"", 2, 1},
        {"[main]\n", 2, 1},
        {"[main]\r\noutputformat=0\r\nrestrictionformat=0\r\n", 0, 0},
        {"[main]\noutputformat = 3 \n", 3, 1},
        {"[main]\noutputformat=+1\nrestrictionformat=-1\n", 1, -1},
        {"[main]\noutputformat=1.0\nrestrictionformat=\n", 2, 1},
        {"[main]\noutputformat=0x1\nrestrictionformat=1a\n", 2, 1},
        {"[main]\noutputformat=+-1\nrestrictionformat=99999999999\n", 2, 1},
        {"[main]\noutputformat=7\n", 7, 1}, // clamping is the window's business
        {"outputformat=0\n[main]\n", 2, 1},
        {"[main]\noutputformat=1\noutputformat=3\n[main]\noutputformat=0\n", 1, 1},
        {"[main]\n;outputformat=0\n", 2, 1},
    };
    for (const auto& c : cases)
    {
        // The temporary stream is closed, and so flushed, at the end of this statement, before the
        // file is read back.
        std::ofstream(file, std::ios::binary) << c.Content;
        const TStoredSettings read = ReadSettingsFile(file);
        EXPECT_EQ(read.outputFormat, c.OutputFormat) << c.Content;
        EXPECT_EQ(read.restrictionFormat, c.RestrictionFormat) << c.Content;
    }
    // A file that does not exist reads as all defaults, with the report on.
    const TStoredSettings missing = ReadSettingsFile(folder.Path() / "absent.ini");
    EXPECT_EQ(missing.outputFormat, 2);
    EXPECT_EQ(missing.restrictionFormat, 1);
    EXPECT_TRUE(missing.writeReport);
}

// Only the value 0, with any spaces around it, turns the report off. "no" keeps it on, and so does
// report=0 outside [main].
TEST(ReadSettingsFile, ReportIsOnUnlessItIsZero)
{
    test_support::TTempFolder folder;
    const std::filesystem::path file = folder.Path() / "hexmoor.ini";
    const struct
    {
        const char* Content;
        bool Report;
    } cases[] = {
        {"[main]\n", true},
        {"[main]\nreport=0\n", false},
        {"[main]\nreport = 0 \n", false},
        {"[main]\nReport=1\n", true},
        {"[main]\nreport=no\n", true},
        {"[other]\nreport=0\n", true},
    };
    for (const auto& c : cases)
    {
        std::ofstream(file, std::ios::binary) << c.Content;
        EXPECT_EQ(ReadSettingsFile(file).writeReport, c.Report) << c.Content;
    }
}

// A write replaces the keys it owns where they already stand, with a lowercase key name, and keeps
// every other line. Missing keys are added at the end of the first [main], which is matched
// regardless of case, before the blank line that ends it. A file without [main] gets a blank line
// and then a new [main]. CRLF line endings come out as LF.
TEST(WriteSettingsFile, KeepsOtherLinesAndReplacesTheKeys)
{
    test_support::TTempFolder folder;
    const std::filesystem::path file = folder.Path() / "hexmoor.ini";
    const struct
    {
        const char* Before;
        const char* After;
    } cases[] = {
        {"", "[main]\noutputformat=3\nrestrictionformat=-1\ncharset=1\nreport=1\n"},
        {"[other]\nx=1\n",
         "[other]\nx=1\n\n[main]\noutputformat=3\nrestrictionformat=-1\ncharset=1\nreport=1\n"},
        {"[Main]\nOutputFormat=1\nkeep=yes\n\n[other]\nx=1\n",
         "[Main]\noutputformat=3\nkeep=yes\nrestrictionformat=-1\ncharset=1\nreport=1\n\n[other]\n"
         "x=1\n"},
        {"[main]\r\nrestrictionformat=0\r\noutputformat=0\r\n",
         "[main]\nrestrictionformat=-1\noutputformat=3\ncharset=1\nreport=1\n"},
        {"[main]\ncharset=0\nlast=folder\nreport=0\n",
         "[main]\ncharset=1\nlast=folder\nreport=1\noutputformat=3\nrestrictionformat=-1\n"},
    };
    for (const auto& c : cases)
    {
        // Each case starts without a file, so an empty Before also checks that the write creates
        // the file.
        std::filesystem::remove(file);
        if (*c.Before != '\0')
            std::ofstream(file, std::ios::binary) << c.Before;
        // The empty folders here leave no folder keys in the expected text, and the report
        // defaults to on, so report=1 is written.
        WriteSettingsFile(file, {3, -1, 1, {}, {}});
        EXPECT_EQ(ReadAll(file), c.After) << c.Before;
        const TStoredSettings read = ReadSettingsFile(file);
        EXPECT_EQ(read.outputFormat, 3);
        EXPECT_EQ(read.restrictionFormat, -1);
        EXPECT_EQ(read.outputCharset, 1);
    }
    // No file named hexmoor.ini.new may be left beside the settings file after the writes.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "hexmoor.ini.new"));
}

TEST(WriteSettingsFile, FoldersReplaceTheirLinesOnlyInMain)
{
    test_support::TTempFolder folder;
    const std::filesystem::path file = folder.Path() / "hexmoor.ini";
    std::ofstream(file, std::ios::binary)
        << "[main]\noutputformat=1\nInputFolder=/old/in/\noutputfolder=/old/out/\nkeep=yes\n"
           "[other]\ninputfolder=/not/this/\n";
    // An empty folder, or one that cannot stand on one line, leaves its key as it was.
    WriteSettingsFile(file, {0, 1, 0, "/data/in = \xc3\xa9/", ""});
    // The first write has an empty output folder and this one has a folder containing a newline;
    // both leave outputfolder=/old/out/ as it was. The [other] section's inputfolder is never
    // touched.
    WriteSettingsFile(file, {0, 1, 0, "/data/in = \xc3\xa9/", "/two\nlines/"});
    EXPECT_EQ(ReadAll(file), "[main]\noutputformat=0\ninputfolder=/data/in = \xc3\xa9/\n"
                             "outputfolder=/old/out/\nkeep=yes\nrestrictionformat=1\ncharset=0\n"
                             "report=1\n[other]\ninputfolder=/not/this/\n");
    const TStoredSettings read = ReadSettingsFile(file);
    // The value is split at the first '=' only, so "/data/in = é/" comes back whole, inner spaces
    // included.
    EXPECT_EQ(read.inputFolder, "/data/in = \xc3\xa9/");
    EXPECT_EQ(read.outputFolder, "/old/out/");
    EXPECT_EQ(ReadSettingsFile(folder.Path() / "absent.ini").inputFolder, "");
}

// The server's fields are written together once it has a database, an empty host too (the local
// socket); without a database they are left as they were. There is no key for a password.
TEST(WriteSettingsFile, ServerFieldsGoTogetherOnceThereIsADatabase)
{
    test_support::TTempFolder folder;
    const std::filesystem::path file = folder.Path() / "hexmoor.ini";
    TStoredSettings server;
    server.pgHost = "db.example";
    server.pgPort = "5433";
    server.pgDatabase = "routing";
    server.pgUser = "me";
    server.pgSchema = "roads";
    WriteSettingsFile(file, server);
    // With the database still named, the empty host is written as "pghost=" and reads back as
    // empty, not as the earlier host.
    server.pgHost.clear();
    WriteSettingsFile(file, server);
    WriteSettingsFile(file, TStoredSettings{}); // no server named this time
    // Default settings are written as 2, 1, 0 and 1, and the server keys follow report in the
    // order they were first added.
    EXPECT_EQ(ReadAll(file), "[main]\noutputformat=2\nrestrictionformat=1\ncharset=0\nreport=1\n"
                             "pghost=\npgport=5433\npgdatabase=routing\npguser=me\n"
                             "pgschema=roads\n");
    const TStoredSettings read = ReadSettingsFile(file);
    EXPECT_EQ(read.pgHost, "");
    EXPECT_EQ(read.pgPort, "5433");
    EXPECT_EQ(read.pgDatabase, "routing");
    EXPECT_EQ(read.pgUser, "me");
    EXPECT_EQ(read.pgSchema, "roads");
}

TEST(WriteSettingsFile, FailureNamesTheFile)
{
    test_support::TTempFolder folder;
    // The parent folder "missing" is never created, so opening the file for writing fails.
    const std::filesystem::path file = folder.Path() / "missing" / "hexmoor.ini";
    try
    {
        WriteSettingsFile(file, {});
        FAIL() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        // The message quotes the full path and ends with the system's text for the failure.
        EXPECT_EQ(std::string(error.what()), "Cannot write the settings file \"" + file.string() +
                                                 "\": No such file or directory");
    }
}

TEST(EnsureSettingsFolder, CreatesMissingFoldersAndReportsFailure)
{
    test_support::TTempFolder folder;
    EnsureSettingsFolder(folder.Path() / "share" / "hexmoor");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "share" / "hexmoor"));
    // A second call on a folder that already exists must not throw.
    EnsureSettingsFolder(folder.Path() / "share" / "hexmoor"); // already there

    std::ofstream(folder.Path() / "blocked") << "a file";
    // A plain file standing where the folder should be makes the call throw.
    EXPECT_THROW(EnsureSettingsFolder(folder.Path() / "blocked"), std::runtime_error);
}

// With XDG_DATA_HOME set, the folder is $XDG_DATA_HOME/hexmoor; without it, the folder is
// $HOME/.local/share/hexmoor. Both variables are changed for the whole test process.
TEST(DefaultSettingsFolder, FollowsXdgDataHome)
{
    ::setenv("XDG_DATA_HOME", "/tmp/hexmoor-xdg", 1);
    EXPECT_EQ(DefaultSettingsFolder(), std::filesystem::path("/tmp/hexmoor-xdg/hexmoor"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/tmp/hexmoor-home", 1);
    EXPECT_EQ(DefaultSettingsFolder(),
              std::filesystem::path("/tmp/hexmoor-home/.local/share/hexmoor"));
}

// An index at or above the count becomes count − 1, so 7 with 4 items gives 3. Any negative index
// becomes −1, so −9 gives −1.
TEST(ClampItemIndex, KeepsIndexesInRange)
{
    EXPECT_EQ(ClampItemIndex(7, 4), 3);
    EXPECT_EQ(ClampItemIndex(3, 4), 3);
    EXPECT_EQ(ClampItemIndex(0, 2), 0);
    EXPECT_EQ(ClampItemIndex(-1, 2), -1);
    EXPECT_EQ(ClampItemIndex(-9, 2), -1);
}
} // namespace
} // namespace hexmoor
