// SPDX-License-Identifier: MIT
#include "app/local_http_server.h"
#include "gui_test_support.h"
#include "main_window.h"
#include "radio_group.h"
#include "settings_file.h"
#include "test_support/temp_folder.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <mutex>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
// Qt's font database leaves fontconfig's caches allocated at exit; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace hexmoor
{
namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { test::App(); }

    // A window over the temporary settings folder, with scripted dialogs and no start-up check.
    std::unique_ptr<MainWindow> MakeWindow()
    {
        auto window = std::make_unique<MainWindow>(FSettings.Path() / "hexmoor",
                                                   std::make_unique<test::ScriptedDialogs>(FLog));
        window->SetQuietCheckOnShow(false);
        return window;
    }

    template <typename T> static T* Find(MainWindow& Window, const char* Name)
    {
        T* found = Window.findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(found, nullptr) << Name;
        return found;
    }

    static QListWidget& States(MainWindow& Window)
    {
        return *Find<QListWidget>(Window, "StateCheckListBox");
    }

    test_support::TTempFolder FSettings;
    std::shared_ptr<test::ScriptedDialogs::TLog> FLog =
        std::make_shared<test::ScriptedDialogs::TLog>();
};

TEST_F(MainWindowTest, ShowsEveryOptionWithItsCaptionAndDefault)
{
    auto window = MakeWindow();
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
        {"cbSpeedLimit", "Append speed limits from CSV-file", false},
        {"cbITN", "Output ITN style", false},
    };
    for (const auto& box : boxes)
    {
        QCheckBox* check = Find<QCheckBox>(*window, box.Name);
        EXPECT_EQ(check->text().toStdString(), box.Caption);
        EXPECT_EQ(check->isChecked(), box.Ticked) << box.Name;
    }

    auto& output = *Find<RadioGroup>(*window, "rgOutputFormat");
    ASSERT_EQ(output.ItemCount(), 5);
    EXPECT_EQ(output.Item(3)->text(), "GML2");
    EXPECT_EQ(output.Item(4)->text(), "GPKG");
    auto& restriction = *Find<RadioGroup>(*window, "rgRestrictionFormat");
    EXPECT_EQ(restriction.Item(0)->text(), "meter && tonnes (float)");
    EXPECT_EQ(restriction.Item(1)->text(), QString::fromUtf8("dm && ½ tonnes (0-255 range)"));
    auto& charset = *Find<RadioGroup>(*window, "rgCharset");
    EXPECT_EQ(charset.title(), "Character set (MIF, SHP, TAB)");
    ASSERT_EQ(charset.ItemCount(), 2);
    EXPECT_EQ(charset.Item(0)->text(), "Windows-1252");
    EXPECT_EQ(charset.Item(1)->text(), "UTF-8");
    auto& speeds = *Find<RadioGroup>(*window, "rgAverageSpeeds");
    EXPECT_EQ(speeds.title(), "Append average speeds from CSV-file");
    EXPECT_EQ(speeds.Item(1)->text(), "Average of directions");

    QStringList states;
    for (int row = 0; row < States(*window).count(); ++row)
        states << States(*window).item(row)->text();
    EXPECT_EQ(states, QStringList({"Prospective", "Under Construction", "Open",
                                   "Temporarily Closed", "Permanently Closed"}));

    EXPECT_TRUE(Find<QPushButton>(*window, "goButton")->font().bold());
    EXPECT_EQ(Find<QLabel>(*window, "inputFolderLabel")->text(), "< input folder >");
    EXPECT_EQ(Find<QLabel>(*window, "outputFolderLabel")->text(), "< output folder >");

    const ConversionSettings settings = window->CollectSettings();
    const ConversionSettings defaults;
    EXPECT_EQ(settings.outputFormat, TLayerFormat::TAB);
    EXPECT_EQ(settings.restrictionFormat, 1);
    EXPECT_EQ(settings.outputCharset, TOutputCharset::Windows1252);
    EXPECT_EQ(settings.averageSpeeds, 0);
    EXPECT_EQ(settings.operationalStates, defaults.operationalStates);
    EXPECT_EQ(settings.hierarchy, defaults.hierarchy);
    EXPECT_FALSE(settings.itnStyle);
}

TEST_F(MainWindowTest, MenusHoldTheCommands)
{
    auto window = MakeWindow();
    QStringList menus;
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
    EXPECT_THAT(FLog->Messages, ElementsAre("This is version 1.13"));

    help->trigger();
    ASSERT_EQ(FLog->Opened.size(), 1u);
    EXPECT_TRUE(FLog->Opened[0].isLocalFile());
    EXPECT_TRUE(FLog->Opened[0].path().endsWith("/hexmoor.html"));
}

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
    EXPECT_TRUE(FLog->Messages[0].endsWith("\n" + FLog->Opened[0].toLocalFile()))
        << FLog->Messages[0].toStdString();
}

TEST_F(MainWindowTest, OpenStaysTickedAndStatesSort)
{
    auto window = MakeWindow();
    QListWidget& states = States(*window);
    for (int row = 0; row < states.count(); ++row)
        EXPECT_EQ(states.item(row)->checkState(), row == 2 ? Qt::Checked : Qt::Unchecked);

    states.item(2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(states.item(2)->checkState(), Qt::Checked);

    // Ticked in the opposite order to the sorted result.
    states.item(3)->setCheckState(Qt::Checked); // Temporarily Closed
    states.item(0)->setCheckState(Qt::Checked); // Prospective
    EXPECT_THAT(window->CollectSettings().operationalStates,
                ElementsAre("Open", "Prospective", "Temporarily Closed"));

    states.item(3)->setCheckState(Qt::Unchecked);
    states.item(4)->setCheckState(Qt::Checked);
    states.item(1)->setCheckState(Qt::Checked);
    EXPECT_THAT(window->CollectSettings().operationalStates,
                ElementsAre("Open", "Permanently Closed", "Prospective", "Under Construction"));
}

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
    cycle->setChecked(true);
    hierarchy->setChecked(false);
    restriction->SetItemIndex(0);

    itn->click();
    EXPECT_TRUE(window->CollectSettings().itnStyle);
    for (QWidget* dependent : std::initializer_list<QWidget*>{slope, cycle, hierarchy, restriction})
        EXPECT_FALSE(dependent->isEnabled()) << dependent->objectName().toStdString();
    EXPECT_TRUE(Find<QCheckBox>(*window, "cbPaths")->isEnabled());

    itn->click();
    for (QWidget* dependent : std::initializer_list<QWidget*>{slope, cycle, hierarchy, restriction})
        EXPECT_TRUE(dependent->isEnabled()) << dependent->objectName().toStdString();
    EXPECT_TRUE(slope->isChecked());
    EXPECT_TRUE(cycle->isChecked());
    EXPECT_FALSE(hierarchy->isChecked());
    EXPECT_EQ(restriction->ItemIndex(), 0);
}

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

    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ(FLog->Opened.size(), 1u);
}

TEST_F(MainWindowTest, OutputFollowsOnlyTheFirstInputChoice)
{
    auto window = MakeWindow();
    QLabel* input = Find<QLabel>(*window, "inputFolderLabel");
    QLabel* output = Find<QLabel>(*window, "outputFolderLabel");
    FLog->FolderAnswers = {"/data/in", "/data/other/", "", "/data/out"};

    window->SelectInputFolder();
    EXPECT_EQ(input->text(), "/data/in/");
    EXPECT_EQ(output->text(), "/data/in/");
    window->SelectInputFolder();
    EXPECT_EQ(input->text(), "/data/other/");
    EXPECT_EQ(output->text(), "/data/in/");
    window->SelectInputFolder(); // cancelled
    EXPECT_EQ(input->text(), "/data/other/");
    window->SelectOutputFolder();
    EXPECT_EQ(output->text(), "/data/out/");

    EXPECT_THAT(FLog->FolderTitles,
                ElementsAre("Select folder for input", "Select folder for input",
                            "Select folder for input", "Select folder for output"));
    EXPECT_THAT(FLog->FolderStarts, ElementsAre("", "/data/in/", "/data/other/", "/data/in/"));
    const ConversionSettings settings = window->CollectSettings();
    EXPECT_EQ(settings.inputFolder, "/data/other/");
    EXPECT_EQ(settings.outputFolder, "/data/out/");
}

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

TEST_F(MainWindowTest, SettingsRoundTripThroughTheFile)
{
    const std::filesystem::path file = FSettings.Path() / "hexmoor" / "hexmoor.ini";
    {
        auto window = MakeWindow();
        EXPECT_TRUE(std::filesystem::is_directory(FSettings.Path() / "hexmoor"));
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(Find<RadioGroup>(*window, "rgOutputFormat")->ItemIndex(), 2);
        EXPECT_EQ(Find<RadioGroup>(*window, "rgRestrictionFormat")->ItemIndex(), 1);
        EXPECT_EQ(Find<RadioGroup>(*window, "rgCharset")->ItemIndex(), 0);
        Find<RadioGroup>(*window, "rgOutputFormat")->Item(0)->click();
        Find<RadioGroup>(*window, "rgCharset")->Item(1)->click();
        Find<QCheckBox>(*window, "cbTracks")->setChecked(true); // not kept
        EXPECT_TRUE(window->close());
    }
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "[main]\noutputformat=0\nrestrictionformat=1\ncharset=1\n");

    auto again = MakeWindow();
    EXPECT_EQ(again->CollectSettings().outputFormat, TLayerFormat::MIF);
    EXPECT_EQ(again->CollectSettings().outputCharset, TOutputCharset::UTF8);
    EXPECT_FALSE(again->CollectSettings().tracks);
    EXPECT_THAT(FLog->Errors, IsEmpty());
}

TEST_F(MainWindowTest, LastFoldersAreRemembered)
{
    test_support::TTempFolder input;
    test_support::TTempFolder output;
    const std::filesystem::path file = FSettings.Path() / "hexmoor" / "hexmoor.ini";
    std::filesystem::create_directories(file.parent_path());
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
    EXPECT_EQ(again->CollectSettings().inputFolder, input.Path().string() + "/");
    EXPECT_EQ(again->CollectSettings().outputFolder, output.Path().string() + "/");
    EXPECT_EQ(Find<QLabel>(*again, "outputFolderLabel")->text().toStdString(),
              output.Path().string() + "/");
    EXPECT_EQ(again->CollectSettings().restrictionFormat, 0);
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find("\nmine=kept\n"), std::string::npos) << content;

    // A folder that has gone since is not offered.
    std::filesystem::remove(output.Path());
    EXPECT_EQ(MakeWindow()->CollectSettings().outputFolder, "");
    EXPECT_THAT(FLog->Errors, IsEmpty());
}

TEST_F(MainWindowTest, StoredIndexesAreClamped)
{
    const struct
    {
        const char* Content;
        int OutputFormat;
        int RestrictionFormat;
    } cases[] = {
        {"[main]\noutputformat=7\nrestrictionformat=9\n", 4, 1},
        {"[main]\noutputformat=-5\nrestrictionformat=-1\n", -1, -1},
        {"[main]\noutputformat=abc\nrestrictionformat=0.5\n", 2, 1},
        {"[other]\noutputformat=0\n", 2, 1},
        {"[MAIN]\nOutputFormat = 1\n", 1, 1},
    };
    std::filesystem::create_directories(FSettings.Path() / "hexmoor");
    for (const auto& c : cases)
    {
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

TEST_F(MainWindowTest, GoIsRefusedWithoutFormatOrFolders)
{
    auto window = MakeWindow();
    int runs = 0;
    window->SetRunFunction(
        [&](const ConversionSettings&, LogSink&, TProgressSink*)
        {
            ++runs;
            return TConversionSummary{};
        });
    window->Go();
    Find<RadioGroup>(*window, "rgOutputFormat")->SetItemIndex(-1);
    FLog->FolderAnswers = {"/data/in"};
    window->SelectInputFolder();
    window->Go();
    EXPECT_THAT(FLog->Errors,
                ElementsAre("Please choose an input folder.", "Please choose an output format."));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(window->IsRunning());
}

// A run that writes two log lines, then waits until the test lets it finish.
class HeldRun
{
public:
    TConversionSummary operator()(const ConversionSettings& Settings, LogSink& Log,
                                  TProgressSink* Progress)
    {
        Log.AppendLogLine("start");
        Log.AppendLogLine(Settings.inputFolder + "RoadLink.gml.gz");
        Progress->OnProgress({"road links", 2, 3, 250, 1000});
        std::unique_lock lock(FMutex);
        ++FStarted;
        FSeenTracks = Settings.tracks;
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FReleased; });
        Log.AppendLogLine("end");
        return {};
    }
    void WaitStarted()
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FStarted > 0; });
    }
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
    bool FSeenTracks = true;
};

TEST_F(MainWindowTest, SecondGoWhileRunningStartsNothing)
{
    auto window = MakeWindow();
    auto run = std::make_shared<HeldRun>();
    window->SetRunFunction([run](const ConversionSettings& S, LogSink& L, TProgressSink* P)
                           { return (*run)(S, L, P); });
    FLog->FolderAnswers = {"/data/in"};
    window->SelectInputFolder();

    window->Go();
    run->WaitStarted();
    EXPECT_TRUE(window->IsRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(Find<QLabel>(*window, "runStatus")->text(), "road links: file 2 of 3");
    EXPECT_EQ(Find<QProgressBar>(*window, "runProgress")->value(), 250);
    EXPECT_EQ(Find<QProgressBar>(*window, "runProgress")->maximum(), 1000);
    EXPECT_FALSE(Find<QPushButton>(*window, "goButton")->isEnabled());
    Find<QCheckBox>(*window, "cbTracks")->setChecked(true); // only changes the window
    window->Go();
    EXPECT_FALSE(window->close()); // closing waits for the end of the run
    EXPECT_EQ(FLog->Messages.size(), 1u);

    run->Release();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_EQ(run->Started(), 1);
    EXPECT_FALSE(run->SeenTracks());
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(Find<QPushButton>(*window, "goButton")->isEnabled());
    EXPECT_EQ(Find<QPlainTextEdit>(*window, "logView")->toPlainText(),
              "start\n/data/in/RoadLink.gml.gz\nend\nDone: the layer was written as TAB\n"
              "0 path, 0 connecting, 0 road and 0 ferry link records, 0 turn restrictions "
              "written in 0.0 s");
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

TEST_F(MainWindowTest, RunEndingsAreReported)
{
    auto window = MakeWindow();
    FLog->FolderAnswers = {"/data/in"};
    window->SelectInputFolder();

    window->SetRunFunction(
        [](const ConversionSettings&, LogSink& Log, TProgressSink*) -> TConversionSummary
        {
            Log.AppendLogLine("/data/in/broken.gml.gz");
            throw std::runtime_error("Error: not a gzip file");
        });
    window->Go();
    ASSERT_TRUE(test::WaitForSignal(*window, &MainWindow::RunFinished));
    EXPECT_THAT(FLog->Errors, ElementsAre("Error: not a gzip file"));

    window->SetRunFunction([](const ConversionSettings&, LogSink&, TProgressSink*)
                           { return FallenBack(); });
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

class UpdateCheckTest : public MainWindowTest
{
protected:
    void TearDown() override { ::unsetenv("HEXMOOR_UPDATE_HOST"); }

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
    test::LocalHttpServer server(200, "1.13");
    Check(server.Host(), false);
    EXPECT_THAT(FLog->Messages, IsEmpty());
    Check(server.Host(), true);
    EXPECT_THAT(FLog->Messages, ElementsAre("No updates available"));
    EXPECT_THAT(FLog->Questions, IsEmpty());
}

TEST_F(UpdateCheckTest, NewerVersionOffersTheDownloadPage)
{
    test::LocalHttpServer server(200, "1.14,2022-12-01");
    FLog->Yes = false;
    Check(server.Host(), false);
    EXPECT_THAT(FLog->Messages, ElementsAre("Update is available"));
    EXPECT_THAT(FLog->Questions, ElementsAre("Go to website to download?"));
    EXPECT_THAT(FLog->Opened, IsEmpty());

    FLog->Yes = true;
    Check(server.Host(), true);
    EXPECT_EQ(FLog->Messages.size(), 2u);
    ASSERT_EQ(FLog->Opened.size(), 1u);
    EXPECT_EQ(FLog->Opened[0].toString().toStdString(),
              "http://" + server.Host() + "/download.php");
}

TEST_F(UpdateCheckTest, ServerDownOrEmptyIsReportedOnlyOnRequest)
{
    Check(test::LocalHttpServer::DeadHost(), false);
    EXPECT_THAT(FLog->Messages, IsEmpty());
    Check(test::LocalHttpServer::DeadHost(), true);
    EXPECT_THAT(FLog->Messages, ElementsAre("Could not determine availability of updates"));

    test::LocalHttpServer empty(200, "");
    Check(empty.Host(), true);
    EXPECT_EQ(FLog->Messages.size(), 2u);
    EXPECT_EQ(FLog->Messages.back(), "Could not determine availability of updates");
}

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
    window->hide();
    window->show();
    window.reset(); // waits for any check still running
    EXPECT_EQ(server.RequestLines().size(), 1u);
}
} // namespace
} // namespace hexmoor

namespace hexmoor
{
namespace
{
TEST_F(MainWindowTest, ConvertsTheSampleDataSet)
{
    test_support::TTempFolder output;
    auto window = MakeWindow();
    FLog->FolderAnswers = {HEXMOOR_SOURCE_DIR "/samples", QString::fromStdString(output.Path())};
    window->SelectInputFolder();
    window->SelectOutputFolder();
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
    EXPECT_TRUE(lines.back().contains(" ferry link records, ") &&
                lines.back().contains(" turn restrictions written in "))
        << lines.back().toStdString();
    lines.resize(lines.size() - 2);
    const QString samples = QStringLiteral(HEXMOOR_SOURCE_DIR "/samples/");
    EXPECT_FALSE(lines.front().startsWith(QLatin1Char('/')));
    EXPECT_FALSE(lines.back().startsWith(QLatin1Char('/')));
    EXPECT_EQ(lines[lines.size() - 2], "Writing turn restrictions");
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
} // namespace
} // namespace hexmoor
