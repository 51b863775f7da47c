#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/LibraryServices.h"
#include "Reelsmith/model/Prefs.h"
#include "Reelsmith/shell/FileDialogs.h"
#include "Reelsmith/shell/FileManagerReveal.h"
#include "Reelsmith/shell/LaunchFiles.h"
#include "Reelsmith/shell/MainWindow.h"
#include "Reelsmith/shell/QuitSignals.h"
#include "Reelsmith/app/Screens.h"
#include "Reelsmith/shell/SingleInstance.h"
#include "Reelsmith/shell/StartChecks.h"
#include "Reelsmith/snapshot/Snapshot.h"
#include "Reelsmith/theme/Theme.h"

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace reelsmith;
    const QStringList arguments = argumentsOf(argc, argv);
    // The help, the screenshot mode and a start without a display are settled before any
    // application object exists.
    if (const auto status = StartChecks::answerHelp(arguments.mid(1))) return *status;
    if (Snapshot::isRequested(arguments)) return Snapshot::start(argc, argv, applicationScreens());
    if (const auto status = StartChecks::refuseWithoutDisplay(arguments.mid(1))) return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Reelsmith"));
    QApplication::setOrganizationName(QStringLiteral("Reelsmith"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(Theme::darkPalette());

    LaunchFiles launchFiles(LaunchFiles::filesIn(QApplication::arguments().mid(1)));
    SingleInstance instance;
    switch (instance.start(launchFiles.pending())) {
        case SingleInstance::Start::forwarded: return 0;
        case SingleInstance::Start::noAnswer:
            std::fputs("Reelsmith is already running but does not answer.\n", stderr);
            return 1;
        case SingleInstance::Start::occupied:
            std::fputs(qPrintable(instance.notice() + u'\n'), stderr);
            break;
        case SingleInstance::Start::primary:
        case SingleInstance::Start::alone: break;
    }

    // A signal quits without asking about unsaved changes: no one may be there to answer.
    const QuitSignals quitSignals([](int) { QCoreApplication::exit(0); });

    int status = 0;
    {
        // The dialogs open over the window, which is made after the model; the model outlives the
        // window that shows it and goes before the application and the services' threads.
        auto dialogs = std::make_shared<FileDialogs>();
        ModelServices services = libraryServices();
        services.dialogs = dialogs;
        services.fileManager = std::make_shared<FileManagerReveal>();
        AppModel model(std::move(services), false);
        MainWindow window(model, launchFiles, applicationScreens());
        dialogs->setWindow(&window);
        QObject::connect(&instance, &SingleInstance::filesArrived, &window, [&](const QStringList& files) {
            launchFiles.add(files);
            launchFiles.openPending();
            window.bringToFront();
        });
        window.show();
        status = QApplication::exec();
    }
    return status;
}
