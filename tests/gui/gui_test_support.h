// SPDX-License-Identifier: MIT
// Shared helpers of the window tests: an offscreen QApplication, scripted dialogs, and a wait for
// a signal of the window.
#pragma once

#include "main_window.h"
#include "user_dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Included by exactly one source file of each window test program.
#if defined(__SANITIZE_ADDRESS__)
// Qt's font database leaves fontconfig's caches allocated at exit; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace hexmoor::test
{
// The one application object of a test process, on the offscreen platform unless
// QT_QPA_PLATFORM names another (tools/test.sh also runs the window under Xvfb). It is never
// destroyed: destroying it among the static objects at exit would outlive Qt's own.
inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "hexmoor-gui-test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Records what the window shows and answers from a script instead of asking anybody.
struct ScriptedDialogs final : UserDialogs
{
    struct TLog
    {
        std::vector<QString> Messages;
        std::vector<QString> Errors;
        std::vector<QString> Questions;
        std::vector<QString> FolderTitles;
        std::vector<QString> FolderStarts;
        std::vector<QUrl> Opened;
        std::deque<QString> FolderAnswers; // "" cancels the browser
        bool Yes = true;
        bool BrowserStarts = true; // false: as on a machine without a browser or desktop
        // The connection the user confirms in the PostgreSQL dialog; none: cancelled.
        std::optional<TPgConnection> PgAnswer;
        std::vector<TPgConnection> PgShown; // what the dialog opened with
    };

    explicit ScriptedDialogs(std::shared_ptr<TLog> Log) : FLog(std::move(Log)) {}

    void ShowMessage(const QString& Text) override { FLog->Messages.push_back(Text); }
    void ShowError(const QString& Text) override { FLog->Errors.push_back(Text); }
    bool AskYesNo(const QString& Text) override
    {
        FLog->Questions.push_back(Text);
        return FLog->Yes;
    }
    QString ChooseFolder(const QString& Title, const QString& StartFolder) override
    {
        FLog->FolderTitles.push_back(Title);
        FLog->FolderStarts.push_back(StartFolder);
        if (FLog->FolderAnswers.empty())
            return {};
        QString answer = FLog->FolderAnswers.front();
        FLog->FolderAnswers.pop_front();
        return answer;
    }
    bool OpenExternal(const QUrl& Address) override
    {
        FLog->Opened.push_back(Address);
        return FLog->BrowserStarts;
    }
    bool EditPgConnection(TPgConnection& Connection) override
    {
        FLog->PgShown.push_back(Connection);
        if (!FLog->PgAnswer)
            return false;
        Connection = *FLog->PgAnswer;
        return true;
    }

    std::shared_ptr<TLog> FLog;
};

// Runs the event loop until Window emits Signal; gives up after a generous guard so that a
// broken window fails the test instead of hanging it.
template <typename Signal> bool WaitForSignal(MainWindow& Window, Signal WhichSignal)
{
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(&Window, WhichSignal, &loop,
                     [&]
                     {
                         arrived = true;
                         loop.quit();
                     });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}
} // namespace hexmoor::test
