// SPDX-License-Identifier: MIT
// The main window of hexmoor-gui, with the conversion it starts on a worker thread.
#pragma once

#include "app/conversion.h"
#include "app/settings.h"
#include "app/sketch_view.h"
#include "app/time_left.h"
#include "user_dialogs.h"

#include <QMainWindow>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace hexmoor
{
class MapView;
class RadioGroup;

// The conversion the window starts (RunConversion unless a test replaces it). It runs on a
// worker thread with its own copy of the settings; failures leave it as exceptions, a cancel
// requested through the token as ERunCancelled.
using TRunFunction = std::function<TConversionSummary(const ConversionSettings&, LogSink&,
                                                      TProgressSink*, const TCancelToken*)>;

// The main window: every option of a conversion, the two folders, "Go" and "Cancel", the log and
// the map of the network the last run wrote, and the menus. The output format, the restriction
// format, the character set, "Write a report", the last input and output folders and the database
// server (never its password) are kept in hexmoor.ini in the settings folder. The output folder is
// only ever one the user chose (now or before), never the input folder by default.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    // Reads the settings from SettingsFolder (created when missing). Dialogs defaults to the real
    // message boxes and folder browser.
    explicit MainWindow(std::filesystem::path SettingsFolder,
                        std::unique_ptr<UserDialogs> Dialogs = nullptr, QWidget* Parent = nullptr);
    ~MainWindow() override;

    // The settings record that "Go" would pass to the run now.
    ConversionSettings CollectSettings() const;

    void SetRunFunction(TRunFunction Run) { FRun = std::move(Run); }
    bool IsRunning() const { return FRunning; }
    // Whether the first showing of the window starts the quiet update check (on by default).
    void SetQuietCheckOnShow(bool On) { FQuietCheckPending = On; }

    // Commands of the window.
    void Go();
    // Asks the run in progress to stop at its next feature; it then leaves the output folder as
    // it was. Nothing happens when no run goes on.
    void Cancel();
    // Opens the last run's report with the desktop's browser.
    void OpenReport();
    void SelectInputFolder();
    void SelectOutputFolder();
    // Opens the PostgreSQL connection dialog of the pgRouting format.
    void EditPgConnection();
    void ShowItnOption();
    void OpenHelp();
    void CheckForUpdates(bool Verbose);
    void ShowAbout();

    // Appends one line to the log box (window thread only).
    void AppendLogLine(const QString& Line);
    // Shows the run's stage, file number, share of bytes read (-1: unknown) and the seconds the
    // stage still needs (negative: unknown); window thread.
    void ShowProgress(const QString& Stage, int FileIndex, int FileCount, int Permille,
                      double SecondsLeft = -1);

signals:
    void RunFinished();
    void UpdateCheckFinished();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildControls();
    void BuildMenus();
    void LoadSettings();
    void SaveSettings();
    void KeepOpenTicked(QListWidgetItem* Item);
    // Finds which product the input folder holds and what its files cannot fill; shows it.
    void DetectInputProduct();
    // The product a run would read: the one chosen or detected, Detect when there is none.
    TInputProduct ShownProduct() const;
    // Greys the options the ITN layout fixes and those the input folder cannot fill, and names
    // the speed tables the folder holds.
    void UpdateOptionStates();
    // Shows the database options when pgRouting is chosen; enables "Go" when a run can start.
    void UpdateGoState();
    bool PgRoutingChosen() const;
    // What a run still needs before "Go" can start it; empty when nothing.
    QString MissingForGo() const;
    // Gives the window its opening size: room for the map and its legend, within the screen.
    void SetOpeningSize();
    // Turns: whether the run wrote turn restrictions (its summary line counts them then);
    // Cancelled: the run stopped on request (Error is then empty).
    // Grid: the grid of the summary's sketch, made on the run's thread.
    void OnRunFinished(const QString& Error, const TConversionSummary& Summary, bool Turns,
                       bool Cancelled, std::shared_ptr<const TSketchGrid> Grid = nullptr);
    void ReportUpdateCheck(int Result, bool Verbose);

    std::filesystem::path FSettingsFolder;
    std::unique_ptr<UserDialogs> FDialogs;
    TRunFunction FRun;
    bool FRunning = false;
    bool FQuietCheckPending = true;
    QString FInputFolder;                       // ends in "/" once chosen
    QString FOutputFolder;                      // ends in "/" once chosen
    std::vector<TInputProduct> FFolderProducts; // what the input folder held when chosen
    TUnfillableOptions FUnfillable;             // for the product shown
    TPgConnection FPgConnection;                // the password is kept for the session only
    bool FPgConnectionSet = false;              // filled in (now or remembered)
    std::thread FRunThread;
    std::shared_ptr<TCancelToken> FCancel; // the run's stop request, shared with its thread
    QString FReportFile;                   // the last run's report, "" when none was written
    std::vector<std::thread> FUpdateThreads;
    std::atomic<bool> FClosing{false}; // set on destruction: update checks give up at once

    // Controls; owned by the window through Qt's parent chain.
    QToolButton* sbSelInputDirectory = nullptr;
    QToolButton* sbSelOutputDirectory = nullptr;
    QLabel* inputFolderLabel = nullptr;
    QLabel* outputFolderLabel = nullptr;
    QLabel* inputProductLabel = nullptr; // the product the input folder holds
    QComboBox* productChoice = nullptr;  // shown when it holds both
    RadioGroup* rgOutputFormat = nullptr;
    RadioGroup* rgRestrictionFormat = nullptr;
    RadioGroup* rgCharset = nullptr; // the character set of the layer's texts
    RadioGroup* rgAverageSpeeds = nullptr;
    QCheckBox* cbCOU = nullptr;
    QCheckBox* cbPaths = nullptr;
    QCheckBox* cbTurns = nullptr;
    QCheckBox* cbFerries = nullptr;
    QCheckBox* cbSplitLoops = nullptr;
    QCheckBox* cbTracks = nullptr;
    QCheckBox* cbSlope = nullptr;
    QCheckBox* cbCycleFacility = nullptr;
    QCheckBox* cbHierarchy = nullptr;
    QCheckBox* cbSpeedLimit = nullptr;
    QCheckBox* cbITN = nullptr;
    QListWidget* StateCheckListBox = nullptr;
    QWidget* pgOptions = nullptr; // the row of the database options, shown for pgRouting
    QLabel* pgConnectionLabel = nullptr;
    QPushButton* pgConnectionButton = nullptr;
    QLineEdit* pgSchemaEdit = nullptr;
    QCheckBox* cbPgOverwrite = nullptr;
    QCheckBox* cbReport = nullptr;    // "Write a report"
    QTabWidget* resultTabs = nullptr; // the log and the map
    QPlainTextEdit* logView = nullptr;
    MapView* mapView = nullptr;
    QLabel* summaryLabel = nullptr; // how the last run ended, below the log and the map
    QLabel* reportLink = nullptr;   // "Open the report", shown when the run wrote one
    QPushButton* goButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* runStatus = nullptr;
    QProgressBar* runProgress = nullptr;
};

// Folder path with a trailing "/" added when missing; empty stays empty.
QString WithTrailingSeparator(const QString& Folder);

// The ticked operational states, sorted ignoring case.
std::vector<std::string> SortedStates(std::vector<std::string> States);
} // namespace hexmoor
