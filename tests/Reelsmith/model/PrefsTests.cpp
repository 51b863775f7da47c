// Preferences as the settings window stores them, and the screenshot launch flag.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Reelsmith/model/LibraryServices.h"
#include "Reelsmith/model/Prefs.h"
#include "model/FakeServices.h"

namespace reelsmith::testing {
namespace {

using reelcore::FitMode;

TEST(Prefs, DefaultFitIsFitOnlyForExactlyFit) {
    struct Case {
        QVariant stored;
        FitMode fit;
    };
    const Case cases[] = {
        {QVariant(), FitMode::fill},
        {QVariant(QStringLiteral("fit")), FitMode::fit},
        {QVariant(QStringLiteral("Fit")), FitMode::fill},
        {QVariant(QStringLiteral("fill")), FitMode::fill},
        {QVariant(7), FitMode::fill},
    };
    for (const auto& c : cases) {
        FakeSettings settings;
        if (c.stored.isValid()) settings.values.insert("defaultFit", c.stored);
        EXPECT_EQ(Prefs::defaultFit(settings), c.fit) << c.stored.toString().toStdString();
    }
}

TEST(Prefs, YesNoPreferencesAreYesUnlessStoredAsNo) {
    struct Case {
        QVariant stored;
        bool value;
    };
    const Case cases[] = {
        {QVariant(), true},
        {QVariant(false), false},
        {QVariant(true), true},
        {QVariant(QStringLiteral("false")), false},  // QSettings reads a stored Boolean back as text
        {QVariant(QStringLiteral("true")), true},
        {QVariant(QStringLiteral("no")), true},  // text that is no yes/no
        {QVariant(QStringLiteral("yes")), true},
        {QVariant(QStringLiteral("0")), true},
        {QVariant(0), true},
    };
    for (const auto& c : cases) {
        FakeSettings settings;
        if (c.stored.isValid()) {
            settings.values.insert("cleanStatusBar", c.stored);
            settings.values.insert("saveNextToRecording", c.stored);
        }
        EXPECT_EQ(Prefs::cleanStatusBar(settings), c.value) << c.stored.toString().toStdString();
        EXPECT_EQ(Prefs::saveNextToRecording(settings), c.value) << c.stored.toString().toStdString();
    }
}

TEST(Prefs, ReadsTheSettingsFileAsQSettingsWritesIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath("Reelsmith.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\ncleanStatusBar=false\nsaveNextToRecording=yes\ndefaultFit=fit\n");
    file.close();

    auto settings = settingsFile(path);
    EXPECT_FALSE(Prefs::cleanStatusBar(*settings));
    EXPECT_TRUE(Prefs::saveNextToRecording(*settings));
    EXPECT_EQ(Prefs::defaultFit(*settings), FitMode::fit);

    settings->setValue("saveNextToRecording", false);
    settings.reset();  // written to the file
    EXPECT_FALSE(Prefs::saveNextToRecording(*settingsFile(path)));
}

// A settings file far beyond any real one (sparse: it costs no disk) is not read into memory:
// the defaults stand in for it, changes last for the run, and the file stays as it was.
TEST(Prefs, ASettingsFileFarTooLargeIsPassedOver) {
    QTemporaryDir folder;
    const QString path = folder.filePath("Reelsmith.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(32) << 30));
    file.close();

    auto settings = settingsFile(path);
    EXPECT_TRUE(Prefs::cleanStatusBar(*settings));
    EXPECT_EQ(Prefs::defaultFit(*settings), FitMode::fill);
    settings->setValue("defaultFit", "fit");
    EXPECT_EQ(Prefs::defaultFit(*settings), FitMode::fit);
    settings.reset();
    EXPECT_EQ(QFileInfo(path).size(), qint64(32) << 30);
}

TEST(Snapshot, OnlyTheExactArgumentStartsTheScreenshotMode) {
    struct Case {
        QStringList arguments;
        bool active;
    };
    const Case cases[] = {
        {{"reelsmith", "-snapshot", "/tmp/out"}, true},
        {{"reelsmith", "/tmp/a.mov", "-snapshot"}, true},
        {{"reelsmith"}, false},
        {{"reelsmith", "--snapshot", "/tmp/out"}, false},
        {{"reelsmith", "-snapshots"}, false},
        {{"reelsmith", "-snapshot=/tmp"}, false},
        {{"reelsmith", "/tmp/-snapshot"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Snapshot::isRequested(c.arguments), c.active) << c.arguments.join(' ').toStdString();
    EXPECT_FALSE(Snapshot::isActive()) << "the test program runs without the flag";
}

}  // namespace
}  // namespace reelsmith::testing
