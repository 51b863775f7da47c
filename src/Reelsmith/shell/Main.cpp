#include <QApplication>

#include <memory>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/LibraryServices.h"
#include "Reelsmith/model/Prefs.h"
#include "Reelsmith/shell/MainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Reelsmith"));
    QApplication::setOrganizationName(QStringLiteral("Reelsmith"));

    int status = 0;
    {
        // The one model of the process; it goes before the services' threads are joined.
        reelsmith::AppModel model(reelsmith::libraryServices(), reelsmith::Snapshot::isActive());
        reelsmith::MainWindow window;
        window.show();
        status = QApplication::exec();
    }
    return status;
}
