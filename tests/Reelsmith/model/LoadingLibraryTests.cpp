// Loading and saving on the real library, with small movies and a song made by ffmpeg.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <nlohmann/json.hpp>

#include "model/LibraryFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Phase = AppModel::Phase;
namespace fs = std::filesystem;

TEST(LoadingLibrary, APhoneTakeOpensWithItsStillAndFilmstrip) {
    const fs::path take = recording("ScreenRecording 1.mov", 1180, 2556, 9, 10);
    RealServices real;
    AppModel m(real.services, false);
    ASSERT_TRUE(loadAndWait(m, take)) << m.errorMessage().value_or("").toStdString();

    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_EQ(m.mode(), AppModel::Mode::make);
    // The take lasts 9 s but its first clip runs from 0 to 15. Padding makes up the other 6 s,
    // which is why padShortClips is on and the plan lasts 15 s.
    EXPECT_EQ(m.clips(), (std::vector<ClipRange>{{0, 15}}));
    EXPECT_TRUE(m.padShortClips());
    EXPECT_TRUE(m.cleanStatusBar());
    ASSERT_TRUE(m.plan());
    EXPECT_DOUBLE_EQ(m.plan()->duration, 15);
    EXPECT_FALSE(m.planError());
    // Opening a recording gives a document that has no project file until it is saved.
    EXPECT_FALSE(m.projectURL());

    // The still and the filmstrip arrive after the load has been reported as done, so each needs a
    // wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.stillGeneration() == 1; }, patience));
    ASSERT_TRUE(m.still());
    EXPECT_EQ(m.still()->width, m.plan()->outputSize.width);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.filmstrip().empty(); }, patience));
    EXPECT_LE(m.filmstrip().size(), 14u);
    for (const auto& picture : m.filmstrip()) EXPECT_EQ(picture->height(), 120);
}

TEST(LoadingLibrary, ASavedProjectReloadsIntoTheSameDocument) {
    const fs::path take = recording("take-40s.mov", 320, 240, 40, 5);
    const fs::path song = reelcore::testing::makeOnce(
        "song-30s.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-c:a", "aac"});
    QTemporaryDir folder;
    const fs::path projectFile = fs::path(folder.path().toStdString()) / "Demo.preview.json";

    RealServices first;
    AppModel m(first.services, false);
    ASSERT_TRUE(loadAndWait(m, take)) << m.errorMessage().value_or("").toStdString();
    // Two separate clips keep 5 + 10 = 15 s, and they cannot be described by one start and one
    // duration in the project file.
    m.setClips({{0, 5}, {10, 20}});
    Caption hello;
    hello.text = "Hello";
    hello.start = 1;
    hello.end = 3;
    Caption bye;
    bye.key = "bye";
    bye.text = "Bye";
    bye.start = 11;
    bye.end = 14;
    bye.position = CaptionPosition::bottom;
    TapMarker tap;
    tap.time = 12;
    tap.x = 0.25;
    tap.y = 0.75;
    m.setOverlays(Overlays{{hello, bye}, {tap}, CaptionStyle::dark, std::nullopt});
    m.setMuteRecording(true);
    // The song is read in the background, so music() stays empty for a while after this call and
    // must be waited for before saving.
    m.setMusic(MusicTrack(song, 10, 0.8, 0.5, 1.5), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.music().has_value(); }, patience))
        << m.errorMessage().value_or("").toStdString();
    ASSERT_DOUBLE_EQ(m.music()->offset(), 10);

    // The answer has to be in place before saveProject asks for a path.
    first.dialogs->answers = {projectFile};
    m.saveProject();
    // The project's path is set once the write has succeeded, so after this wait the file can be
    // read back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.projectURL() == projectFile; }, patience))
        << m.errorMessage().value_or("").toStdString();

    std::ifstream file(projectFile);
    const nlohmann::json json = nlohmann::json::parse(file);
    EXPECT_TRUE(json.contains("clips"));
    EXPECT_FALSE(json.contains("start"));
    EXPECT_FALSE(json.contains("duration"));
    // A switch that is off is not always left out: social is written as false, while fastlane and
    // cleanStatusBar below have no key at all. The reload still reads cleanStatusBar as off.
    EXPECT_EQ(json["social"], false);
    EXPECT_EQ(json["muteRecording"], true);
    EXPECT_FALSE(json.contains("fastlane"));
    EXPECT_FALSE(json.contains("cleanStatusBar"));
    EXPECT_EQ(json["music"]["file"], song.string()) << "outside the project's folder";
    EXPECT_EQ(json["music"]["start"], 10);

    // A second model on services of its own starts without the first one's document, so what it
    // shows has to come from the project file.
    RealServices second;
    AppModel again(second.services, false);
    again.loadProject(projectFile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.projectURL() == projectFile; }, patience))
        << again.errorMessage().value_or("").toStdString();
    EXPECT_EQ(again.sourceURL(), take);
    EXPECT_EQ(again.clips(), m.clips());
    EXPECT_EQ(again.overlays(), m.overlays());
    EXPECT_EQ(again.music(), m.music());
    EXPECT_DOUBLE_EQ(again.music()->offset(), 10);
    EXPECT_EQ(again.social(), m.social());
    EXPECT_TRUE(again.muteRecording());
    EXPECT_FALSE(again.cleanStatusBar());
    // The playhead and the selection are not part of the document and start afresh after a reload.
    EXPECT_EQ(again.playhead(), 0);
    EXPECT_FALSE(again.selectedClip());
    EXPECT_EQ(again.plan(), m.plan());
}

TEST(LoadingLibrary, AFailedWriteKeepsTheProjectFile) {
    const fs::path take = recording("take-small.mov", 320, 240, 2, 5);
    QTemporaryDir folder;
    const fs::path kept = fs::path(folder.path().toStdString()) / "Kept.preview.json";
    // Root may write anywhere: a regular file standing where a folder should be stops the write.
    const fs::path blocker = fs::path(folder.path().toStdString()) / "not-a-folder";
    std::ofstream(blocker) << "x";

    RealServices real;
    AppModel m(real.services, false);
    ASSERT_TRUE(loadAndWait(m, take));
    // The dialog gives its answers in order: the first save goes to a good path, the second to one
    // below a regular file, where nothing can be created.
    real.dialogs->answers = {kept, blocker / "Lost.preview.json"};
    m.saveProject();
    // The first save has to be complete before the second starts, or there would be no earlier
    // path for the failure to keep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.projectURL() == kept; }, patience));
    m.saveProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, patience));
    // A failed save leaves the document tied to the last file that was written.
    EXPECT_EQ(m.projectURL(), kept);
    EXPECT_FALSE(fs::exists(blocker / "Lost.preview.json"));
}

}  // namespace
}  // namespace reelsmith::testing
