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
    // A 3 s take made at test time, opened in the real window and cut a second in with the keys
    // (→ thirty times, then Split); the window's id, or nothing when the editor never showed it.
    std::optional<QString> openAndCut(const QString& name) {
        const QString take = folder.filePath(name);
        const auto made = runCommand("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                "testsrc2=s=320x640:r=30:d=3", "-pix_fmt", "yuv420p", take});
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
        QStringList steps;
        for (int i = 0; i < 30; ++i) steps << "Right";
        app->type(*window, steps);
        app->type(*window, {"s"});
        // A tool's key presses its button, which clicks when it lets go a moment later.
        QThread::msleep(500);
        return window;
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
    app->type(*window, {"ctrl+s"});
    const auto dialog = app->waitForWindow(kSaveDialog, 20);
    ASSERT_TRUE(dialog) << "no save dialog";
    app->type(*dialog, {"Return"});

    const auto project = waitForProject(folder.filePath("ScreenRecording-keys.preview.json"), 20);
    ASSERT_TRUE(project) << "no project written";
    const QJsonArray clips = project->value("clips").toArray();
    ASSERT_EQ(clips.size(), 2) << QJsonDocument(*project).toJson().toStdString();
    EXPECT_DOUBLE_EQ(clips[0].toObject().value("end").toDouble(), 1.0) << "split a second in";
    EXPECT_DOUBLE_EQ(clips[1].toObject().value("start").toDouble(), 1.0);
}

}  // namespace
