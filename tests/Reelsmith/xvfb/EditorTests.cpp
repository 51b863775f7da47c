// The editor in the real window: a recording given on the command line is cut from the keyboard
// (frame steps and the Split key), and the saved project holds the cut.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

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

TEST(EditorWindow, KeysCutTheTakeAndTheProjectKeepsTheCut) {
    QTemporaryDir folder;
    const QString take = folder.filePath("ScreenRecording-keys.mp4");
    const auto made = runCommand("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc2=s=320x640:r=30:d=3", "-pix_fmt", "yuv420p", take});
    ASSERT_EQ(made.exitCode, 0) << "ffmpeg could not make the recording";

    RunningApp app({take});
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window);
    // Loading runs on a worker; until the editor shows, the keys below would reach the prompt. Save
    // works only once a recording is loaded: its dialog says the editor is there.
    std::optional<QString> early;
    for (int i = 0; i < 30 && !early; ++i) {
        app.type(*window, {"ctrl+s"});
        early = app.waitForWindow(kSaveDialog, 1);
    }
    ASSERT_TRUE(early) << "the recording never loaded";
    app.type(*early, {"Escape"});
    QThread::msleep(500);

    QStringList steps;
    for (int i = 0; i < 30; ++i) steps << "Right";
    app.type(*window, steps);
    app.type(*window, {"s"});
    app.type(*window, {"ctrl+s"});
    const auto dialog = app.waitForWindow(kSaveDialog, 20);
    ASSERT_TRUE(dialog) << "no save dialog";
    app.type(*dialog, {"Return"});

    const auto project = waitForProject(folder.filePath("ScreenRecording-keys.preview.json"), 20);
    ASSERT_TRUE(project) << "no project written";
    const QJsonArray clips = project->value("clips").toArray();
    ASSERT_EQ(clips.size(), 2) << QJsonDocument(*project).toJson().toStdString();
    EXPECT_DOUBLE_EQ(clips[0].toObject().value("end").toDouble(), 1.0) << "split a second in";
    EXPECT_DOUBLE_EQ(clips[1].toObject().value("start").toDouble(), 1.0);
}

}  // namespace
