// SPDX-License-Identifier: MIT
// The PostgreSQL connection dialog: one field per part of the connection, each with a tooltip.
#include "pg_connection_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace hexmoor
{
namespace
{
// Adds a labelled line edit to Form, holding Value. The widget passes to the dialog once the form
// is laid out on it, and its object name lets the field be found by name.
QLineEdit* AddField(QFormLayout* Form, const QString& Label, const char* Name,
                    const std::string& Value, const QString& ToolTip)
{
    auto* field = new QLineEdit(QString::fromStdString(Value));
    field->setObjectName(QString::fromLatin1(Name));
    field->setToolTip(ToolTip);
    Form->addRow(Label, field);
    return field;
}
} // namespace

PgConnectionDialog::PgConnectionDialog(const TPgConnection& Connection, QWidget* Parent)
    : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("PostgreSQL connection"));
    auto* form = new QFormLayout;
    pgHost = AddField(form, QStringLiteral("&Host:"), "pgHost", Connection.Host,
                      QStringLiteral("Name or address of the PostgreSQL server; empty: the local "
                                     "server's socket (libpq's default)"));
    pgPort = new QSpinBox(this);
    pgPort->setObjectName(QStringLiteral("pgPort"));
    pgPort->setRange(1, 65535);
    // A stored port of 0 counts as unset and shows 5432, PostgreSQL's usual port. The range keeps
    // any port shown between 1 and 65535.
    pgPort->setValue(Connection.Port == 0 ? 5432 : Connection.Port);
    pgPort->setToolTip(QStringLiteral("TCP port of the server (5432 unless it was set up "
                                      "otherwise)"));
    form->addRow(QStringLiteral("&Port:"), pgPort);
    pgDatabase = AddField(form, QStringLiteral("&Database:"), "pgDatabase", Connection.Database,
                          QStringLiteral("The database that receives the network; it needs the "
                                         "extensions postgis and pgrouting"));
    pgUser = AddField(form, QStringLiteral("&User:"), "pgUser", Connection.User,
                      QStringLiteral("The user to connect as; empty: your login name"));
    pgPassword = AddField(form, QStringLiteral("Pass&word:"), "pgPassword", Connection.Password,
                          QStringLiteral("Kept only until the window closes, never written to "
                                         "the settings file; empty: PGPASSWORD or the password "
                                         "file ~/.pgpass apply"));
    pgPassword->setEchoMode(QLineEdit::Password);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only the database field is watched, since it is the one field that decides whether Ok is
    // enabled.
    connect(pgDatabase, &QLineEdit::textChanged, this, &PgConnectionDialog::UpdateOk);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(buttons);
    // Sets Ok for the values given, since the fields were filled before textChanged was connected.
    UpdateOk();
}

TPgConnection PgConnectionDialog::Connection() const
{
    TPgConnection result;
    // Host, database and user have their surrounding blanks removed, and an empty result keeps the
    // meaning the tooltips give it.
    result.Host = pgHost->text().trimmed().toStdString();
    // The spin box's range makes the narrowing to 16 bits exact.
    result.Port = static_cast<std::uint16_t>(pgPort->value());
    result.Database = pgDatabase->text().trimmed().toStdString();
    result.User = pgUser->text().trimmed().toStdString();
    result.Password = pgPassword->text().toStdString(); // blanks may belong to it
    return result;
}

void PgConnectionDialog::UpdateOk()
{
    // Ok stays disabled while the database name is empty or only blanks, matching the trimming in
    // Connection.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!pgDatabase->text().trimmed().isEmpty());
}
} // namespace hexmoor
