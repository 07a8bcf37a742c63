// SPDX-License-Identifier: MIT
// The dialog in which the user names the PostgreSQL server that the pgRouting format loads into.
#pragma once

#include "app/pg_connection.h"

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QSpinBox;

namespace hexmoor
{
// Host, port, database, user and password of a PostgreSQL server. The password is typed hidden;
// OK needs a database name.
class PgConnectionDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit PgConnectionDialog(const TPgConnection& Connection, QWidget* Parent = nullptr);

    // The connection as the fields hold it now.
    TPgConnection Connection() const;

private:
    void UpdateOk();

    QLineEdit* pgHost = nullptr;
    QSpinBox* pgPort = nullptr;
    QLineEdit* pgDatabase = nullptr;
    QLineEdit* pgUser = nullptr;
    QLineEdit* pgPassword = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
} // namespace hexmoor
