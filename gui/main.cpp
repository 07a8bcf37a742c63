// SPDX-License-Identifier: MIT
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
