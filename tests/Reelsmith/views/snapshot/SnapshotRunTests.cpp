// The real reelsmith in the screenshot mode: its arguments, the five pictures it makes without a
// recording and, in the normal pass, the whole script over a small phone recording.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

#include "support/MovieFixtures.h"

namespace reelsmith::testing {
namespace {

struct SnapshotRun {
    int exitCode = -1;
    QStringList lines;  // standard output
    QString errors;     // standard error
};

// Each run gets its own home, XDG folders and temporary folder inside the test's folder, and the
// pinned fonts.
class SnapshotProgram : public ::testing::Test {
protected:
    SnapshotProgram() {
        for (const char* folder : {"home", "config", "data", "cache", "runtime", "Videos", "tmp", "work"})
            QDir(root.path()).mkpath(folder);
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const QString& name) const { return root.filePath(name); }

    // `unset`: environment variables taken away; `limitBytes`: the largest file the program may
    // write (prlimit --fsize).
    SnapshotRun run(const QStringList& arguments, int timeoutMs = 180'000, const QStringList& unset = {},
                    std::optional<int> limitBytes = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", path("home"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("XDG_DATA_HOME", path("data"));
        environment.insert("XDG_CACHE_HOME", path("cache"));
        environment.insert("XDG_RUNTIME_DIR", path("runtime"));
        environment.insert("XDG_VIDEOS_DIR", path("Videos"));
        environment.insert("TMPDIR", path("tmp"));
        environment.insert("REELSMITH_UPDATE_FEED_URL", "");
        environment.insert("FONTCONFIG_FILE", TEST_SOURCE_DIR "/fixtures/fonts-app.conf");
        environment.remove("QT_QPA_PLATFORM");
        for (const QString& name : unset) environment.remove(name);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(path("work"));
        if (limitBytes)
            process.start("prlimit", QStringList{"--fsize=" + QString::number(*limitBytes), REELSMITH_BINARY} + arguments);
        else
            process.start(REELSMITH_BINARY, arguments);
        SnapshotRun result;
        if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "reelsmith did not finish within " << timeoutMs << " ms";
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The written paths among the output lines (the trace lines start with two spaces).
    static QStringList paths(const SnapshotRun& run) {
        QStringList result;
        for (const QString& line : run.lines)
            if (!line.startsWith(QStringLiteral("  "))) result << line;
        return result;
    }

    // The whole script over a copy of `take` in the test's own folder (the exports go next to it),
    // its pictures in `pictures` under the build folder's renders, kept there for a person to look
    // at; checked to have ended well with every screen written, in order.
    SnapshotRun runFullScript(const std::filesystem::path& take, const QString& pictures);

    static QStringList pathsIn(const QString& folder, const QStringList& names) {
        QStringList result;
        for (const QString& name : names) result << QDir(folder).absoluteFilePath(name + QStringLiteral(".png"));
        return result;
    }

    QTemporaryDir root;
};

// Transparent outside the rounded corners, opaque across the picture.
void expectScreenshot(const QString& file) {
    SCOPED_TRACE(file.toStdString());
    const QImage image(file);
    ASSERT_EQ(image.size(), QSize(2000, 1320));
    for (const QPoint corner : {QPoint(0, 0), QPoint(1999, 0), QPoint(0, 1319), QPoint(1999, 1319), QPoint(3, 3)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    for (const QPoint inside : {QPoint(1000, 660), QPoint(1000, 0), QPoint(1000, 1319), QPoint(0, 660), QPoint(1999, 660)})
        EXPECT_EQ(qAlpha(image.pixel(inside)), 255) << inside.x() << "," << inside.y();
}

const QStringList kWithoutRecording{"01-empty", "00-intro", "00-intro-no-runtime", "02-recording", "06-check-empty"};

TEST_F(SnapshotProgram, WithoutAUsableOutputFolderItWritesNothing) {
    const SnapshotRun result = run({QStringLiteral("-snapshot")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors.toStdString(), "snapshot failed: usage: -snapshot <out-dir> [recording]\n");
    EXPECT_TRUE(result.lines.isEmpty());
    EXPECT_TRUE(QDir(path("work")).isEmpty());

    // A file where a folder must go.
    QFile blocker(path("work/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const SnapshotRun blocked = run({QStringLiteral("-snapshot"), QStringLiteral("file/shots")});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_TRUE(blocked.errors.startsWith(QStringLiteral("snapshot failed: couldn't create the folder ") +
                                          path("work/file/shots") + QStringLiteral(": ")))
        << blocked.errors.toStdString();
    EXPECT_TRUE(blocked.lines.isEmpty());

    // A name with a line feed is shown on one line, its control characters written as in every
    // message.
    QFile oddBlocker(path("work/odd\nfile"));
    ASSERT_TRUE(oddBlocker.open(QIODevice::WriteOnly));
    oddBlocker.close();
    const SnapshotRun odd = run({QStringLiteral("-snapshot"), QStringLiteral("odd\nfile/shots")});
    EXPECT_EQ(odd.exitCode, 1);
    EXPECT_TRUE(odd.errors.startsWith(QStringLiteral("snapshot failed: couldn't create the folder ") +
                                      path("work/odd\\x0Afile/shots") + QStringLiteral(": ")))
        << odd.errors.toStdString();
    EXPECT_EQ(odd.errors.count(u'\n'), 1) << odd.errors.toStdString();
}

TEST_F(SnapshotProgram, TheToolkitsStartUpChatterStaysOutOfStandardError) {
    // Without a runtime folder the toolkit warns as it starts; the mode says only why it failed.
    const SnapshotRun result = run({QStringLiteral("-snapshot")}, 180'000, {QStringLiteral("XDG_RUNTIME_DIR")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors.toStdString(), "snapshot failed: usage: -snapshot <out-dir> [recording]\n");
}

TEST_F(SnapshotProgram, WithoutARecordingItWritesTheFiveScreensThatNeedNone) {
    // A relative folder whose parents do not exist yet, and an older picture in the way.
    const QString folder = path("work/shots/today");
    const SnapshotRun result = run({QStringLiteral("-snapshot"), QStringLiteral("shots/today")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors.toStdString(), "");
    EXPECT_EQ(paths(result).join(u'\n').toStdString(), pathsIn(folder, kWithoutRecording).join(u'\n').toStdString());
    for (const QString& file : pathsIn(folder, kWithoutRecording)) expectScreenshot(file);

    QFile old(QDir(folder).filePath(QStringLiteral("01-empty.png")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("not a picture");
    old.close();
    const SnapshotRun again = run({QStringLiteral("-snapshot"), folder});
    EXPECT_EQ(again.exitCode, 0);
    expectScreenshot(QDir(folder).filePath(QStringLiteral("01-empty.png")));
}

TEST_F(SnapshotProgram, APictureThatCannotBeWrittenIsOneLineNamingIt) {
    const QString folder = path("work/shots");
    QDir().mkpath(folder);
    // A pipe at a picture's name is refused, not waited on, and stays. (This run also leaves the
    // fonts' cache written, which the next run could not write under its limit.)
    const QByteArray pipe = QFile::encodeName(QDir(folder).filePath("01-empty.png"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    const SnapshotRun piped = run({QStringLiteral("-snapshot"), folder}, 60'000);
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_EQ(piped.errors.toStdString(), "snapshot failed: Couldn't write 01-empty.png: it is not a regular file.\n");
    struct stat info {};
    ASSERT_EQ(::lstat(pipe.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::unlink(pipe.constData()), 0);

    // A size limit below the first picture: no half picture is left, and no raw library message.
    const SnapshotRun limited = run({QStringLiteral("-snapshot"), folder}, 180'000, {}, 150'000);
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_EQ(limited.errors.toStdString(), "snapshot failed: Couldn't write 01-empty.png: file too large.\n");
    EXPECT_TRUE(limited.lines.isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(SnapshotProgram, ARecordingThatCannotBeLoadedEndsTheRunWithTheLoadsMessage) {
    QFile notes(path("work/notes.mov"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("these are notes, not a movie");
    notes.close();
    const SnapshotRun result = run({QStringLiteral("-snapshot"), QStringLiteral("shots"), notes.fileName()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.startsWith("snapshot failed: ")) << result.errors.toStdString();
    EXPECT_FALSE(result.errors.contains("timed out")) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains("notes.mov") || result.errors.contains("recording")) << result.errors.toStdString();
    EXPECT_EQ(result.errors.count(u'\n'), 1);
    EXPECT_EQ(paths(result), pathsIn(path("work/shots"), kWithoutRecording)) << "the screens before it are made";
}

// A 20 s phone recording at 60 fps: a white status-bar strip, a small box on the move and a quiet
// tone, about 300 KB. Exactly 20 s: a trailing frame would make the recording 20.02 s.
std::filesystem::path phoneRecording() {
    return reelcore::testing::makeOnce(
        "ScreenRecording-fixture.mov",
        {"-f", "lavfi", "-i", "color=c=0x1d2a44:s=640x1390:r=60:d=20", "-f", "lavfi", "-i",
         "color=c=white:s=640x54:r=60:d=20", "-f", "lavfi", "-i", "color=c=0xff9f0a:s=96x96:r=60:d=20", "-f",
         "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=20", "-filter_complex",
         "[0][1]overlay=0:0[bar];[bar][2]overlay=x='272+200*sin(t)':y='200+45*t'[v];[3]volume=0.15,"
         "aformat=channel_layouts=stereo[a]",
         "-map", "[v]", "-map", "[a]", "-t", "20", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "100k",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "24k"});
}

// Every screen of the script with a recording, in the order it writes them.
const QStringList kFullScript{"01-empty",       "00-intro",          "00-intro-no-runtime", "02-recording",
                              "06-check-empty", "03-editing",        "23-update-available", "04-exporting",
                              "05-exported",    "07-check-fail",     "08-check-pass",       "09-error",
                              "10-captions",    "11-languages",      "12-languages-empty",  "13-social",
                              "15-music-empty", "16-music",          "17-clip-with-music",  "18-clips",
                              "19-clips-captions", "20-clips-tools", "14-batch-exported"};

SnapshotRun SnapshotProgram::runFullScript(const std::filesystem::path& take, const QString& pictures) {
    const QString recording = path("work/" + QString::fromStdString(take.filename().string()));
    EXPECT_TRUE(QFile::copy(QString::fromStdString(take.string()), recording));
    const QString folder = QStringLiteral(TEST_BINARY_DIR "/renders/") + pictures;
    QDir(folder).removeRecursively();

    SnapshotRun result = run({QStringLiteral("-snapshot"), folder, recording}, 600'000);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors.toStdString(), "");
    EXPECT_EQ(paths(result).join(u'\n').toStdString(), pathsIn(folder, kFullScript).join(u'\n').toStdString());
    for (const QString& file : pathsIn(folder, kFullScript)) expectScreenshot(file);
    return result;
}

TEST_F(SnapshotProgram, FullScriptEndToEnd) {
    const SnapshotRun result = runFullScript(phoneRecording(), "snapshot");
    QStringList trace;
    for (const QString& line : result.lines)
        if (line.startsWith(QStringLiteral("  "))) trace << line;
    // The planner's message when the clips fall short of the shortest preview.
    const auto tooShort = [](const char* seconds) {
        return QStringLiteral(" · The clips add up to %1 s; App Store previews need at least 15 s. Add a clip, "
                              "lengthen one, or pad the end (--pad).")
            .arg(QLatin1String(seconds));
    };
    const QStringList expected{
        "  loaded: [0.00–20.00] active 0 · 20.00 s",
        "  split at 6: [0.00–6.00, 6.00–20.00] active 1 · 20.00 s",
        "  end at 13: [0.00–6.00, 6.00–13.00] active 1" + tooShort("13.00"),
        "  slide clip 2 to 8: [0.00–6.00, 8.00–15.00] active 1" + tooShort("13.00"),
        "  add at 16: [0.00–6.00, 8.00–15.00, 16.00–19.00] active 2 · 16.00 s",
        "  end of clip 2 out in the gap, 15.5: [0.00–6.00, 8.00–15.50, 16.00–19.00] active 1 · 16.50 s",
        "  start at 2: [2.00–6.00, 8.00–15.50, 16.00–19.00] active 0" + tooShort("14.50"),
        "  remove clip under 17: [2.00–6.00, 8.00–15.50] active -" + tooShort("11.50"),
        "  start back at 0.5: [0.50–6.00, 8.00–15.50] active 0" + tooShort("13.00"),
        "  add at 16.5: [0.50–6.00, 8.00–15.50, 16.50–19.50] active 2 · 16.00 s",
    };
    EXPECT_EQ(trace.join(u'\n').toStdString(), expected.join(u'\n').toStdString());

    // The demo song went with its folder.
    QDirIterator left(path("tmp"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList found;
    while (left.hasNext()) found << left.next();
    EXPECT_TRUE(found.filter(QStringLiteral("demo song")).isEmpty()) << found.join(u'\n').toStdString();
}

// A take of 16 s: the script's three clips, one in each third, add up to 13.6 s, which no preview
// holds. The stage shows them all the same (the window shows "Can't export"), and the script goes
// on to its last screen. Small in pixels: the exports' size is the target's.
TEST_F(SnapshotProgram, SixteenSecondTakeEndToEnd) {
    runFullScript(reelcore::testing::makeOnce("ScreenRecording-16s.mov",
                                              {"-f", "lavfi", "-i", "testsrc2=s=320x694:r=30:d=16", "-f", "lavfi", "-i",
                                               "sine=frequency=440:sample_rate=44100:duration=16", "-t", "16", "-c:v",
                                               "libx264", "-preset", "veryfast", "-b:v", "60k", "-pix_fmt", "yuv420p",
                                               "-c:a", "aac", "-b:a", "24k"}),
                  "snapshot-16s");
}

}  // namespace
}  // namespace reelsmith::testing
