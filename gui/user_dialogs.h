// SPDX-License-Identifier: MIT
// The message boxes, folder browser and desktop hand-off of the window, behind an interface that
// tests replace.
#pragma once

#include "app/pg_connection.h"

#include <QString>
#include <QUrl>

class QWidget;

namespace hexmoor
{
// Everything the window asks of the user or the desktop, behind one interface so that the
// window's rules can be exercised without modal dialogs.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;
    // Plain message box with an OK button.
    virtual void ShowMessage(const QString& Text) = 0;
    // Error box with an OK button.
    virtual void ShowError(const QString& Text) = 0;
    // Question box with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(const QString& Text) = 0;
    // Folder browser; returns the chosen folder, or the empty text when cancelled.
    virtual QString ChooseFolder(const QString& Title, const QString& StartFolder) = 0;
    // Opens a file or address with the desktop's default handler; false when none could be
    // started (no browser, no desktop).
    virtual bool OpenExternal(const QUrl& Address) = 0;
    // The PostgreSQL connection dialog, filled with Connection; true and Connection changed when
    // the user confirms it.
    virtual bool EditPgConnection(TPgConnection& Connection) = 0;
};

// The real dialogs: QMessageBox, QFileDialog, QDesktopServices and PgConnectionDialog, centred
// on Parent.
class QtUserDialogs final : public UserDialogs
{
public:
    explicit QtUserDialogs(QWidget* Parent) : FParent(Parent) {}
    void ShowMessage(const QString& Text) override;
    void ShowError(const QString& Text) override;
    bool AskYesNo(const QString& Text) override;
    QString ChooseFolder(const QString& Title, const QString& StartFolder) override;
    bool OpenExternal(const QUrl& Address) override;
    bool EditPgConnection(TPgConnection& Connection) override;

private:
    QWidget* FParent; // not owned
};
} // namespace hexmoor
