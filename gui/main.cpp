// SPDX-License-Identifier: MIT
// The window's program: opens the main window on the user's settings folder.
#include "main_window.h"
#include "settings_file.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hexmoor"));
    QApplication::setApplicationDisplayName(QStringLiteral("hexmoor"));
    hexmoor::MainWindow window(hexmoor::DefaultSettingsFolder());
    window.show();
    return QApplication::exec();
}
