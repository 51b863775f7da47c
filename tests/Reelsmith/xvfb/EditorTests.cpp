// The editor in the real window: a recording given on the command line is cut from the keyboard
// (frame steps and the Split key); the saved project holds the cut, and quitting with the cut
// unsaved asks first.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <map>
#include <memory>

#include "xvfb/RunningApp.h"

namespace {

using testsupport::RunningApp;
using testsupport::runCommand;

const QString kSaveDialog = "Render it again any time with: reelcut render <file>";

// The project file, once it has been written.
std::optional<QJsonObject> waitForProject(const QString& path, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const auto document = QJsonDocument::fromJson(file.readAll());
            if (document.isObject()) return document.object();
        }
        QThread::msleep(100);
    }
    return std::nullopt;
}

// A take loaded from the command line, once the editor shows it. The welcome card of a fresh home
// goes first (behind it the window's keys rest). Save works only once a recording is loaded: its
// dialog says the editor is there; it is dismissed again.
bool waitForEditor(const RunningApp& app, const QString& window) {
    app.type(window, {"Return"});
    for (int i = 0; i < 30; ++i) {
        app.type(window, {"ctrl+s"});
        if (const auto dialog = app.waitForWindow(kSaveDialog, 1)) {
            app.type(*dialog, {"Escape"});
            QThread::msleep(500);
            return true;
        }
    }
    return false;
}

// Waits up to `seconds` for no window titled `title` to be on screen.
class EditorWindow : public ::testing::Test {
protected:
    // A take of `seconds` made at test time and opened in the real window; the window's id, or
    // nothing when the editor never showed it.
    std::optional<QString> open(const QString& name, int seconds) {
        const QString take = folder.filePath(name);
        const auto made = runCommand("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                QStringLiteral("testsrc2=s=320x640:r=30:d=%1").arg(seconds), "-pix_fmt",
                                                "yuv420p", take});
        if (made.exitCode != 0) {
            ADD_FAILURE() << "ffmpeg could not make the recording";
            return std::nullopt;
        }
        app = std::make_unique<RunningApp>(QStringList{take});
        const auto window = app->waitForWindow("Reelsmith", 20);
        // Loading runs on a worker; until the editor shows, the keys below would reach the prompt.
        if (!window || !waitForEditor(*app, *window)) {
            ADD_FAILURE() << "the recording never loaded";
            return std::nullopt;
        }
        return window;
    }

    // A 3 s take opened and cut a second in with the keys (→ thirty times, then Split).
    std::optional<QString> openAndCut(const QString& name) {
        const auto window = open(name, 3);
        if (!window) return std::nullopt;
        QStringList steps;
        for (int i = 0; i < 30; ++i) steps << "Right";
        app->type(*window, steps);
        app->type(*window, {"s"});
        // A tool's key presses its button, which clicks when it lets go a moment later.
        QThread::msleep(500);
        return window;
    }

    // Ctrl+S, and Return in the save dialog: the project written next to the take, as `name`.
    std::optional<QJsonObject> save(const QString& window, const QString& name) {
        app->type(window, {"ctrl+s"});
        const auto dialog = app->waitForWindow(kSaveDialog, 20);
        if (!dialog) {
            ADD_FAILURE() << "no save dialog";
            return std::nullopt;
        }
        app->type(*dialog, {"Return"});
        auto project = waitForProject(folder.filePath(name), 20);
        if (!project) ADD_FAILURE() << "no project written";
        return project;
    }

    QTemporaryDir folder;
    std::unique_ptr<RunningApp> app;
};

TEST_F(EditorWindow, QuittingWithAChangeAsksAndASignalDoesNot) {
    const auto window = openAndCut("ScreenRecording-quit.mp4");
    ASSERT_TRUE(window);

    // Ctrl+Q asks; Escape keeps the program.
    app->type(*window, {"ctrl+q"});
    auto question = app->waitForWindow("Quit Reelsmith", 20);
    ASSERT_TRUE(question) << "no question; " << (app->waitForExit(100) ? "it quit" : "it runs");
    app->type(*question, {"Escape"});
    EXPECT_TRUE(app->waitUntilGone("Quit Reelsmith", 10));
    EXPECT_FALSE(app->waitForExit(1000)) << "it quit after all";

    // Return is Save…: the save dialog, cancelled, keeps it too.
    app->type(*window, {"ctrl+q"});
    question = app->waitForWindow("Quit Reelsmith", 20);
    ASSERT_TRUE(question);
    app->type(*question, {"Return"});
    const auto dialog = app->waitForWindow(kSaveDialog, 20);
    ASSERT_TRUE(dialog) << "no save dialog";
    app->type(*dialog, {"Escape"});
    EXPECT_TRUE(app->waitUntilGone(kSaveDialog, 10));
    EXPECT_FALSE(app->waitForExit(1000)) << "it quit without saving";

    // A polite kill quits at once, without a question no one may be there to answer.
    ::kill(static_cast<pid_t>(app->pid()), SIGTERM);
    ASSERT_TRUE(app->waitForExit(20000)) << "still running";
    EXPECT_EQ(app->exitCode(), 0);
}

TEST_F(EditorWindow, KeysCutTheTakeAndTheProjectKeepsTheCut) {
    const auto window = openAndCut("ScreenRecording-keys.mp4");
    ASSERT_TRUE(window);
    const auto project = save(*window, "ScreenRecording-keys.preview.json");
    ASSERT_TRUE(project);
    const QJsonArray clips = project->value("clips").toArray();
    ASSERT_EQ(clips.size(), 2) << QJsonDocument(*project).toJson().toStdString();
    EXPECT_DOUBLE_EQ(clips[0].toObject().value("end").toDouble(), 1.0) << "split a second in";
    EXPECT_DOUBLE_EQ(clips[1].toObject().value("start").toDouble(), 1.0);
}

TEST_F(EditorWindow, TabAndEscapeLeaveACaptionsFieldAndSpacePlaysAgain) {
    const auto window = open("ScreenRecording-typing.mp4", 16);
    ASSERT_TRUE(window);
    // Tab leaves the first caption's field: the "q" after it types nothing.
    app->type(*window, {"ctrl+t", "c", "d", "Tab", "q"});
    // Escape leaves the second's: with the pointer on the stage, Space plays and Space stops.
    app->type(*window, {"ctrl+t", "a", "b", "Escape"});
    app->xdotool({"mousemove", "--window", *window, "190", "330"});
    app->type(*window, {"space"});
    QThread::msleep(1500);
    app->type(*window, {"space"});
    // A third caption comes where the playback stopped.
    app->type(*window, {"ctrl+t"});
    const auto project = save(*window, "ScreenRecording-typing.preview.json");
    ASSERT_TRUE(project);
    const QJsonArray captions = project->value("captions").toArray();
    ASSERT_EQ(captions.size(), 3) << QJsonDocument(*project).toJson().toStdString();
    std::map<QString, double> starts;
    for (const auto& caption : captions)
        starts[caption.toObject().value("text").toString()] = caption.toObject().value("start").toDouble();
    ASSERT_TRUE(starts.contains("cd") && starts.contains("ab") && starts.contains("New caption"))
        << QJsonDocument(*project).toJson().toStdString();
    EXPECT_GT(starts["New caption"], starts["ab"] + 0.5) << "the preview played";
}

}  // namespace
