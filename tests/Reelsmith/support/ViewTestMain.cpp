// The view tests' entry: a QApplication on the offscreen platform, in Qt's test mode for standard
// paths (no user files), with the application's dark Fusion look. The fonts are the pinned set
// (Noto, Inter, Material Icons), also when the program is started by hand rather than by ctest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "Reelsmith/theme/Theme.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
        qputenv("FONTCONFIG_FILE", TEST_SOURCE_DIR "/fixtures/fonts-app.conf");
    // No test asks the real update feed; the ones that test the check set their own address.
    qputenv("REELSMITH_UPDATE_FEED_URL", "");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Reelsmith Tests"));
    QCoreApplication::setApplicationName(QStringLiteral("reelsmith_view_tests"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(reelsmith::Theme::darkPalette());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
