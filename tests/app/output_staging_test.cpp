// SPDX-License-Identifier: MIT
// The output folder's staging: what a publication replaces and keeps, a failed move, a publication
// killed half-way, the lock against a second run, and the names in messages.
#include "app/output_staging.h"
#include "test_support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace hexmoor
{
namespace
{
using test_support::TTempFolder;
using ::testing::HasSubstr;
using TFiles = std::map<std::string, std::string>; // name -> content

// Binary mode keeps the bytes exactly as given; the temporary stream flushes and closes at the end
// of the statement.
void Write(const std::string& Path, const std::string& Content)
{
    std::ofstream(Path, std::ios::binary) << Content;
}

// The visible files of Folder (hidden ones are the run's own), with their contents.
TFiles Files(const std::filesystem::path& Folder)
{
    // A map keyed by name, so comparing with EXPECT_EQ does not depend on directory order.
    TFiles Result;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    {
        const std::string Name = Entry.path().filename().string();
        if (Name.starts_with("."))
            continue;
        std::ostringstream Content;
        Content << std::ifstream(Entry.path(), std::ios::binary).rdbuf();
        Result[Name] = Content.str();
    }
    return Result;
}

// The tests take the entries ending in ".partial" as staging folders: one while a run is alive or
// after it was killed, none after a run has ended.
std::vector<std::string> StagingFolders(const std::filesystem::path& Folder)
{
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        if (Entry.path().filename().string().ends_with(".partial"))
            Names.push_back(Entry.path().filename().string());
    return Names;
}

// An earlier result (highways.mif, highways.mid, notes.txt of the user) and a new one that
// replaces two of its files and adds turns.txt.
const TFiles Earlier{
    {"highways.mid", "old mid"}, {"highways.mif", "old mif"}, {"notes.txt", "mine"}};
// New shares two names with Earlier. A commit therefore replaces highways.mid and highways.mif,
// adds turns.txt, and leaves notes.txt unless it is retired.
const TFiles New{{"highways.mid", "new mid"}, {"highways.mif", "new mif"}, {"turns.txt", "new"}};
// The failing and killed publications also retire notes.txt.
const std::vector<std::string> Retired{"notes.txt"};
// The count fits Commit(Retired) over Earlier: highways.mid, highways.mif and notes.txt go aside
// and the three files of New go in. The loops below fail or kill at each of these moves in turn.
constexpr int MovesOfAPublication = 6; // three aside, three in

// Folder() is joined by plain concatenation, so it is expected to end in a separator.
void Stage(const TOutputStaging& Staging)
{
    for (const auto& [Name, Content] : New)
        Write(Staging.Folder() + Name, Content);
}

class OutputStaging : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& [Name, Content] : Earlier)
            Write(Output / Name, Content);
    }
    // The move hook is static, so it is cleared after every test to keep a throwing or exiting
    // hook from reaching the next one.
    void TearDown() override { TOutputStaging::SetMoveHook(nullptr); }

    TTempFolder Output{"staging"};
};

TEST_F(OutputStaging, PublishesTheNewFilesAndKeepsTheOthers)
{
    {
        // Scoped so the staging's destructor has run before the folder is checked for leftovers.
        TOutputStaging Staging(Output.Folder());
        Stage(Staging);
        // Commit returns the names it published, here in sorted order.
        EXPECT_THAT(Staging.Commit(),
                    ::testing::ElementsAre("highways.mid", "highways.mif", "turns.txt"));
    }
    TFiles Expected = New;
    Expected["notes.txt"] = "mine";
    EXPECT_EQ(Files(Output.Path()), Expected);
    EXPECT_THAT(StagingFolders(Output.Path()), ::testing::IsEmpty());
    {
        TOutputStaging Staging(Output.Folder());
        Stage(Staging);
        // Retiring notes.txt removes it, so the folder then equals New exactly.
        Staging.Commit(Retired); // a file to retire goes with the publication
    }
    EXPECT_EQ(Files(Output.Path()), New);
}

TEST_F(OutputStaging, AMoveThatFailsLeavesTheEarlierFiles)
{
    // The same folder is reused, so each pass also checks that the previous pass restored Earlier.
    for (int FailAt = 0; FailAt < MovesOfAPublication; ++FailAt)
    {
        SCOPED_TRACE("failing move " + std::to_string(FailAt));
        int Move = 0;
        TOutputStaging::SetMoveHook(
            [&](std::string_view Name)
            {
                // Move counts hook calls, one per move, so the hook throws exactly at move FailAt.
                if (Move++ == FailAt)
                    throw std::runtime_error("Cannot move \"" + std::string(Name) + "\"");
            });
        {
            TOutputStaging Staging(Output.Folder());
            Stage(Staging);
            EXPECT_THROW(Staging.Commit(Retired), std::runtime_error);
        }
        EXPECT_EQ(Files(Output.Path()), Earlier);
        EXPECT_THAT(StagingFolders(Output.Path()), ::testing::IsEmpty());
    }
}

TEST_F(OutputStaging, TheNextRunUndoesAPublicationKilledHalfWay)
{
    for (int KillAt = 0; KillAt < MovesOfAPublication; ++KillAt)
    {
        SCOPED_TRACE("killed before move " + std::to_string(KillAt));
        // A forked child really dies. _exit runs no destructors and unwinds nothing, so the
        // half-done publication and its staging folder stay as a crash leaves them.
        const pid_t Child = ::fork();
        ASSERT_NE(Child, -1);
        if (Child == 0)
        {
            int Move = 0;
            TOutputStaging::SetMoveHook(
                [&](std::string_view)
                {
                    // Exit status 9 sets the kill apart from a normal end with 0, which the
                    // parent's status check rejects.
                    if (Move++ == KillAt)
                        ::_exit(9);
                });
            TOutputStaging Staging(Output.Folder());
            Stage(Staging);
            Staging.Commit(Retired);
            ::_exit(0);
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 9);
        ASSERT_THAT(StagingFolders(Output.Path()), ::testing::SizeIs(1));
        {
            // Constructing the next staging alone restores Earlier, before any commit.
            TOutputStaging Next(Output.Folder());
            EXPECT_EQ(Files(Output.Path()), Earlier);
            EXPECT_THAT(StagingFolders(Output.Path()), ::testing::SizeIs(1)); // its own
        }
        EXPECT_THAT(StagingFolders(Output.Path()), ::testing::IsEmpty());
    }
}

TEST_F(OutputStaging, ASecondRunIntoTheFolderIsRefusedWhileTheFirstGoesOn)
{
    TOutputStaging First(Output.Folder());
    try
    {
        TOutputStaging Second(Output.Folder());
        FAIL() << "a second run was let in";
    }
    catch (const std::runtime_error& Error)
    {
        // Both stagings live in the test process, so the holder named in the message is getpid().
        EXPECT_EQ(std::string(Error.what()), "The output folder \"" + Output.Folder() +
                                                 "\" is in use by another hexmoor run (process " +
                                                 std::to_string(::getpid()) +
                                                 "). Wait for it to end or choose another folder.");
    }
    // The refused run leaves no staging folder of its own; the one left is First's.
    EXPECT_THAT(StagingFolders(Output.Path()), ::testing::SizeIs(1));
}

TEST_F(OutputStaging, AFolderOfAFileNameIsNeverReplaced)
{
    // A directory where a new file would land must make Commit throw, and both the directory's
    // content and the earlier files must survive.
    std::filesystem::create_directory(Output / "turns.txt");
    Write(Output / "turns.txt/keep", "keep");
    TOutputStaging Staging(Output.Folder());
    Stage(Staging);
    try
    {
        Staging.Commit();
        FAIL() << "the folder was replaced";
    }
    catch (const std::runtime_error& Error)
    {
        EXPECT_THAT(Error.what(), HasSubstr("Cannot move \"turns.txt\" into the output folder"));
    }
    EXPECT_TRUE(std::filesystem::exists(Output / "turns.txt/keep"));
    // The earlier highways.mif still holds its old content after the failed commit.
    EXPECT_EQ(Files(Output.Path()).at("highways.mif"), "old mif");
}
// A message about a file of the staging folder names it in the output folder instead, whether
// it holds the path as given or made absolute, and with a relative output folder too.
TEST(TOutputStaging, PublishedNamesFilesInTheOutputFolder)
{
    // A plain TEST with its own temp folder, because it changes the working directory so that the
    // relative "out/" resolves under Parent.
    TTempFolder Parent;
    std::filesystem::create_directory(Parent / "out");
    const std::filesystem::path Previous = std::filesystem::current_path();
    std::filesystem::current_path(Parent.Path());
    for (const std::string& Given : {Parent / "out/", std::string("out/")})
    {
        SCOPED_TRACE(Given);
        TOutputStaging Staging(Given);
        const std::string Absolute = std::filesystem::absolute(Staging.Folder()).string();
        // A staging path given in absolute form is rewritten to the output folder's path.
        EXPECT_EQ(Staging.Published("Cannot write file \"" + Absolute + "highways.mid\". why"),
                  "Cannot write file \"" + Parent / "out/highways.mid\". why");
        EXPECT_EQ(Staging.Published("\"" + Staging.Folder() + "highways.tab\": \"" +
                                    Staging.Folder() + "highways.map\""),
                  "\"" + Given + "highways.tab\": \"" + Given + "highways.map\"");
        // Text that holds no staging path passes through unchanged.
        EXPECT_EQ(Staging.Published("nothing of it"), "nothing of it");
    }
    // Restored so that later tests run in the original working directory.
    std::filesystem::current_path(Previous);
}
} // namespace
} // namespace hexmoor
