// The model tests' entry: a QCoreApplication (the model's timers, futures and queued completions
// need an event loop) and Qt's test mode for standard paths, so that no test reads or writes the
// user's own settings.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>

int main(int argc, char** argv) {
    // No test asks the real update feed; the ones that test the check set their own address.
    qputenv("REELSMITH_UPDATE_FEED_URL", "");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Reelsmith Tests"));
    QCoreApplication::setApplicationName(QStringLiteral("reelsmith_model_tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
