// The real reelsmith asked for help, started where there is no display, and started with a pipe
// where its settings file goes.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include "xvfb/RunningApp.h"

namespace {

// The defaults double as the result of a run that timed out: -1 matches no exit code the tests
// expect.
struct Ended {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs reelsmith to its end with no display in its environment (and a throw-away home).
Ended runWithoutDisplay(const QStringList& arguments) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since it could name a Qt platform that needs no display, such as
    // offscreen.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(variable);
    environment.insert("HOME", home.path());
    // A runtime folder of its own keeps this run away from the socket of a reelsmith already
    // running in the session.
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("REELSMITH_UPDATE_FEED_URL", "");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(REELSMITH_BINARY, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // After a crash exitCode() means nothing, so -1 stands in for it.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

TEST(ReelsmithStart, HelpNeedsNoDisplay) {
    // The last case has a file before the flag: help must win over opening it.
    for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"take.mov", "--help"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Ended ended = runWithoutDisplay(arguments);
        EXPECT_EQ(ended.exitCode, 0);
        EXPECT_EQ(ended.err, "");
        EXPECT_TRUE(ended.out.startsWith("reelsmith — ")) << ended.out.toStdString();
        for (const char* part : {"reelsmith [<file>…]", "reelsmith -snapshot <out-dir> [recording]", "xvfb-run"})
            EXPECT_TRUE(ended.out.contains(QString::fromUtf8(part))) << part;
    }
}

TEST(ReelsmithStart, WithoutADisplaySaysSoInOneSentence) {
    const Ended ended = runWithoutDisplay({});
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.out, "");
    // The whole of standard error is compared, final newline included, so one extra warning line
    // fails the test.
    EXPECT_EQ(ended.err,
              "reelsmith needs a display (X11 or Wayland) for its window and found none: run it under xvfb-run, or use "
              "-snapshot <out-dir> [recording] to picture its screens without one.\n");
}

TEST(ReelsmithStart, APipeAtTheSettingsFileIsLeftAloneAndTheWindowRunsOnDefaults) {
    QString pipe;
    // The constructor runs this lambda before it starts the program, so `pipe` is set and the FIFO
    // in place by the first read of the settings. Passing it also keeps standard error for
    // standardError().
    testsupport::RunningApp app({}, [&](const QString& home, QProcessEnvironment&) {
        ASSERT_TRUE(QDir(home).mkpath("config/Reelsmith"));
        pipe = home + "/config/Reelsmith/Reelsmith.conf";
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the
        // start, and no window would appear.
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    });
    EXPECT_TRUE(app.waitForWindow("Reelsmith", 20)) << "the start waits on the pipe";
    EXPECT_TRUE(app.standardError().split('\n').contains("Couldn't read Reelsmith.conf: not a regular file. Starting "
                                                         "with the default settings; changes last until Reelsmith "
                                                         "quits."))
        << app.standardError().toStdString();
    // Ending the program first makes the check below cover anything written on the way out.
    app.stop();
    struct stat info {};
    // lstat neither opens the pipe, which could block, nor follows a link put in its place.
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "still a pipe";
}

}  // namespace
