#include <QApplication>

#include "Reelsmith/shell/MainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Reelsmith"));
    QApplication::setOrganizationName(QStringLiteral("Reelsmith"));
    reelsmith::MainWindow window;
    window.show();
    return QApplication::exec();
}
