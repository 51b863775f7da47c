// The view tests' entry: a QApplication on the offscreen platform, in Qt's test mode for standard
// paths (no user files), with the application's dark Fusion look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Reelsmith Tests"));
    QCoreApplication::setApplicationName(QStringLiteral("reelsmith_view_tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
