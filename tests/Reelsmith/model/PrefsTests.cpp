// Preferences as the settings window stores them, and the screenshot launch flag.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // The comparison minds case, and a missing value or one of another type falls back to fill.
    const Case cases[] = {
        {QVariant(), FitMode::fill},
        {QVariant(QStringLiteral("fit")), FitMode::fit},
        {QVariant(QStringLiteral("Fit")), FitMode::fill},
        {QVariant(QStringLiteral("fill")), FitMode::fill},
        {QVariant(7), FitMode::fill},
    };
    for (const auto& c : cases) {
        FakeSettings settings;
        // An invalid variant stands for a preference never stored, so the key is left out
        // altogether.
        if (c.stored.isValid()) settings.values.insert("defaultFit", c.stored);
        EXPECT_EQ(Prefs::defaultFit(settings), c.fit) << c.stored.toString().toStdString();
    }
}

TEST(Prefs, YesNoPreferencesAreYesUnlessStoredAsNo) {
    struct Case {
        QVariant stored;
        bool value;
    };
    // Only a Boolean false or the text "false" means no. Other values keep the default of yes,
    // even the number 0 and the texts "0" and "no".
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
    // Both preferences follow the same rule, so each row stores its value under both keys.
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
    // A second store opened on the same path shows that the change reached the file and not just
    // the first store's memory.
    EXPECT_FALSE(Prefs::saveNextToRecording(*settingsFile(path)));
}

// A settings file far beyond any real one (sparse: it costs no disk) is not read into memory:
// the defaults stand in for it, changes last for the run, and the file stays as it was.
TEST(Prefs, ASettingsFileFarTooLargeIsPassedOver) {
    QTemporaryDir folder;
    const QString path = folder.filePath("Reelsmith.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The size is 32 × 2^30 = 34,359,738,368 bytes. The cast comes before the shift because the
    // result does not fit a 32-bit int.
    ASSERT_TRUE(file.resize(qint64(32) << 30));
    file.close();

    auto settings = settingsFile(path);
    EXPECT_TRUE(Prefs::cleanStatusBar(*settings));
    EXPECT_EQ(Prefs::defaultFit(*settings), FitMode::fill);
    settings->setValue("defaultFit", "fit");
    EXPECT_EQ(Prefs::defaultFit(*settings), FitMode::fit);
    settings.reset();
    // The change to defaultFit was made before the store went away, so an unchanged size shows
    // that it was not written over the file.
    EXPECT_EQ(QFileInfo(path).size(), qint64(32) << 30);
}

// What `run` writes on standard error.
QByteArray standardErrorOf(const std::function<void()>& run) {
    // Standard error is redirected at its descriptor, so output is caught whichever stream or
    // library writes it.
    QTemporaryFile capture;
    if (!capture.open()) return "no file to capture standard error in";
    // Text still buffered from before has to leave now, or it would end up in the capture.
    std::fflush(stderr);
    // A duplicate keeps the usual target open, so that it can be put back after the run.
    const int usual = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    run();
    // This flush has to come before the descriptor is put back, or the last of the run's output
    // would go to the usual place.
    std::fflush(stderr);
    ::dup2(usual, STDERR_FILENO);
    ::close(usual);
    // Writing through the duplicated descriptor moved the file offset they share, so reading has
    // to go back to the start.
    capture.seek(0);
    return capture.readAll();
}

// Only a regular file holds the settings. A pipe at the path (which would hold the start for
// good), a folder or a file that cannot be read is left as it is, one line on standard error says
// so, and the settings of the run live in memory.
TEST(Prefs, AnythingButAReadableRegularFileAtTheSettingsPathIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const QByteArray& path)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a pipe", [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); }, "not a regular file"},
        {"a folder", [](const QByteArray& path) { ASSERT_EQ(::mkdir(path.constData(), 0700), 0); }, "is a directory"},
        {"a file that cannot be read",
         [](const QByteArray& path) {
             QFile file(QString::fromUtf8(path));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[General]\ndefaultFit=fit\n");
             file.close();
             // Mode 0200 lets the owner write but not read. The file does hold a valid setting, so
             // a store that read it after all would show up as fit below.
             ASSERT_EQ(::chmod(path.constData(), 0200), 0);
         },
         "permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.reason) == "permission denied" && ::geteuid() == 0) continue;  // root reads it anyway
        QTemporaryDir folder;
        const QString path = folder.filePath("Reelsmith.conf");
        const QByteArray name = QFile::encodeName(path);
        c.make(name);
        struct stat before {};
        // lstat describes the entry itself and opens nothing, so it cannot wait on the pipe.
        ASSERT_EQ(::lstat(name.constData(), &before), 0);

        std::shared_ptr<SettingsStore> settings;
        const QByteArray said = standardErrorOf([&] {
            // Opening a pipe for reading can block until a writer comes, so this runs on a thread
            // of its own and the test can notice after 3 seconds.
            auto opening = std::async(std::launch::async, [&] { return settingsFile(path); });
            if (opening.wait_for(std::chrono::seconds(3)) == std::future_status::timeout) {
                ADD_FAILURE() << "the settings wait for a writer on the pipe";
                // A writer that comes and goes lets the read end, so that the test can.
                const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                // With O_NONBLOCK this open fails at once if nobody is reading the pipe, so there
                // may be no descriptor to close.
                if (writer >= 0) ::close(writer);
            }
            settings = opening.get();
        });
        // The whole captured text is compared, so a second line would fail too. The message gives
        // the file's name without its folder.
        EXPECT_EQ(said.toStdString(), "Couldn't read Reelsmith.conf: " + std::string(c.reason) +
                                          ". Starting with the default settings; changes last until Reelsmith quits.\n");
        ASSERT_TRUE(settings);
        EXPECT_EQ(Prefs::defaultFit(*settings), FitMode::fill);
        settings->setValue("defaultFit", "fit");
        EXPECT_EQ(Prefs::defaultFit(*settings), FitMode::fit) << "kept for the run";
        // The store is released before the second look at the path, so anything it wrote on
        // closing would be noticed.
        settings.reset();

        struct stat after {};
        ASSERT_EQ(::lstat(name.constData(), &after), 0);
        // The same inode means the entry was not replaced, the same mode that its type and
        // permissions were left alone, and the same size that nothing was added or cut.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        // Hidden and system entries are listed as well, since a lock or temporary file could be
        // hidden and a pipe counts as a system entry.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"Reelsmith.conf"}))
            << "nothing written beside it";
    }
}

TEST(Snapshot, OnlyTheExactArgumentStartsTheScreenshotMode) {
    struct Case {
        QStringList arguments;
        bool active;
    };
    // The flag may stand anywhere after the program's name and needs no folder behind it. It has
    // to be the entire argument, so a longer word, a second dash, an attached value or a path
    // ending in it does not count.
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
