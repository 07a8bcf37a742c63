// SPDX-License-Identifier: MIT
// The main window with scripted dialogs: its options, menus and shortcuts, the stored choices, the
// input product detected, the update check, and real runs on the sample data with their progress,
// cancel, map and report.
#include "app/local_http_server.h"
#include "e2e/fixtures.h"
#include "gui_test_support.h"
#include "main_window.h"
#include "map_view.h"
#include "pg_connection_dialog.h"
#include "radio_group.h"
#include "settings_file.h"
#include "test_support/temp_folder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace hexmoor
{
namespace
{
using test_support::FolderEntries;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The window numbers its format buttons in the order of the formats.
constexpr int PgRoutingButton = static_cast<int>(TLayerFormat::PgRouting);

// Each test gets its own temporary settings folder and its own log. Every window made in one test
// writes to the same log, so a test that closes one window and opens another still reads
// everything either window showed.
class MainWindowTest : public ::testing::Test
{
protected:
    // The one QApplication must exist before any widget is built; test::App() creates it on the
    // first call and hands back the same object on every later one.
    void SetUp() override { test::App(); }

    // A window over the temporary settings folder, with scripted dialogs and no start-up check.
    std::unique_ptr<MainWindow> MakeWindow()
    {
        // The settings live in a "hexmoor" subfolder that may not exist yet. Some tests check that
        // the window creates it, and one blocks it with a plain file. The scripted dialogs share
        // FLog with the fixture, so every message, question and answer passes through it.
        auto window = std::make_unique<MainWindow>(FSettings.Path() / "hexmoor",
                                                   std::make_unique<test::ScriptedDialogs>(FLog));
        // Without this, showing the window would start an update check against whatever host is
        // configured. QuietCheckOnShowRunsWhenTheWindowIsFirstShown builds its window without this
        // call to keep the check.
        window->SetQuietCheckOnShow(false);
        return window;
    }

    // Looks a child up by object name. A missing child records a failure naming it, but nullptr is
    // still returned and callers dereference it at once, so the printed name is the clue when a
    // test stops there.
    template <typename T> static T* Find(MainWindow& Window, const char* Name)
    {
        T* found = Window.findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(found, nullptr) << Name;
        return found;
    }

    // The list of operational states; its row order is the display order that the state tests
    // index into.
    static QListWidget& States(MainWindow& Window)
    {
        return *Find<QListWidget>(Window, "StateCheckListBox");
    }

    // A fresh folder per test, so the settings file written by one test is never read by the next.
    test_support::TTempFolder FSettings;
    std::shared_ptr<test::ScriptedDialogs::TLog> FLog =
        std::make_shared<test::ScriptedDialogs::TLog>();
};

// Checks the first-start state of the window: captions, ticks, radio items and the settings they
// collect. No settings file exists yet, so everything comes from the window's defaults.
TEST_F(MainWindowTest, ShowsEveryOptionWithItsCaptionAndDefault)
{
    auto window = MakeWindow();
    // A table of check boxes with their caption and default tick. In a Qt caption "&&" stands for
    // one literal ampersand, because a single "&" marks a keyboard mnemonic.
    const struct
    {
        const char* Name;
        const char* Caption;
        bool Ticked;
    } boxes[] = {
        {"cbCOU", "COUx folders", true},
        {"cbPaths", "Paths", true},
        {"cbTurns", "Turn restrictions", true},
        {"cbFerries", "Ferries", true},
        {"cbSplitLoops", "Split loop links", true},
        {"cbTracks", "Tracks", false},
        {"cbSlope", "Slope && Elevation fields", true},
        {"cbCycleFacility", "CycleFacility field", false},
        {"cbHierarchy", "Hierarchy as part of attribute4 field", true},
        {"cbSpeedLimit", "Append speed limits", false},
        {"cbITN", "Output ITN style", false},
    };
    // Both the caption and the default tick are compared for each box in the table.
    for (const auto& box : boxes)
    {
        QCheckBox* check = Find<QCheckBox>(*window, box.Name);
        EXPECT_EQ(check->text().toStdString(), box.Caption);
        EXPECT_EQ(check->isChecked(), box.Ticked) << box.Name;
    }

    // Eight output formats. Only items 3 to 7 are checked by text here; the buttons follow the
    // order of TLayerFormat, so these indexes match those of the enum.
    auto& output = *Find<RadioGroup>(*window, "rgOutputFormat");
    ASSERT_EQ(output.ItemCount(), 8);
    EXPECT_EQ(output.Item(3)->text(), "GML2");
    EXPECT_EQ(output.Item(4)->text(), "GPKG");
    EXPECT_EQ(output.Item(5)->text(), "OSM");
    EXPECT_EQ(output.Item(6)->text(), "OSM-XML");
    EXPECT_EQ(output.Item(7)->text(), "pgRouting");
    auto& restriction = *Find<RadioGroup>(*window, "rgRestrictionFormat");
    // The restriction formats use "&&" for the same mnemonic reason as the check box captions.
    EXPECT_EQ(restriction.Item(0)->text(), "meter && tonnes (float)");
    // fromUtf8 is needed because the caption holds a non-ASCII character, the half sign.
    EXPECT_EQ(restriction.Item(1)->text(), QString::fromUtf8("dm && ½ tonnes (0-255 range)"));
    auto& charset = *Find<RadioGroup>(*window, "rgCharset");
    EXPECT_EQ(charset.title(), "Character set (MIF, SHP, TAB)");
    ASSERT_EQ(charset.ItemCount(), 2);
    EXPECT_EQ(charset.Item(0)->text(), "Windows-1252");
    EXPECT_EQ(charset.Item(1)->text(), "UTF-8");
    auto& speeds = *Find<RadioGroup>(*window, "rgAverageSpeeds");
    EXPECT_EQ(speeds.title(), "Append average speeds");
    EXPECT_EQ(speeds.Item(1)->text(), "Average of directions");

    // Reads every row's text in display order, so the comparison below also checks the order.
    QStringList states;
    for (int row = 0; row < States(*window).count(); ++row)
        states << States(*window).item(row)->text();
    EXPECT_EQ(states, QStringList({"Prospective", "Under Construction", "Open",
                                   "Temporarily Closed", "Permanently Closed"}));

    // The bold font on Go is part of the expected look.
    EXPECT_TRUE(Find<QPushButton>(*window, "goButton")->font().bold());
    EXPECT_EQ(Find<QLabel>(*window, "inputFolderLabel")->text(), "< input folder >");
    EXPECT_EQ(Find<QLabel>(*window, "outputFolderLabel")->text(), "< output folder >");

    // The states and the hierarchy are compared with a default-constructed ConversionSettings
    // rather than spelled out, so this check follows whatever defaults the settings type holds.
    const ConversionSettings settings = window->CollectSettings();
    const ConversionSettings defaults;
    // TAB is the default format. SettingsRoundTripThroughTheFile expects output ItemIndex 2 at
    // start, which is TAB's place in the format order.
    EXPECT_EQ(settings.outputFormat, TLayerFormat::TAB);
    EXPECT_EQ(settings.restrictionFormat, TRestrictionFormat::Byte);
    EXPECT_EQ(settings.outputCharset, TOutputCharset::Windows1252);
    EXPECT_EQ(settings.averageSpeeds, TAverageSpeeds::Skip);
    EXPECT_EQ(settings.operationalStates, defaults.operationalStates);
    EXPECT_EQ(settings.hierarchy, defaults.hierarchy);
    EXPECT_FALSE(settings.itnStyle);
}

// Checks the menu bar, the command captions, F1 on Help, and what About and Help do through the
// scripted dialogs.
TEST_F(MainWindowTest, MenusHoldTheCommands)
{
    auto window = MakeWindow();
    QStringList menus;
    // Menu captions carry "&" mnemonic markers, for example "&File"; removing them makes the
    // comparison "File".
    for (QAction* menu : window->menuBar()->actions())
        menus << menu->text().remove('&');
    EXPECT_EQ(menus, QStringList({"File", "Help"}));
    EXPECT_EQ(Find<QAction>(*window, "exitAction")->text(), "Exit");
    QAction* help = Find<QAction>(*window, "helpAction");
    EXPECT_EQ(help->text(), "Help");
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(Find<QAction>(*window, "updateAction")->text(), "Check website for updates");
    EXPECT_EQ(Find<QAction>(*window, "aboutAction")->text(), "About");

    Find<QAction>(*window, "aboutAction")->trigger();
    // About goes through ShowMessage, so its text lands in FLog->Messages.
    EXPECT_THAT(FLog->Messages, ElementsAre("This is version 1.13"));

    // Help asks OpenExternal for a local file URL of the manual; the default BrowserStarts is
    // true, so no fallback message follows.
    help->trigger();
    ASSERT_EQ(FLog->Opened.size(), 1u);
    EXPECT_TRUE(FLog->Opened[0].isLocalFile());
    EXPECT_TRUE(FLog->Opened[0].path().endsWith("/hexmoor.html"));
}

// With BrowserStarts false, OpenExternal returns false. The window has still tried once, so Opened
// holds one URL, and the message then names the same path as a local file.
TEST_F(MainWindowTest, HelpWithoutBrowserNamesTheManual)
{
    auto window = MakeWindow();
    FLog->BrowserStarts = false;
    Find<QAction>(*window, "helpAction")->trigger();
    ASSERT_EQ(FLog->Opened.size(), 1u);
    ASSERT_EQ(FLog->Messages.size(), 1u);
    EXPECT_TRUE(FLog->Messages[0].startsWith("No web browser could be started to show the user "
                                             "manual. It is here:\n"))
        << FLog->Messages[0].toStdString();
    // Ties the path in the message to the URL actually tried, so both come from one source.
    EXPECT_TRUE(FLog->Messages[0].endsWith("\n" + FLog->Opened[0].toLocalFile()))
        << FLog->Messages[0].toStdString();
}

// "Open" (row 2) starts ticked and cannot be unticked. The collected states come out sorted by
// name, not in tick or row order.
TEST_F(MainWindowTest, OpenStaysTickedAndStatesSort)
{
    auto window = MakeWindow();
    QListWidget& states = States(*window);
    for (int row = 0; row < states.count(); ++row)
        EXPECT_EQ(states.item(row)->checkState(), row == 2 ? Qt::Checked : Qt::Unchecked);

    // Unticking Open is undone at once: the item reads as checked again straight away.
    states.item(2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(states.item(2)->checkState(), Qt::Checked);

    // Ticked in the opposite order to the sorted result.
    states.item(3)->setCheckState(Qt::Checked); // Temporarily Closed
    states.item(0)->setCheckState(Qt::Checked); // Prospective
    // Ticked as Temporarily Closed, then Prospective, yet alphabetical order gives Open,
    // Prospective, Temporarily Closed.
    EXPECT_THAT(window->CollectSettings().operationalStates,
                ElementsAre("Open", "Prospective", "Temporarily Closed"));

    // Second round: Temporarily Closed off, Permanently Closed and Under Construction on. Sorted,
    // Permanently Closed falls between Open and Prospective.
    states.item(3)->setCheckState(Qt::Unchecked);
    states.item(4)->setCheckState(Qt::Checked);
    states.item(1)->setCheckState(Qt::Checked);
    EXPECT_THAT(window->CollectSettings().operationalStates,
                ElementsAre("Open", "Permanently Closed", "Prospective", "Under Construction"));
}

// The ITN box stays hidden until itnAction is triggered. A second trigger only reveals again and
// does not hide it.
TEST_F(MainWindowTest, ItnBoxAppearsByShortcutAndGreysTheFixedFields)
{
    auto window = MakeWindow();
    window->show();
    QCheckBox* itn = Find<QCheckBox>(*window, "cbITN");
    EXPECT_FALSE(itn->isVisible());

    QAction* command = Find<QAction>(*window, "itnAction");
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    command->trigger();
    EXPECT_TRUE(itn->isVisible());
    command->trigger();
    EXPECT_TRUE(itn->isVisible());

    QCheckBox* slope = Find<QCheckBox>(*window, "cbSlope");
    QCheckBox* cycle = Find<QCheckBox>(*window, "cbCycleFacility");
    QCheckBox* hierarchy = Find<QCheckBox>(*window, "cbHierarchy");
    auto* restriction = Find<RadioGroup>(*window, "rgRestrictionFormat");
    // Non-default values set before ITN is ticked, so the test can check that greying keeps them
    // rather than resetting them.
    cycle->setChecked(true);
    hierarchy->setChecked(false);
    restriction->SetItemIndex(0);

    // click() emits the signals a user's click would, so the window's handler greys the dependent
    // fields. setChecked alone would not emit clicked.
    itn->click();
    EXPECT_TRUE(window->CollectSettings().itnStyle);
    for (QWidget* dependent : std::initializer_list<QWidget*>{slope, cycle, hierarchy, restriction})
        EXPECT_FALSE(dependent->isEnabled()) << dependent->objectName().toStdString();
    // Paths is outside the ITN layout's fixed fields and stays enabled.
    EXPECT_TRUE(Find<QCheckBox>(*window, "cbPaths")->isEnabled());

    itn->click();
    for (QWidget* dependent : std::initializer_list<QWidget*>{slope, cycle, hierarchy, restriction})
        EXPECT_TRUE(dependent->isEnabled()) << dependent->objectName().toStdString();
    // After leaving ITN the earlier values are back as they were: cycle ticked, hierarchy
    // unticked, restriction index 0.
    EXPECT_TRUE(slope->isChecked());
    EXPECT_TRUE(cycle->isChecked());
    EXPECT_FALSE(hierarchy->isChecked());
    EXPECT_EQ(restriction->ItemIndex(), 0);
}

// Window shortcuts reach only the active window, so the test waits until the window is active
// before sending keys.
TEST_F(MainWindowTest, KeyboardShortcutsReachTheHiddenAndHelpCommands)
{
    auto window = MakeWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCheckBox* itn = Find<QCheckBox>(*window, "cbITN");
    EXPECT_FALSE(itn->isVisible());
    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(itn->isVisible());
    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(itn->isVisible());

    // F1 reaches helpAction, which calls OpenExternal once.
    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ(FLog->Opened.size(), 1u);
}

// The output folder is only ever one the user chose: choosing the input folder leaves it unset
// (a run would otherwise write into the delivery folder).
TEST_F(MainWindowTest, ChoosingTheInputFolderLeavesTheOutputFolderAlone)
{
    // Answers are taken in order. "/data/in" gets a trailing slash added; "/data/other/" already
    // has one; "" cancels and keeps the previous folder; "/data/out" goes to the output browser.
    auto window = MakeWindow();
    QLabel* input = Find<QLabel>(*window, "inputFolderLabel");
    QLabel* output = Find<QLabel>(*window, "outputFolderLabel");
    FLog->FolderAnswers = {"/data/in", "/data/other/", "", "/data/out"};

    window->SelectInputFolder();
    EXPECT_EQ(input->text(), "/data/in/");
    EXPECT_EQ(output->text(), "< output folder >");
    // After an input folder is chosen, the collected output folder is still empty and Go stays
    // disabled until one is picked.
    EXPECT_EQ(window->CollectSettings().outputFolder, "");
    window->SelectInputFolder();
    EXPECT_EQ(input->text(), "/data/other/");
    EXPECT_EQ(output->text(), "< output folder >");
    window->SelectInputFolder(); // cancelled
    EXPECT_EQ(input->text(), "/data/other/");
    window->SelectOutputFolder();
    EXPECT_EQ(output->text(), "/data/out/");

    EXPECT_THAT(FLog->FolderTitles,
                ElementsAre("Select folder for input", "Select folder for input",
                            "Select folder for input", "Select folder for output"));
    // Each input browse starts at the current input folder ("" first, then the two chosen ones).
    // The output browse starts at "" because no output folder is set yet.
    EXPECT_THAT(FLog->FolderStarts, ElementsAre("", "/data/in/", "/data/other/", ""));
    const ConversionSettings settings = window->CollectSettings();
    EXPECT_EQ(settings.inputFolder, "/data/other/");
    EXPECT_EQ(settings.outputFolder, "/data/out/");
}

// The reverse order: a cancelled output browse keeps the placeholder, and an input folder chosen
// later does not replace an output folder chosen earlier.
TEST_F(MainWindowTest, OutputChosenFirstIsNotOverwritten)
{
    auto window = MakeWindow();
    FLog->FolderAnswers = {"", "/data/out", "/data/in"};
    window->SelectOutputFolder(); // cancelled: still the placeholder
    EXPECT_EQ(Find<QLabel>(*window, "outputFolderLabel")->text(), "< output folder >");
    window->SelectOutputFolder();
    window->SelectInputFolder();
    EXPECT_EQ(window->CollectSettings().outputFolder, "/data/out/");
    EXPECT_EQ(window->CollectSettings().inputFolder, "/data/in/");
}

// The settings file is written when the window closes, not at start. Only output format,
// restriction format, charset and the report tick are stored, so Tracks is lost on the next start.
TEST_F(MainWindowTest, SettingsRoundTripThroughTheFile)
{
    const std::filesystem::path file = FSettings.Path() / "hexmoor" / "hexmoor.ini";
    {
        auto window = MakeWindow();
        // The window creates its settings folder when it is constructed, but not the file.
        EXPECT_TRUE(std::filesystem::is_directory(FSettings.Path() / "hexmoor"));
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(Find<RadioGroup>(*window, "rgOutputFormat")->ItemIndex(), 2);
        EXPECT_EQ(Find<RadioGroup>(*window, "rgRestrictionFormat")->ItemIndex(), 1);
        EXPECT_EQ(Find<RadioGroup>(*window, "rgCharset")->ItemIndex(), 0);
        // click() on radio items triggers the same handlers as a user's click. Item 0 is MIF, and
        // charset item 1 is UTF-8.
        Find<RadioGroup>(*window, "rgOutputFormat")->Item(0)->click();
        Find<RadioGroup>(*window, "rgCharset")->Item(1)->click();
        Find<QCheckBox>(*window, "cbTracks")->setChecked(true); // not kept
        QCheckBox* report = Find<QCheckBox>(*window, "cbReport");
        EXPECT_EQ(report->text(), "Write a report");
        EXPECT_TRUE(report->isChecked());
        EXPECT_TRUE(window->CollectSettings().report);
        EXPECT_TRUE(window->CollectSettings().sketch);
        report->setChecked(false);
        EXPECT_TRUE(window->close());
    }
    // Read in binary so the bytes are compared exactly, "\n" line ends included.
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    // outputformat=0 is the clicked MIF, restrictionformat=1 the untouched default, charset=1
    // UTF-8 and report=0 the unticked box. There are no folder keys because no folder was chosen.
    EXPECT_EQ(content, "[main]\noutputformat=0\nrestrictionformat=1\ncharset=1\nreport=0\n");

    auto again = MakeWindow();
    EXPECT_EQ(again->CollectSettings().outputFormat, TLayerFormat::MIF);
    EXPECT_EQ(again->CollectSettings().outputCharset, TOutputCharset::UTF8);
    EXPECT_FALSE(again->CollectSettings().tracks);
    EXPECT_FALSE(again->CollectSettings().report);
    EXPECT_FALSE(Find<QCheckBox>(*again, "cbReport")->isChecked());
    // sketch is collected true even after a restart with report off.
    EXPECT_TRUE(again->CollectSettings().sketch); // always: the map view draws it
    EXPECT_THAT(FLog->Errors, IsEmpty());
}

// A hand-written file with restrictionformat=0 and an unknown key. The window reads what it knows
// and keeps the unknown line when it writes the file again on close.
TEST_F(MainWindowTest, LastFoldersAreRemembered)
{
    test_support::TTempFolder input;
    test_support::TTempFolder output;
    const std::filesystem::path file = FSettings.Path() / "hexmoor" / "hexmoor.ini";
    std::filesystem::create_directories(file.parent_path());
    // The temporary ofstream is flushed and closed at the end of this statement, before the window
    // reads the file.
    std::ofstream(file) << "[main]\nrestrictionformat=0\nmine=kept\n";
    {
        auto window = MakeWindow();
        FLog->FolderAnswers = {QString::fromStdString(input.Path()),
                               QString::fromStdString(output.Path())};
        window->SelectInputFolder();
        window->SelectOutputFolder();
        EXPECT_TRUE(window->close());
    }
    auto again = MakeWindow();
    // Folders come back with the trailing slash that choosing them added.
    EXPECT_EQ(again->CollectSettings().inputFolder, input.Path().string() + "/");
    EXPECT_EQ(again->CollectSettings().outputFolder, output.Path().string() + "/");
    EXPECT_EQ(Find<QLabel>(*again, "outputFolderLabel")->text().toStdString(),
              output.Path().string() + "/");
    // restrictionformat=0 from the hand-written file maps to TRestrictionFormat::Metric.
    EXPECT_EQ(again->CollectSettings().restrictionFormat, TRestrictionFormat::Metric);
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find("\nmine=kept\n"), std::string::npos) << content;

    // A folder that has gone since is not offered.
    std::filesystem::remove(output.Path());
    // Once the remembered output folder no longer exists, the next window starts with no output
    // folder.
    EXPECT_EQ(MakeWindow()->CollectSettings().outputFolder, "");
    EXPECT_THAT(FLog->Errors, IsEmpty());
}

// Out-of-range or malformed stored indexes are corrected when read. 9 gives 7 and 1, the last of 8
// and of 2 buttons. Negative values give -1, no selection. Non-numbers and a missing [main] give
// the defaults 2 and 1. Section and key names match case-insensitively, with blanks around "=".
TEST_F(MainWindowTest, StoredIndexesAreClamped)
{
    const struct
    {
        const char* Content;
        int OutputFormat;
        int RestrictionFormat;
    } cases[] = {
        {"[main]\noutputformat=9\nrestrictionformat=9\n", 7, 1},
        {"[main]\noutputformat=-5\nrestrictionformat=-1\n", -1, -1},
        {"[main]\noutputformat=abc\nrestrictionformat=0.5\n", 2, 1},
        {"[other]\noutputformat=0\n", 2, 1},
        {"[MAIN]\nOutputFormat = 1\n", 1, 1},
    };
    std::filesystem::create_directories(FSettings.Path() / "hexmoor");
    for (const auto& c : cases)
    {
        // Each case overwrites the same file, and a new window reads it.
        std::ofstream(FSettings.Path() / "hexmoor" / "hexmoor.ini") << c.Content;
        auto window = MakeWindow();
        EXPECT_EQ(Find<RadioGroup>(*window, "rgOutputFormat")->ItemIndex(), c.OutputFormat)
            << c.Content;
        EXPECT_EQ(Find<RadioGroup>(*window, "rgRestrictionFormat")->ItemIndex(),
                  c.RestrictionFormat)
            << c.Content;
    }
    EXPECT_THAT(FLog->Errors, IsEmpty());
}

// A plain file stands where the settings folder belongs. Construction reports one error naming the
// folder and goes on with the defaults; close() still returns true and reports a second, write
// error.
TEST_F(MainWindowTest, SettingsFailuresAreShownAndTheWindowGoesOn)
{
    // A file where the settings folder should be: it can be neither created nor written.
    std::ofstream(FSettings.Path() / "hexmoor") << "in the way";
    auto window = MakeWindow();
    ASSERT_EQ(FLog->Errors.size(), 1u);
    EXPECT_TRUE(FLog->Errors[0].contains("hexmoor")) << FLog->Errors[0].toStdString();
    EXPECT_EQ(window->CollectSettings().outputFormat, TLayerFormat::TAB);
    EXPECT_THAT(window->CollectSettings().operationalStates, ElementsAre("Open"));

    EXPECT_TRUE(window->close());
    ASSERT_EQ(FLog->Errors.size(), 2u);
    EXPECT_TRUE(FLog->Errors[1].startsWith("Cannot write the settings file"));
}

// "Go" is enabled only when a run can start, its tooltip saying what is missing; a click on the
// disabled button, or Go() called anyway, starts nothing and shows no error box.
TEST_F(MainWindowTest, GoIsEnabledOnlyWhenARunCanStart)
{
    // Steps are applied in order, each on top of the previous state. For every step that leaves Go
    // disabled, the tooltip must name what is missing, and neither a click nor a direct Go() may
    // start a run or show an error.
    auto window = MakeWindow();
    int runs = 0;
    window->SetRunFunction(
        [&](const ConversionSettings&, LogSink&, TProgressSink*, const TCancelToken*)
        {
            ++runs;
            return TConversionSummary{};
        });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QPushButton* go = Find<QPushButton>(*window, "goButton");
    auto* format = Find<RadioGroup>(*window, "rgOutputFormat");
    const struct
    {
        const char* Step;
        std::function<void()> Do;
        const char* Missing; // "" when Go is enabled
    } steps[] = {
        {"at start", [] {}, "Choose the input folder first"},
        {"input folder chosen",
         [&]
         {
             FLog->FolderAnswers = {"/data/in"};
             window->SelectInputFolder();
         },
         "Choose the output folder first"},
        {"output folder chosen",
         [&]
         {
             FLog->FolderAnswers = {"/data/out"};
             window->SelectOutputFolder();
         },
         ""},
        {"no format", [&] { format->SetItemIndex(-1); }, "Choose an output format first"},
        {"MIF", [&] { format->Item(0)->click(); }, ""},
        {"pgRouting, dialog cancelled", [&] { format->Item(PgRoutingButton)->click(); },
         "Name the PostgreSQL server first (Connection...)"},
        {"pgRouting, server named",
         [&]
         {
             // Set before the button is clicked, so the connection dialog returns this server. The
             // pgRouting step before had no answer, so the dialog opened on choosing the format
             // counted as cancelled.
             FLog->PgAnswer = TPgConnection{"db.example", 5433, "routing", "me", "secret"};
             Find<QPushButton>(*window, "pgConnectionButton")->click();
         },
         ""},
        {"schema that needs quoting",
         [&] { Find<QLineEdit>(*window, "pgSchemaEdit")->setText("Roads2025"); }, "Roads2025"},
        {"schema mended", [&] { Find<QLineEdit>(*window, "pgSchemaEdit")->setText("roads2025"); },
         ""},
    };
    for (const auto& step : steps)
    {
        // Failures in the loop are labelled with the step's name.
        SCOPED_TRACE(step.Step);
        step.Do();
        const std::string missing = step.Missing;
        EXPECT_EQ(go->isEnabled(), missing.empty());
        // Only disabled steps go on to the tooltip check and the attempted starts.
        if (missing.empty())
            continue;
        EXPECT_NE(go->toolTip().toStdString().find(missing), std::string::npos)
            << go->toolTip().toStdString();
        // Qt ignores mouse clicks on a disabled button. Go() is also called directly, to show that
        // the window checks the same conditions itself.
        QTest::mouseClick(go, Qt::LeftButton);
        window->Go();
        EXPECT_FALSE(window->IsRunning());
        EXPECT_EQ(runs, 0);
    }
    EXPECT_THAT(FLog->Errors, IsEmpty());
    // Two dialogs: one on choosing pgRouting (cancelled), one by the Connection... button.
    EXPECT_EQ(FLog->PgShown.size(), 2u); // on choosing pgRouting, and by its button

    // The final state is complete ("roads2025" schema), so this click starts exactly one run.
    QTest::mouseClick(go, Qt::LeftButton);
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_EQ(runs, 1);
}

// Every option says what it does in a tooltip, the command-line option it matches among it.
TEST_F(MainWindowTest, EveryOptionHasATooltip)
{
    // Walks every button, group box, list, combo box and line edit, skipping Qt's internal
    // children, and requires a tooltip on each. itnAction is triggered first so the ITN box is
    // revealed.
    auto window = MakeWindow();
    Find<QAction>(*window, "itnAction")->trigger();
    int options = 0;
    for (QWidget* option : window->findChildren<QWidget*>())
    {
        // Only kinds of widget a user sets options with are counted; labels, frames and the like
        // are skipped.
        if (!qobject_cast<QAbstractButton*>(option) && !qobject_cast<QGroupBox*>(option) &&
            !qobject_cast<QListWidget*>(option) && !qobject_cast<QComboBox*>(option) &&
            !qobject_cast<QLineEdit*>(option))
            continue;
        // Qt's own parts: the tab bar's and the menu bar's buttons.
        if (option->objectName().startsWith("qt_") || option->parent()->inherits("QTabBar"))
            continue;
        ++options;
        EXPECT_FALSE(option->toolTip().isEmpty())
            << option->metaObject()->className() << " " << option->objectName().toStdString() << " "
            << option->property("text").toString().toStdString();
    }
    // A floor on the count, so a filter that matched almost nothing could not pass unnoticed.
    EXPECT_GT(options, 30);
    // Each output format names the command line's value and the files it writes.
    auto* format = Find<RadioGroup>(*window, "rgOutputFormat");
    EXPECT_EQ(format->Item(0)->toolTip(),
              "MapInfo Interchange Format: highways.mif, highways.mid (--format mif)");
    EXPECT_TRUE(format->Item(PgRoutingButton)->toolTip().endsWith("(--format pgrouting)"));
    EXPECT_TRUE(Find<QCheckBox>(*window, "cbPaths")->toolTip().endsWith("(off: --no-paths)"));
    EXPECT_TRUE(
        Find<RadioGroup>(*window, "rgCharset")->Item(1)->toolTip().endsWith("(--charset utf-8)"));

    // So does the connection dialog.
    PgConnectionDialog dialog(TPgConnection{});
    // Text and number fields of a default connection dialog need tooltips too; Qt's internal
    // children are skipped.
    for (QWidget* field : dialog.findChildren<QWidget*>())
    {
        if ((qobject_cast<QLineEdit*>(field) || qobject_cast<QSpinBox*>(field)) &&
            !field->objectName().startsWith("qt_"))
        {
            EXPECT_FALSE(field->toolTip().isEmpty()) << field->objectName().toStdString();
        }
    }
}

// Choosing pgRouting asks for the server; the run gets its connection string, schema and
// overwrite; the settings file keeps the server but never the password.
TEST_F(MainWindowTest, PgRoutingAsksForItsServerAndNeverStoresThePassword)
{
    // The password holds a quote and a backslash, characters a connection string must escape;
    // comparing with PgConnInfo(server) means the window builds its string through the same
    // function.
    const std::filesystem::path file = FSettings.Path() / "hexmoor" / "hexmoor.ini";
    const TPgConnection server{"db.example", 5433, "routing", "me", "it's a \\ s3cret"};
    {
        auto window = MakeWindow();
        window->show();
        QWidget* pgOptions = Find<QWidget>(*window, "pgOptions");
        EXPECT_TRUE(pgOptions->isHidden());
        FLog->PgAnswer = server;
        Find<RadioGroup>(*window, "rgOutputFormat")->Item(PgRoutingButton)->click();
        ASSERT_EQ(FLog->PgShown.size(), 1u);
        // No server known yet, so the dialog opens on its defaults, localhost and 5432.
        EXPECT_EQ(FLog->PgShown[0].Host, "localhost"); // the dialog's defaults
        EXPECT_EQ(FLog->PgShown[0].Port, 5432);
        EXPECT_FALSE(pgOptions->isHidden());
        // The label shows user@host:port/database and never the password.
        EXPECT_EQ(Find<QLabel>(*window, "pgConnectionLabel")->text(), "me@db.example:5433/routing");
        Find<QCheckBox>(*window, "cbPgOverwrite")->setChecked(true);
        Find<QLineEdit>(*window, "pgSchemaEdit")->setText("roads");

        ConversionSettings settings = window->CollectSettings();
        EXPECT_EQ(settings.outputFormat, TLayerFormat::PgRouting);
        EXPECT_EQ(settings.pgConnInfo, PgConnInfo(server));
        EXPECT_EQ(settings.pgSchema, "roads");
        EXPECT_TRUE(settings.pgOverwrite);
        // Another format: no connection string for the run.
        Find<RadioGroup>(*window, "rgOutputFormat")->Item(0)->click();
        EXPECT_TRUE(pgOptions->isHidden());
        // With another format chosen, the run gets an empty connection string, though the server
        // is still known.
        EXPECT_EQ(window->CollectSettings().pgConnInfo, "");
        Find<RadioGroup>(*window, "rgOutputFormat")->Item(PgRoutingButton)->click();
        // Going back to pgRouting reuses the known server, so the dialog is not opened again.
        EXPECT_EQ(FLog->PgShown.size(), 1u); // known: not asked again
        EXPECT_TRUE(window->close());
    }
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    // pgoverwrite and the password are not written; pgport is 5433 from the answer, and
    // outputformat is the pgRouting button's index.
    EXPECT_EQ(content, "[main]\noutputformat=" + std::to_string(PgRoutingButton) +
                           "\nrestrictionformat=1\ncharset=0\nreport=1\n"
                           "pghost=db.example\npgport=5433\npgdatabase=routing\npguser=me\n"
                           "pgschema=roads\n");

    // The next start knows the server; the password is asked for again.
    auto again = MakeWindow();
    EXPECT_EQ(Find<QLabel>(*again, "pgConnectionLabel")->text(), "me@db.example:5433/routing");
    EXPECT_EQ(again->CollectSettings().pgSchema, "roads");
    // Overwrite is not stored, so it starts unticked on every start.
    EXPECT_FALSE(again->CollectSettings().pgOverwrite);
    TPgConnection withoutPassword = server;
    withoutPassword.Password.clear();
    EXPECT_EQ(again->CollectSettings().pgConnInfo, PgConnInfo(withoutPassword));
    // No answer, so the Connection... button's dialog is cancelled. It is opened only to show what
    // it is given: the remembered server with an empty password.
    FLog->PgAnswer.reset();
    Find<QPushButton>(*again, "pgConnectionButton")->click();
    ASSERT_EQ(FLog->PgShown.size(), 2u);
    EXPECT_EQ(FLog->PgShown[1].Database, "routing");
    EXPECT_EQ(FLog->PgShown[1].Password, "");
    EXPECT_THAT(FLog->Errors, IsEmpty());
}

// The connection dialog: its fields in, the connection out; the password typed hidden; OK only
// with a database.
TEST_F(MainWindowTest, ConnectionDialogFieldsMakeTheConnection)
{
    // No database at start, so OK is disabled. keyClicks types into the fields as a user would,
    // which fires the change signals that enable OK.
    PgConnectionDialog dialog(TPgConnection{"pg.example", 6543, "", "me", ""});
    const auto field = [&](const char* Name) { return dialog.findChild<QLineEdit*>(Name); };
    ASSERT_NE(field("pgPassword"), nullptr);
    EXPECT_EQ(field("pgHost")->text(), "pg.example");
    EXPECT_EQ(dialog.findChild<QSpinBox*>("pgPort")->value(), 6543);
    EXPECT_EQ(field("pgPassword")->echoMode(), QLineEdit::Password);
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());

    // The database is typed with blanks around it; the dialog trims names, giving "routing".
    QTest::keyClicks(field("pgDatabase"), " routing ");
    EXPECT_TRUE(ok->isEnabled());
    QTest::keyClicks(field("pgPassword"), " pass word ");
    dialog.findChild<QSpinBox*>("pgPort")->setValue(5432);
    const TPgConnection made = dialog.Connection();
    EXPECT_EQ(made.Host, "pg.example");
    EXPECT_EQ(made.Port, 5432);
    EXPECT_EQ(made.Database, "routing"); // blanks around names dropped
    EXPECT_EQ(made.User, "me");
    // The password is kept exactly as typed, blanks included.
    EXPECT_EQ(made.Password, " pass word "); // a password's blanks are its own
}

// A run into a real PostgreSQL server through the window: tests/gui/window_pgrouting_test.sh
// starts one on 127.0.0.1, runs this test and reads the tables back with psql.
TEST_F(MainWindowTest, PgRoutingRunLoadsARealDatabase)
{
    // Runs only when the environment names a server port; otherwise the test is skipped.
    const QString port = qEnvironmentVariable("HEXMOOR_TEST_PG_PORT");
    if (port.isEmpty())
        GTEST_SKIP() << "no PostgreSQL server: tests/gui/window_pgrouting_test.sh starts one and "
                        "runs this test";
    const std::string password = qEnvironmentVariable("HEXMOOR_TEST_PG_PASSWORD").toStdString();
    test_support::TTempFolder output;
    auto window = MakeWindow();
    FLog->FolderAnswers = {HEXMOOR_SOURCE_DIR "/samples", QString::fromStdString(output.Path())};
    window->SelectInputFolder();
    window->SelectOutputFolder();
    FLog->PgAnswer =
        TPgConnection{"127.0.0.1", std::uint16_t(port.toUInt()), "routing", "hexmoor", password};
    Find<RadioGroup>(*window, "rgOutputFormat")->Item(PgRoutingButton)->click();
    Find<QLineEdit>(*window, "pgSchemaEdit")->setText("window_run");
    auto* logView = Find<QPlainTextEdit>(*window, "logView");

    // First run creates the schema window_run; turns.txt in the output folder shows the run went
    // through.
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_THAT(FLog->Errors, IsEmpty());
    EXPECT_TRUE(std::filesystem::is_regular_file(output / "turns.txt"));

    // Again without "Overwrite": refused, naming the schema; with it, loaded again.
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    ASSERT_EQ(FLog->Errors.size(), 1u);
    EXPECT_TRUE(FLog->Errors[0].contains("the schema window_run already exists"))
        << FLog->Errors[0].toStdString();
    Find<QCheckBox>(*window, "cbPgOverwrite")->setChecked(true);
    // With Overwrite ticked the load succeeds again, and the error count stays at 1.
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_EQ(FLog->Errors.size(), 1u);

    // A wrong password is refused by the server, and shown nowhere.
    FLog->PgAnswer->Password = "wrong 'password'";
    // The dialog is reopened so the window takes the changed password from PgAnswer.
    Find<QPushButton>(*window, "pgConnectionButton")->click();
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    ASSERT_EQ(FLog->Errors.size(), 2u);
    EXPECT_TRUE(FLog->Errors[1].contains("127.0.0.1")) << FLog->Errors[1].toStdString();
    // No shown text may contain either the right or the wrong password: neither error box, the
    // log, the summary nor the connection label.
    for (const QString& shown : {FLog->Errors[0], FLog->Errors[1], logView->toPlainText(),
                                 Find<QLabel>(*window, "summaryLabel")->text(),
                                 Find<QLabel>(*window, "pgConnectionLabel")->text()})
    {
        EXPECT_FALSE(shown.contains(QString::fromStdString(password))) << shown.toStdString();
        EXPECT_FALSE(shown.contains("wrong 'password'")) << shown.toStdString();
    }
}

// A run that writes two log lines, then waits until the test lets it finish or the window
// cancels it.
class HeldRun
{
public:
    // Logs two lines and reports progress (stage "road links", file 2 of 3, 250 of 1000) before
    // taking the lock. Then it waits in 10 ms slices until Release() or until ThrowIfCancelled
    // ends it by throwing.
    TConversionSummary operator()(const ConversionSettings& Settings, LogSink& Log,
                                  TProgressSink* Progress, const TCancelToken* Cancel)
    {
        Log.AppendLogLine("start");
        Log.AppendLogLine(Settings.inputFolder + "RoadLink.gml.gz");
        Progress->OnProgress({"road links", 2, 3, 250, 1000});
        std::unique_lock lock(FMutex);
        // Counting starts lets a test prove that a second Go() started nothing.
        ++FStarted;
        // Records what the run actually received, to compare with what the window later shows.
        FSeenTracks = Settings.tracks;
        // Wakes WaitStarted.
        FChanged.notify_all();
        // The token has no way to wake a waiting thread: look at it now and then.
        while (
            !FChanged.wait_for(lock, std::chrono::milliseconds(10), [this] { return FReleased; }))
            ThrowIfCancelled(Cancel);
        Log.AppendLogLine("end");
        return {};
    }
    // Blocks the test thread until the run has recorded its start; by then its log lines and
    // progress report have been sent. The test gets past this only because the run proceeds on
    // another thread.
    void WaitStarted()
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FStarted > 0; });
    }
    // Ends the wait inside operator(), which then logs "end" and returns an empty summary.
    void Release()
    {
        std::lock_guard lock(FMutex);
        FReleased = true;
        FChanged.notify_all();
    }
    int Started()
    {
        std::lock_guard lock(FMutex);
        return FStarted;
    }
    bool SeenTracks()
    {
        std::lock_guard lock(FMutex);
        return FSeenTracks;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FStarted = 0;
    bool FReleased = false;
    // Starts true, so a run that never recorded its settings cannot pass the test's
    // EXPECT_FALSE(SeenTracks()).
    bool FSeenTracks = true;
};

// While a held run is in progress, the status and buttons reflect it, a changed option does not
// reach it, and a second Go() starts nothing.
TEST_F(MainWindowTest, SecondGoWhileRunningStartsNothing)
{
    auto window = MakeWindow();
    auto run = std::make_shared<HeldRun>();
    window->SetRunFunction([run](const ConversionSettings& S, LogSink& L, TProgressSink* P,
                                 const TCancelToken* C) { return (*run)(S, L, P, C); });
    FLog->FolderAnswers = {"/data/in", "/data/out"};
    window->SelectInputFolder();
    window->SelectOutputFolder();

    window->Go();
    run->WaitStarted();
    EXPECT_TRUE(window->IsRunning());
    // Progress and log lines sent from the run thread reach the widgets only through the event
    // loop, so pending events are handled before reading the labels.
    QCoreApplication::processEvents();
    // Stage, file index and file count from the progress report form the status text; 250 and 1000
    // set the bar.
    EXPECT_EQ(Find<QLabel>(*window, "runStatus")->text(), "road links: file 2 of 3");
    EXPECT_EQ(Find<QProgressBar>(*window, "runProgress")->value(), 250);
    EXPECT_EQ(Find<QProgressBar>(*window, "runProgress")->maximum(), 1000);
    EXPECT_FALSE(Find<QPushButton>(*window, "goButton")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*window, "cancelButton")->isEnabled());
    // The run already took its settings when Go started; this tick changes only the window.
    Find<QCheckBox>(*window, "cbTracks")->setChecked(true); // only changes the window
    window->Go();

    run->Release();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_EQ(run->Started(), 1);
    EXPECT_FALSE(run->SeenTracks());
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(Find<QPushButton>(*window, "goButton")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*window, "cancelButton")->isEnabled());
    // Three lines from the run, then the window's two summary lines. A default summary gives all
    // zeros and reports the format asked for, TAB.
    EXPECT_EQ(Find<QPlainTextEdit>(*window, "logView")->toPlainText(),
              "start\n/data/in/RoadLink.gml.gz\nend\nDone: the layer was written as TAB\n"
              "0 path, 0 connecting, 0 road and 0 ferry link records and 0 turn restrictions "
              "(0 lines of turns.txt) written in 0.0 s");
    EXPECT_THAT(FLog->Errors, IsEmpty());
}

// A run that filled its layer, written as MIF where TAB was asked for.
TConversionSummary FallenBack()
{
    TConversionSummary summary;
    summary.LayerFull = true;
    summary.Records = {1, 2, 3, 4};
    summary.Warnings = 1;
    summary.WrittenFormat = TLayerFormat::MIF;
    summary.ElapsedSeconds = 12.34;
    return summary;
}

// A run that throws is reported with the exception text in an error box and a "Failed: " log line;
// a run that fell back is reported with a message box.
TEST_F(MainWindowTest, RunEndingsAreReported)
{
    auto window = MakeWindow();
    FLog->FolderAnswers = {"/data/in", "/data/out"};
    window->SelectInputFolder();
    window->SelectOutputFolder();

    window->SetRunFunction(
        [](const ConversionSettings&, LogSink& Log, TProgressSink*,
           const TCancelToken*) -> TConversionSummary
        {
            Log.AppendLogLine("/data/in/broken.gml.gz");
            throw std::runtime_error("Error: not a gzip file");
        });
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_THAT(FLog->Errors, ElementsAre("Error: not a gzip file"));

    window->SetRunFunction([](const ConversionSettings&, LogSink&, TProgressSink*,
                              const TCancelToken*) { return FallenBack(); });
    // With Turns off, the summary line ends after the link records and omits the turn-restriction
    // and turns.txt counts that the zero summary above included.
    Find<QCheckBox>(*window, "cbTurns")->setChecked(false);
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_THAT(FLog->Messages,
                ElementsAre("The dataset is too big for the chosen fileformat.\n"
                            "Only partial data has been written to disk. Please use MIF or GML2 "
                            "instead."));
    EXPECT_EQ(FLog->Errors.size(), 1u);
    // The log keeps how each run ended, and is never cleared: the second run appends to the
    // first.
    EXPECT_EQ(Find<QPlainTextEdit>(*window, "logView")->toPlainText(),
              "/data/in/broken.gml.gz\n"
              "Failed: Error: not a gzip file\n"
              "Done: " +
                  QString::fromStdString(WrittenFormatMessage(FallenBack())) +
                  "\n"
                  "1 path, 2 connecting, 3 road and 4 ferry link records written in 12.3 s, "
                  "1 warning\n"
                  "The dataset is too big for the chosen fileformat.\n"
                  "Only partial data has been written to disk. Please use MIF or GML2 instead.");
}

// Points the window at a test server through HEXMOOR_UPDATE_HOST. TearDown removes it so later
// tests cannot reach that server.
class UpdateCheckTest : public MainWindowTest
{
protected:
    void TearDown() override { ::unsetenv("HEXMOOR_UPDATE_HOST"); }

    // A new window for each check, and the event loop runs until the check reports it has
    // finished, so every message is in the log when Check returns.
    void Check(const std::string& Host, bool Verbose)
    {
        ::setenv("HEXMOOR_UPDATE_HOST", Host.c_str(), 1);
        auto window = MakeWindow();
        window->CheckForUpdates(Verbose);
        ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::UpdateCheckFinished));
    }
};

TEST_F(UpdateCheckTest, CurrentVersion)
{
    // The server answers with the same version that About shows. A quiet check says nothing; a
    // requested one says so.
    test::LocalHttpServer server(200, "1.13");
    Check(server.Host(), false);
    EXPECT_THAT(FLog->Messages, IsEmpty());
    Check(server.Host(), true);
    EXPECT_THAT(FLog->Messages, ElementsAre("No updates available"));
    EXPECT_THAT(FLog->Questions, IsEmpty());
}

TEST_F(UpdateCheckTest, NewerVersionOffersTheDownloadPage)
{
    // A newer version is announced even on a quiet check. With the answer No, nothing is opened.
    test::LocalHttpServer server(200, "1.14,2022-12-01");
    FLog->Yes = false;
    Check(server.Host(), false);
    EXPECT_THAT(FLog->Messages, ElementsAre("Update is available"));
    EXPECT_THAT(FLog->Questions, ElementsAre("Go to website to download?"));
    EXPECT_THAT(FLog->Opened, IsEmpty());

    FLog->Yes = true;
    Check(server.Host(), true);
    // The second check announces again, so two messages; this time Yes opens the download page on
    // the same host.
    EXPECT_EQ(FLog->Messages.size(), 2u);
    ASSERT_EQ(FLog->Opened.size(), 1u);
    EXPECT_EQ(FLog->Opened[0].toString().toStdString(),
              "http://" + server.Host() + "/download.php");
}

TEST_F(UpdateCheckTest, ServerDownOrEmptyIsReportedOnlyOnRequest)
{
    // A server that cannot be reached is reported only when the check was asked for.
    Check(test::LocalHttpServer::DeadHost(), false);
    EXPECT_THAT(FLog->Messages, IsEmpty());
    Check(test::LocalHttpServer::DeadHost(), true);
    EXPECT_THAT(FLog->Messages, ElementsAre("Could not determine availability of updates"));

    // A reply with an empty body counts as undetermined, the same as no reply.
    test::LocalHttpServer empty(200, "");
    Check(empty.Host(), true);
    EXPECT_EQ(FLog->Messages.size(), 2u);
    EXPECT_EQ(FLog->Messages.back(), "Could not determine availability of updates");
}

// No SetQuietCheckOnShow(false) here, so the first show starts a quiet check.
TEST_F(UpdateCheckTest, QuietCheckRunsWhenTheWindowIsFirstShown)
{
    test::LocalHttpServer server(200, "2.0");
    ::setenv("HEXMOOR_UPDATE_HOST", server.Host().c_str(), 1);
    auto window = std::make_unique<MainWindow>(FSettings.Path() / "hexmoor",
                                               std::make_unique<test::ScriptedDialogs>(FLog));
    FLog->Yes = false;
    window->show();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::UpdateCheckFinished));
    EXPECT_THAT(FLog->Messages, ElementsAre("Update is available"));
    // Showing the window again starts no second check; the server sees exactly one request.
    window->hide();
    window->show();
    // Destroying the window waits for any check still running, so the request count is final when
    // it is read.
    window.reset(); // waits for any check still running
    EXPECT_EQ(server.RequestLines().size(), 1u);
}
} // namespace
} // namespace hexmoor

namespace hexmoor
{
namespace
{
// A full run on the sample folder. The log must hold a start line, one path per file read,
// "Writing turn restrictions", an end line and the window's two summary lines, and the MIF files
// must be written.
TEST_F(MainWindowTest, ConvertsTheSampleDataSet)
{
    test_support::TTempFolder output;
    auto window = MakeWindow();
    FLog->FolderAnswers = {HEXMOOR_SOURCE_DIR "/samples", QString::fromStdString(output.Path())};
    window->SelectInputFolder();
    window->SelectOutputFolder();
    // Index 0 is MIF.
    Find<RadioGroup>(*window, "rgOutputFormat")->SetItemIndex(0); // MIF

    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_THAT(FLog->Errors, IsEmpty());
    EXPECT_THAT(FLog->Messages, IsEmpty());

    // Start time, one path per file read, "Writing turn restrictions", end time; then the
    // window's two lines on how the run ended.
    QStringList lines =
        Find<QPlainTextEdit>(*window, "logView")->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[lines.size() - 2], "Done: the layer was written as MIF");
    EXPECT_TRUE(lines.back().contains(" ferry link records and ") &&
                lines.back().contains(" lines of turns.txt) written in "))
        << lines.back().toStdString();
    // Drops the two summary lines. What is left starts and ends with lines that are not paths, and
    // "Writing turn restrictions" is second to last.
    lines.resize(lines.size() - 2);
    const QString samples = QStringLiteral(HEXMOOR_SOURCE_DIR "/samples/");
    EXPECT_FALSE(lines.front().startsWith(QLatin1Char('/')));
    EXPECT_FALSE(lines.back().startsWith(QLatin1Char('/')));
    EXPECT_EQ(lines[lines.size() - 2], "Writing turn restrictions");
    // Skips the first line and the last two, so each line checked is a path. With the six-line
    // minimum, four lines are left and exactly one path is checked.
    for (qsizetype i = 1; i + 2 < lines.size(); ++i)
    {
        EXPECT_TRUE(lines[i].startsWith(samples) && lines[i].endsWith(".gml.gz"))
            << lines[i].toStdString();
        EXPECT_TRUE(QFileInfo::exists(lines[i])) << lines[i].toStdString();
    }
    EXPECT_TRUE(lines.contains(samples + "Highways_Rrami_RoadLink_FULL_001.gml.gz"));
    for (const char* name : {"highways.mif", "highways.mid", "turns.txt"})
        EXPECT_TRUE(std::filesystem::is_regular_file(output.Path() / name)) << name;
}

// After a run the map tab shows the network the run wrote, and the summary stays in view below.
TEST_F(MainWindowTest, SampleRunEndsWithTheMapOfItsNetwork)
{
    // After a real run the map tab is current and holds a sketch with A roads, and the summary is
    // shown.
    test_support::TTempFolder output;
    auto window = MakeWindow();
    window->resize(960, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    FLog->FolderAnswers = {HEXMOOR_SOURCE_DIR "/samples", QString::fromStdString(output.Path())};
    window->SelectInputFolder();
    window->SelectOutputFolder();
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_THAT(FLog->Errors, IsEmpty());

    MapView* map = Find<MapView>(*window, "mapView");
    ASSERT_NE(map->Sketch(), nullptr);
    const std::int64_t roads =
        map->Sketch()->LinesPerKind()[static_cast<std::size_t>(TSketchKind::ARoad)];
    EXPECT_GT(roads, 0);
    EXPECT_EQ(Find<QTabWidget>(*window, "resultTabs")->currentWidget(), map);
    const QString summary = Find<QLabel>(*window, "summaryLabel")->text();
    EXPECT_TRUE(summary.startsWith("Done: the layer was written as ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(" ferry link records and ")) << summary.toStdString();

    // The A roads are drawn in their colour.
    const QImage image = map->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TSketchColour colour = SketchColour(TSketchKind::ARoad);
    const QRgb aRoad = qRgb(colour.R, colour.G, colour.B);
    int aRoadPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            aRoadPixels += image.pixel(x, y) == aRoad;
    EXPECT_GT(aRoadPixels, 50);

    // tools/window-screenshot.sh takes the manual's picture of the window from here.
    const QString screenshot = qEnvironmentVariable("HEXMOOR_WINDOW_SCREENSHOT");
    // Saves a picture of the whole window only when the environment names a file.
    if (!screenshot.isEmpty())
    {
        EXPECT_TRUE(window->grab().save(screenshot)) << screenshot.toStdString();
    }
}

// Runs the event loop until Done holds, at most Limit.
template <typename TDone> bool WaitUntil(TDone Done, std::chrono::seconds Limit)
{
    // Done is checked before the deadline, so a condition already true returns at once. Each pass
    // handles events for up to 20 ms, then sleeps 5 ms.
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (!Done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A road link file that takes a while to read but little disk: one block of features (an open
// road link, the rest prospective ones that are read and not written) compressed once and
// repeated as gzip members, which read as one document.
void WriteLongRoadLinkFile(const std::string& Path, int Blocks)
{
    // One gzip member holds an open road link followed by prospective ones, repeated until the
    // text reaches 1 MiB (1 << 20 bytes). That member is written Blocks times between a head and a
    // tail member, and concatenated members decompress as one stream.
    const std::string line = "100 200 10 150 200 12 150 250 11";
    const std::string marker = "<!--features-->";
    const std::string whole = fixtures::Document(marker);
    const std::size_t at = whole.find(marker);
    std::string prospective = fixtures::RoadLink("featureMember", "4000000000000002", line);
    // 6 is the length of ">Open<", the text replaced by ">Prospective<".
    prospective.replace(prospective.find(">Open<"), 6, ">Prospective<");
    std::string features = fixtures::RoadLink("featureMember", "4000000000000001", line);
    while (features.size() < (std::size_t{1} << 20))
        features += prospective;
    const std::string block = fixtures::GzipMember(features);
    std::string file = fixtures::GzipMember(whole.substr(0, at));
    for (int i = 0; i < Blocks; ++i)
        file += block;
    file += fixtures::GzipMember(whole.substr(at + marker.size()));
    fixtures::WriteBytes(Path, file);
}

// Cancel in the middle of a real run: it stops at the next feature, the output folder keeps
// the earlier run's files and no staging folder is left; the log ends calmly, no error box.
TEST_F(MainWindowTest, CancelStopsALongRunAndLeavesTheOutputFolderAsItWas)
{
    // The output folder holds earlier files that a cancelled run must leave untouched. 2048 blocks
    // of at least 1 MiB give at least 2 GiB of text to read.
    test_support::TTempFolder input("gui_cancel_in");
    test_support::TTempFolder output("gui_cancel_out");
    const std::string roadLinks = input / "H_Roads_RoadLink_FULL_001.gml.gz";
    WriteLongRoadLinkFile(roadLinks, 2048); // 2 GiB of GML, tens of seconds to read
    fixtures::WriteBytes(output / "highways.mif", "earlier layer\n");
    fixtures::WriteBytes(output / "highways.mid", "earlier values\n");
    fixtures::WriteBytes(output / "turns.txt", "earlier turns\n");

    auto window = MakeWindow();
    FLog->FolderAnswers = {QString::fromStdString(input.Path()),
                           QString::fromStdString(output.Path())};
    window->SelectInputFolder();
    window->SelectOutputFolder();
    Find<RadioGroup>(*window, "rgOutputFormat")->SetItemIndex(0); // MIF
    QPushButton* cancel = Find<QPushButton>(*window, "cancelButton");
    EXPECT_FALSE(cancel->isEnabled());
    window->Go();
    auto* log = Find<QPlainTextEdit>(*window, "logView");
    // The path is logged just before the file is read: the run is then inside its walk.
    ASSERT_TRUE(
        WaitUntil([&] { return log->toPlainText().contains(QString::fromStdString(roadLinks)); },
                  std::chrono::seconds(60)));
    ASSERT_TRUE(window->IsRunning());
    ASSERT_TRUE(cancel->isEnabled());
    const auto clicked = std::chrono::steady_clock::now();
    // A click on Cancel disables the button at once. The run must then finish within 20 s.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(cancel->isEnabled());
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(20));

    EXPECT_THAT(FLog->Errors, IsEmpty());
    EXPECT_THAT(FLog->Messages, IsEmpty());
    EXPECT_TRUE(log->toPlainText().endsWith("\nCancelled: the output folder was left as it was"))
        << log->toPlainText().toStdString();
    EXPECT_FALSE(log->toPlainText().contains("Failed"));
    EXPECT_EQ(Find<QLabel>(*window, "runStatus")->text(), "Cancelled");
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*window, "goButton")->isEnabled());
    EXPECT_EQ(Find<MapView>(*window, "mapView")->Sketch(), nullptr);
    // Exactly the three earlier files, so no staging folder or partial output is left behind.
    EXPECT_THAT(FolderEntries(output.Path()),
                ElementsAre("highways.mid", "highways.mif", "turns.txt"));
    EXPECT_EQ(fixtures::ReadText(output / "highways.mif"), "earlier layer\n");
    EXPECT_EQ(fixtures::ReadText(output / "highways.mid"), "earlier values\n");
    EXPECT_EQ(fixtures::ReadText(output / "turns.txt"), "earlier turns\n");
}

// Closing the window during a run stops the run and waits for it; the settings are kept.
TEST_F(MainWindowTest, ClosingDuringARunCancelsItAndWaits)
{
    // The held run is never released, so only the cancel that closing sends can end it. close()
    // returns after the run has finished, the log shows it cancelled, and the settings are still
    // written.
    auto window = MakeWindow();
    auto run = std::make_shared<HeldRun>(); // never released: only a cancel ends it
    window->SetRunFunction([run](const ConversionSettings& S, LogSink& L, TProgressSink* P,
                                 const TCancelToken* C) { return (*run)(S, L, P, C); });
    FLog->FolderAnswers = {"/data/in", "/data/out"};
    window->SelectInputFolder();
    window->SelectOutputFolder();
    window->show();
    window->Go();
    run->WaitStarted();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ(Find<QPlainTextEdit>(*window, "logView")->toPlainText(),
              "start\n/data/in/RoadLink.gml.gz\nCancelled: the output folder was left as it was");
    EXPECT_THAT(FLog->Messages, IsEmpty());
    EXPECT_THAT(FLog->Errors, IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(FSettings.Path() / "hexmoor" / "hexmoor.ini"));
}

// The status bar shows the stage, the file and, once the stage has been timed, the time left.
TEST_F(MainWindowTest, ProgressShowsStageFileAndTimeLeft)
{
    // Two reports on the same file, at 0 and at 500 of 1000 and 700 ms apart, give the window a
    // timed stage. The status must show a time left of 1 to 9 s. The run then loops until
    // cancelled.
    auto window = MakeWindow();
    window->SetRunFunction(
        [](const ConversionSettings&, LogSink&, TProgressSink* Progress,
           const TCancelToken* Cancel) -> TConversionSummary
        {
            Progress->OnProgress({"road links", 1, 2, 0, 1000});
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            Progress->OnProgress({"road links", 1, 2, 500, 1000});
            while (true)
            {
                ThrowIfCancelled(Cancel);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    FLog->FolderAnswers = {"/data/in", "/data/out"};
    window->SelectInputFolder();
    window->SelectOutputFolder();
    window->Go();
    QLabel* status = Find<QLabel>(*window, "runStatus");
    ASSERT_TRUE(
        WaitUntil([&] { return status->text().contains("left"); }, std::chrono::seconds(20)))
        << status->text().toStdString();
    EXPECT_TRUE(QRegularExpression("^road links: file 1 of 2, [1-9] s left$")
                    .match(status->text())
                    .hasMatch())
        << status->text().toStdString();
    EXPECT_EQ(Find<QProgressBar>(*window, "runProgress")->value(), 500);

    // Cancel() sets "Cancelling..." at once; "Cancelled" comes only when the run has ended.
    window->Cancel();
    EXPECT_EQ(status->text(), "Cancelling...");
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_EQ(status->text(), "Cancelled");
    EXPECT_THAT(FLog->Errors, IsEmpty());
}

// "Open the report" is offered only after a run that wrote one, and opens it in the browser.
// A network with a line of every kind and every kind of mark: the legend's longest form.
std::shared_ptr<TNetworkSketch> EveryKindSketch()
{
    // One line per kind, each 4000 m long from x 290000 to 294000 and 200 m above the previous
    // one, plus markers 500 m apart at y 90500. The x midpoint is 292000.
    auto sketch = std::make_shared<TNetworkSketch>();
    for (std::size_t k = 0; k < SketchKindCount; ++k)
        sketch->AddLine(static_cast<TSketchKind>(k), false,
                        std::vector<TFloatPoint>{{290000, 90000 + 200.0f * float(k)},
                                                 {294000, 90000 + 200.0f * float(k)}});
    for (std::size_t k = 0; k < SketchMarkerKindCount; ++k)
        sketch->AddMarker(static_cast<TSketchMarkerKind>(k), {291000 + 500.0f * float(k), 90500});
    return sketch;
}

// At the opening size the map has the room its legend needs in one column, and the sketch's
// size hint when the screen allows the window its own; a larger window shows the whole network
// larger.
TEST_F(MainWindowTest, MapGetsItsRoomAtTheOpeningSizeAndRefitsWithTheWindow)
{
    // A run returns the every-kind sketch. The map's legend must match the legend drawn in a roomy
    // 480×2000 view, meaning one column.
    const auto sketch = EveryKindSketch();
    auto window = MakeWindow();
    window->SetRunFunction(
        [&](const ConversionSettings&, LogSink&, TProgressSink*, const TCancelToken*)
        {
            TConversionSummary summary;
            summary.Sketch = sketch;
            return summary;
        });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    FLog->FolderAnswers = {"/data/in", "/data/out"};
    window->SelectInputFolder();
    window->SelectOutputFolder();
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    MapView* map = Find<MapView>(*window, "mapView");
    ASSERT_EQ(Find<QTabWidget>(*window, "resultTabs")->currentWidget(), map);

    // The legend as a view of plenty of room draws it: one column.
    MapView roomy;
    roomy.resize(480, 2000);
    roomy.SetSketch(sketch);
    const QRect oneColumn = roomy.LegendBox();
    SCOPED_TRACE("window " + std::to_string(window->width()) + "x" +
                 std::to_string(window->height()) + ", map " + std::to_string(map->width()) + "x" +
                 std::to_string(map->height()));
    EXPECT_EQ(map->LegendBox(), oneColumn);
    // The legend fits, with 6 pixels to spare below it.
    EXPECT_GE(map->height(), oneColumn.bottom() + 6);
    const QRect screen = window->screen()->availableGeometry();
    // The size hint is checked only when the screen, less 40 pixels, is tall enough for the
    // window's own hint, allowing 8 pixels.
    if (screen.height() - 40 >= window->sizeHint().height())
    {
        EXPECT_GE(map->height(), map->sizeHint().height() - 8);
    }

    // The map fits the sketch when it is first drawn, so grab() forces that before the scale is
    // read.
    map->grab(); // fitted when first drawn
    const double opening = map->Frame().MetresPerPixel;
    window->resize(window->width() + 200, window->height() + 200);
    ASSERT_TRUE(WaitUntil([&] { return map->height() > oneColumn.height() + 150; },
                          std::chrono::seconds(10)));
    // 200 more pixels each way must draw the network at least 10% larger, with its centre staying
    // at the midpoint x 292000.
    EXPECT_LT(map->Frame().MetresPerPixel, opening * 0.9);
    EXPECT_NEAR(map->Frame().CentreX, 292000, 1);
}

// The run names a report file only when the report option is on. The link appears for such a run,
// opens the file, and without a browser names its path.
TEST_F(MainWindowTest, ReportLinkOpensTheRunsReport)
{
    auto window = MakeWindow();
    std::string reportFile = "/data/out/report.html";
    window->SetRunFunction(
        [&reportFile](const ConversionSettings& Settings, LogSink&, TProgressSink*,
                      const TCancelToken*)
        {
            TConversionSummary summary;
            if (Settings.report)
                summary.ReportFile = reportFile;
            return summary;
        });
    FLog->FolderAnswers = {"/data/in", "/data/out"};
    window->SelectInputFolder();
    window->SelectOutputFolder();
    QLabel* link = Find<QLabel>(*window, "reportLink");
    EXPECT_TRUE(link->isHidden());

    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_FALSE(link->isHidden());
    EXPECT_TRUE(link->text().contains("Open the report"));
    // The signal is emitted directly instead of clicking the label text.
    emit link->linkActivated(QStringLiteral("report"));
    ASSERT_EQ(FLog->Opened.size(), 1u);
    EXPECT_EQ(FLog->Opened[0], QUrl::fromLocalFile("/data/out/report.html"));

    // Without a browser the path is named.
    FLog->BrowserStarts = false;
    // The window still tries to open the report, so Opened reaches 2, and the message names the
    // path.
    window->OpenReport();
    ASSERT_EQ(FLog->Messages.size(), 1u);
    EXPECT_EQ(FLog->Messages[0], "No web browser could be started to show the report. It is "
                                 "here:\n/data/out/report.html");

    // No report asked for, none written: no link.
    Find<QCheckBox>(*window, "cbReport")->setChecked(false);
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_TRUE(link->isHidden());
    // After a run without a report, OpenReport tries nothing, so Opened stays at 2.
    window->OpenReport();
    EXPECT_EQ(FLog->Opened.size(), 2u);
}
} // namespace
} // namespace hexmoor

namespace hexmoor
{
namespace
{
// The window names the product of the chosen input folder and greys what its files cannot fill.
class InputProductTest : public MainWindowTest
{
protected:
    // Copies the named files of a sample folder into Folder.
    static void CopySamples(const std::filesystem::path& Folder, const char* From,
                            std::initializer_list<const char*> Names)
    {
        // copy_file fails when the target exists; each test folder here is new, so every name is
        // copied once.
        for (const char* name : Names)
            std::filesystem::copy_file(std::filesystem::path(From) / name, Folder / name);
    }

    // Chooses Folder as the input folder of Window.
    void Choose(MainWindow& Window, const std::filesystem::path& Folder)
    {
        // One answer, so the next input browse chooses Folder.
        FLog->FolderAnswers = {QString::fromStdString(Folder.string())};
        Window.SelectInputFolder();
    }

    // The widgets of the options a folder may leave unfilled, by the TUnfillableOptions field.
    struct TOptionWidgets
    {
        // One widget for each option a folder may leave unfilled.
        QWidget* SpeedLimits;
        QWidget* AverageSpeeds;
        QWidget* CycleFacility;
        QWidget* Turns;
    };
    TOptionWidgets Options(MainWindow& Window)
    {
        return {Find<QCheckBox>(Window, "cbSpeedLimit"),
                Find<RadioGroup>(Window, "rgAverageSpeeds"),
                Find<QCheckBox>(Window, "cbCycleFacility"), Find<QCheckBox>(Window, "cbTurns")};
    }

    // Ticks every option that may be unfilled, as a user (or a folder chosen before) left them.
    void TickAll(MainWindow& Window)
    {
        // Index 2 of the average speeds is the one CollectSettings reports as TAverageSpeeds::Both
        // while the option is enabled.
        Find<QCheckBox>(Window, "cbSpeedLimit")->setChecked(true);
        Find<RadioGroup>(Window, "rgAverageSpeeds")->SetItemIndex(2);
        Find<QCheckBox>(Window, "cbCycleFacility")->setChecked(true);
        Find<QCheckBox>(Window, "cbTurns")->setChecked(true);
    }

    // Why an option is greyed, the first line of its tooltip; "" for one that is enabled (its
    // tooltip then says only what it does).
    static std::string Greyed(QWidget* Option)
    {
        // An enabled option's tooltip is one line, what it does. A greyed one has a second line,
        // and the first line is the reason.
        const QStringList lines = Option->toolTip().split(QLatin1Char('\n'));
        if (Option->isEnabled())
        {
            EXPECT_EQ(lines.size(), 1) << Option->objectName().toStdString();
            return {};
        }
        EXPECT_EQ(lines.size(), 2) << Option->objectName().toStdString();
        return lines.front().toStdString();
    }
};

constexpr const char* Samples = HEXMOOR_SOURCE_DIR "/samples";
constexpr const char* NgdSamples = HEXMOOR_SOURCE_DIR "/samples/ngd";

// For each folder, the window names the product, greys only what the folder cannot fill, gives the
// reason, and collects those options as off even though they were ticked.
TEST_F(InputProductTest, ProductIsShownAndWhatItCannotFillIsGreyedWithTheReason)
{
    test_support::TTempFolder empty;
    test_support::TTempFolder bareHighways; // road links only
    CopySamples(bareHighways.Path(), Samples, {"Highways_Roads_RoadLink_FULL_001.gml.gz"});
    test_support::TTempFolder bareNgd; // road links only, as GeoPackage
    CopySamples(bareNgd.Path(), NgdSamples, {"trn_ntwk_roadlink.gpkg"});
    // The header alone is enough: detection reads the columns of the road link table, not its
    // rows.
    test_support::TTempFolder schema5; // a road link table without cyclefacility, as CSV
    std::ofstream(schema5.Path() / "trn_ntwk_roadlink.csv")
        << "osid,toid,geometry,description,roadclassification,routehierarchy,trunkroad,"
           "primaryroute,roadclassificationnumber,name1_text,operationalstate,directionality,"
           "startgradeseparation,endgradeseparation\n";
    CopySamples(schema5.Path(), NgdSamples,
                {"trn_rami_averageandindicativespeed.gpkg", "trn_rami_restriction.gpkg"});
    // Speeds and restrictions only in the COU1 subfolder still count, so nothing is greyed.
    test_support::TTempFolder changedSpeeds; // speeds and restrictions only in a change folder
    CopySamples(changedSpeeds.Path(), NgdSamples, {"trn_ntwk_roadlink.gpkg"});
    std::filesystem::create_directory(changedSpeeds.Path() / "COU1");
    CopySamples(changedSpeeds.Path() / "COU1", HEXMOOR_SOURCE_DIR "/samples/ngd/COU1",
                {"trn_rami_averageandindicativespeed.csv", "trn_rami_restriction.csv"});

    const std::string noNgdSpeeds =
        "The input folder holds no table trn_rami_averageandindicativespeed (.gpkg or .csv)";
    const std::string noNgdTurns =
        "The input folder holds no table trn_rami_restriction (.gpkg or .csv)";
    const struct
    {
        std::filesystem::path Folder;
        const char* Product;
        struct
        {
            std::string SpeedLimits, AverageSpeeds, CycleFacility, Turns;
        } Why; // the reasons of TUnfillableOptions
    } cases[] = {
        {Samples, "OS MasterMap Highways Network", {}},
        {NgdSamples, "OS NGD Transport", {}},
        {empty.Path(), "no product files found", {}},
        {bareHighways.Path(),
         "OS MasterMap Highways Network",
         {"The input folder holds neither Highways_SpeedLimits_GB.csv nor a shapefile with the "
          "fields Os_link_id and Speed",
          "The input folder holds no Highways_AverageSpeed_GB.csv", "",
          "The input folder holds no turn restriction files"}},
        {bareNgd.Path(), "OS NGD Transport", {noNgdSpeeds, noNgdSpeeds, "", noNgdTurns}},
        {schema5.Path(),
         "OS NGD Transport",
         {"", "", "The table trn_ntwk_roadlink has no column cyclefacility (schema 5 and later)",
          ""}},
        {changedSpeeds.Path(), "OS NGD Transport", {}},
    };
    auto window = MakeWindow();
    QLabel* product = Find<QLabel>(*window, "inputProductLabel");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Folder.string());
        // Ticks left by the folder before stay; only what this folder cannot fill is off.
        TickAll(*window);
        // Choosing a folder that holds one product shows the label and hides the product choice.
        Choose(*window, c.Folder);
        EXPECT_EQ(product->text().toStdString(), c.Product);
        EXPECT_FALSE(product->isHidden());
        EXPECT_TRUE(Find<QComboBox>(*window, "productChoice")->isHidden());

        const TOptionWidgets options = Options(*window);
        EXPECT_EQ(Greyed(options.SpeedLimits), c.Why.SpeedLimits);
        EXPECT_EQ(Greyed(options.AverageSpeeds), c.Why.AverageSpeeds);
        EXPECT_EQ(Greyed(options.CycleFacility), c.Why.CycleFacility);
        EXPECT_EQ(Greyed(options.Turns), c.Why.Turns);

        const ConversionSettings settings = window->CollectSettings();
        // The collected product stays Detect, so the run detects the folder's product again for
        // itself.
        EXPECT_EQ(settings.product, TInputProduct::Detect); // the run finds it again
        // Each option is on exactly when it has no reason. For the bare road link folder: speed
        // limits off, average speeds Skip, cycle facility on, turns off.
        EXPECT_EQ(settings.speedLimits, c.Why.SpeedLimits.empty());
        EXPECT_EQ(settings.averageSpeeds,
                  c.Why.AverageSpeeds.empty() ? TAverageSpeeds::Both : TAverageSpeeds::Skip);
        EXPECT_EQ(settings.cycleFacility, c.Why.CycleFacility.empty());
        EXPECT_EQ(settings.turns, c.Why.Turns.empty());
    }
    EXPECT_THAT(FLog->Errors, IsEmpty());
}

// The speed options name the file or table of the input folder that they read.
TEST_F(InputProductTest, SpeedOptionsNameTheTableTheyRead)
{
    // Next to the shapefile, the CSV is the file read. There is no average speed file, so average
    // speeds are greyed.
    test_support::TTempFolder highwaysCsv; // the CSV export beside the shapefile: the CSV is read
    CopySamples(highwaysCsv.Path(), Samples,
                {"Highways_Roads_RoadLink_FULL_001.gml.gz", "Highways_SpeedLimits_GB.shp",
                 "Highways_SpeedLimits_GB.dbf"});
    std::ofstream(highwaysCsv.Path() / "Highways_SpeedLimits_GB.csv") << "Os_link_id,Speed\n";
    test_support::TTempFolder changedSpeeds; // NGD speeds only in a change folder
    CopySamples(changedSpeeds.Path(), NgdSamples, {"trn_ntwk_roadlink.gpkg"});
    std::filesystem::create_directory(changedSpeeds.Path() / "COU1");
    CopySamples(changedSpeeds.Path() / "COU1", HEXMOOR_SOURCE_DIR "/samples/ngd/COU1",
                {"trn_rami_averageandindicativespeed.csv"});

    const std::string ngdTable =
        "table trn_rami_averageandindicativespeed in trn_rami_averageandindicativespeed.gpkg";
    const struct
    {
        std::filesystem::path Folder;
        std::string SpeedLimits;
        std::string AverageSpeeds;
    } cases[] = {
        {Samples,
         "Highways_SpeedLimits_GB.dbf (the table of the shapefile "
         "Highways_SpeedLimits_GB.shp)",
         "Highways_AverageSpeed_GB.csv"},
        {highwaysCsv.Path(), "Highways_SpeedLimits_GB.csv", ""},
        {NgdSamples, ngdTable, ngdTable},
        {changedSpeeds.Path(),
         "table trn_rami_averageandindicativespeed in COU1/trn_rami_averageandindicativespeed.csv",
         "table trn_rami_averageandindicativespeed in COU1/trn_rami_averageandindicativespeed.csv"},
    };
    auto window = MakeWindow();
    QCheckBox* limits = Find<QCheckBox>(*window, "cbSpeedLimit");
    auto* averages = Find<RadioGroup>(*window, "rgAverageSpeeds");
    // Before a folder is chosen: every kind of table they can read.
    EXPECT_TRUE(limits->toolTip().contains("Highways_SpeedLimits_GB.csv, a speed-limit shapefile"))
        << limits->toolTip().toStdString();
    EXPECT_TRUE(averages->toolTip().contains("Highways_AverageSpeed_GB.csv or the NGD table"))
        << averages->toolTip().toStdString();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Folder.string());
        Choose(*window, c.Folder);
        EXPECT_EQ(limits->text(), "Append speed limits");
        EXPECT_EQ(averages->title(), "Append average speeds");
        // Each tooltip ends with the source it reads and the matching command-line option.
        EXPECT_TRUE(limits->toolTip().endsWith(
            QString::fromStdString(" from " + c.SpeedLimits + " (--speed-limits)")))
            << limits->toolTip().toStdString();
        // A greyed average speeds option has a reason instead, so its source is not checked.
        if (c.AverageSpeeds.empty())
            EXPECT_FALSE(averages->isEnabled());
        else
            EXPECT_TRUE(averages->toolTip().endsWith(
                QString::fromStdString(" from " + c.AverageSpeeds + " (--average-speeds)")))
                << averages->toolTip().toStdString();
    }
}

// A folder with files of both products shows a choice instead of the label. Greying follows the
// product chosen, and the run gets that product rather than Detect.
TEST_F(InputProductTest, FolderHoldingBothOffersTheChoiceThatTheRunGets)
{
    // Highways road links and average speeds; NGD road links with their turn restrictions.
    test_support::TTempFolder both;
    CopySamples(both.Path(), Samples,
                {"Highways_Roads_RoadLink_FULL_001.gml.gz", "Highways_AverageSpeed_GB.csv"});
    CopySamples(both.Path(), NgdSamples, {"trn_ntwk_roadlink.gpkg", "trn_rami_restriction.gpkg"});

    auto window = MakeWindow();
    TickAll(*window);
    Choose(*window, both.Path());
    auto* choice = Find<QComboBox>(*window, "productChoice");
    EXPECT_FALSE(choice->isHidden());
    EXPECT_TRUE(Find<QLabel>(*window, "inputProductLabel")->isHidden());
    ASSERT_EQ(choice->count(), 2);
    EXPECT_EQ(choice->itemText(0), "OS MasterMap Highways Network");
    EXPECT_EQ(choice->itemText(1), "OS NGD Transport");

    // The greyed options follow the product chosen.
    const TOptionWidgets options = Options(*window);
    // TInputProduct::Highways: its average speed file is present and its restrictions are not, so
    // average speeds are on and turns are off.
    choice->setCurrentIndex(0);
    ConversionSettings settings = window->CollectSettings();
    EXPECT_EQ(settings.product, TInputProduct::Highways);
    EXPECT_EQ(settings.averageSpeeds, TAverageSpeeds::Both);
    EXPECT_FALSE(settings.turns);
    EXPECT_TRUE(options.AverageSpeeds->isEnabled());
    EXPECT_FALSE(options.Turns->isEnabled());

    // TInputProduct::Ngd: the restriction table is present and the speed table is not, the reverse
    // of the other product.
    choice->setCurrentIndex(1);
    settings = window->CollectSettings();
    EXPECT_EQ(settings.product, TInputProduct::Ngd);
    EXPECT_EQ(settings.averageSpeeds, TAverageSpeeds::Skip);
    EXPECT_TRUE(settings.turns);
    EXPECT_FALSE(options.AverageSpeeds->isEnabled());
    EXPECT_TRUE(options.Turns->isEnabled());

    // A folder holding one product takes the choice away again.
    Choose(*window, NgdSamples);
    EXPECT_TRUE(choice->isHidden());
    EXPECT_EQ(window->CollectSettings().product, TInputProduct::Detect);
}

// The folder stored on close is detected again when the next window starts, so speed limits are
// greyed before any folder is chosen.
TEST_F(InputProductTest, RememberedFolderIsDetectedAtStart)
{
    test_support::TTempFolder bareNgd;
    CopySamples(bareNgd.Path(), NgdSamples, {"trn_ntwk_roadlink.gpkg"});
    {
        auto window = MakeWindow();
        Choose(*window, bareNgd.Path());
        EXPECT_TRUE(window->close());
    }
    auto again = MakeWindow();
    EXPECT_EQ(Find<QLabel>(*again, "inputProductLabel")->text(), "OS NGD Transport");
    EXPECT_FALSE(Find<QCheckBox>(*again, "cbSpeedLimit")->isEnabled());
}

// Cycle facility is greyed by either cause. The folder's greying collects it as off. The ITN
// layout's greying keeps the tick, so cycleFacility stays true with ITN on.
TEST_F(InputProductTest, ItnLayoutAndTheFolderGreyCycleFacilityTogether)
{
    test_support::TTempFolder schema5;
    std::ofstream(schema5.Path() / "trn_ntwk_roadlink.csv") << "osid,toid,geometry\n";
    auto window = MakeWindow();
    Find<QAction>(*window, "itnAction")->trigger();
    QCheckBox* itn = Find<QCheckBox>(*window, "cbITN");
    QCheckBox* cycle = Find<QCheckBox>(*window, "cbCycleFacility");
    cycle->setChecked(true);

    Choose(*window, schema5.Path());
    itn->click();
    // The folder's table lacks cyclefacility, so leaving ITN keeps the option greyed.
    itn->click(); // leaving the ITN layout does not bring back what the folder cannot fill
    EXPECT_FALSE(cycle->isEnabled());
    EXPECT_FALSE(window->CollectSettings().cycleFacility);

    Choose(*window, NgdSamples);
    EXPECT_TRUE(cycle->isEnabled());
    itn->click();
    // The sample folder can fill the option, yet ITN greys it again; the collected value stays
    // ticked.
    EXPECT_FALSE(cycle->isEnabled()); // the ITN layout still greys it
    EXPECT_TRUE(window->CollectSettings().cycleFacility);
}
} // namespace
} // namespace hexmoor
