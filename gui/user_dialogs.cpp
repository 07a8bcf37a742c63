// SPDX-License-Identifier: MIT
// The window's dialogs as Qt provides them.
#include "user_dialogs.h"

#include "pg_connection_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace hexmoor
{
void QtUserDialogs::ShowMessage(const QString& Text)
{
    QMessageBox::information(FParent, QApplication::applicationDisplayName(), Text);
}

void QtUserDialogs::ShowError(const QString& Text)
{
    QMessageBox::critical(FParent, QApplication::applicationDisplayName(), Text);
}

bool QtUserDialogs::AskYesNo(const QString& Text)
{
    return QMessageBox::question(FParent, QApplication::applicationDisplayName(), Text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

QString QtUserDialogs::ChooseFolder(const QString& Title, const QString& StartFolder)
{
    // Folders only, no button for a new folder; the browser opens at the system's default place
    // when StartFolder is empty.
    return QFileDialog::getExistingDirectory(FParent, Title, StartFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
}

bool QtUserDialogs::OpenExternal(const QUrl& Address)
{
    // False when no handler could be started; a handler that starts reports its own failures.
    return QDesktopServices::openUrl(Address);
}

bool QtUserDialogs::EditPgConnection(TPgConnection& Connection)
{
    PgConnectionDialog dialog(Connection, FParent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Connection = dialog.Connection();
    return true;
}
} // namespace hexmoor
