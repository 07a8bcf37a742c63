// SPDX-License-Identifier: MIT
#pragma once

#include "app/conversion.h"
#include "app/settings.h"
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
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace hexmoor
{
class RadioGroup;

// The conversion the window starts (RunConversion unless a test replaces it). It runs on a
// worker thread with its own copy of the settings; failures leave it as exceptions.
using TRunFunction =
    std::function<TConversionSummary(const ConversionSettings&, LogSink&, TProgressSink*)>;

// The main window: every option of a conversion, the two folders, the log, "Go", and the menus.
// Two choices (output and restriction format) and the last input and output folders are kept in
// hexmoor.ini in the settings folder.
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
    void SelectInputFolder();
    void SelectOutputFolder();
    void ShowItnOption();
    void OpenHelp();
    void CheckForUpdates(bool Verbose);
    void ShowAbout();

    // Appends one line to the log box (window thread only).
    void AppendLogLine(const QString& Line);
    // Shows the run's stage, file number and share of bytes read (-1: unknown; window thread).
    void ShowProgress(const QString& Stage, int FileIndex, int FileCount, int Permille);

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
    void UpdateItnDependents();
    // Turns: whether the run wrote turn restrictions (its summary line counts them then).
    void OnRunFinished(const QString& Error, const TConversionSummary& Summary, bool Turns);
    void ReportUpdateCheck(int Result, bool Verbose);

    std::filesystem::path FSettingsFolder;
    std::unique_ptr<UserDialogs> FDialogs;
    TRunFunction FRun;
    bool FRunning = false;
    bool FQuietCheckPending = true;
    QString FInputFolder;  // ends in "/" once chosen
    QString FOutputFolder; // ends in "/" once chosen
    std::thread FRunThread;
    std::vector<std::thread> FUpdateThreads;
    std::atomic<bool> FClosing{false}; // set on destruction: update checks give up at once

    // Controls; owned by the window through Qt's parent chain.
    QToolButton* sbSelInputDirectory = nullptr;
    QToolButton* sbSelOutputDirectory = nullptr;
    QLabel* inputFolderLabel = nullptr;
    QLabel* outputFolderLabel = nullptr;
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
    QPlainTextEdit* logView = nullptr;
    QPushButton* goButton = nullptr;
    QLabel* runStatus = nullptr;
    QProgressBar* runProgress = nullptr;
};

// Folder path with a trailing "/" added when missing; empty stays empty.
QString WithTrailingSeparator(const QString& Folder);

// The ticked operational states, sorted ignoring case.
std::vector<std::string> SortedStates(std::vector<std::string> States);
} // namespace hexmoor
