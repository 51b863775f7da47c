// Projects, translations and songs on fake services: the document a project file holds, loading
// one back, saving, and the song's offset.
#include <gtest/gtest.h>

#include "model/LoadFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Phase = AppModel::Phase;
using Panel = AppModel::Panel;
namespace fs = std::filesystem;

// The folder matters more than the name: relative paths in a project are resolved against it, so a
// project naming "take.mov" here loads /work/take.mov. Nothing need exist on disk, because the
// fake media service answers the reads.
const fs::path projectFile = "/work/Demo.preview.json";

// No source language is set, so a model given this table previews "de".
CaptionStrings germanStringsForDialog() {
    CaptionStrings strings;
    strings.table["de"]["Hello"] = "Hallo";
    return strings;
}

class Projects : public LoadTest {
protected:
    // Opens `project` (its recording in /work) and answers the file and the recording.
    void openProject(const PreviewProject& project, SourceSummary summary = phoneSummary()) {
        // Both counts are taken before the open, so the helper works at any point in a test. If
        // two recordings were loaded before, loads is 2 and the new summary request is answered at
        // index 2.
        const size_t loads = fakes.media->summaries.size();
        const size_t reads = fakes.media->projects.size();
        model().open(projectFile);
        // The project has to be answered before the recording, since it names the recording to
        // load. Waiting for one more read than before also makes last() the read of this open and
        // not an earlier one.
        waitForCall(fakes.media->projects, reads + 1);
        fakes.media->projects.last().finish(project);
        answerLoad(loads, summary);
    }
};

TEST_F(Projects, LoadingOneAppliesItsKeysOverTheLoadedRecording) {
    AppModel& m = model();
    // Switched on before the open, so that the later check proves that a project without the key
    // turns it off, and does not merely see a default.
    m.setSocial(true);
    PreviewProject project("take.mov");
    project.targets = std::vector<std::string>{"ipad13"};
    project.fit = FitMode::fit;
    // Both clips lie inside the 40 s recording and add up to 16 s, so they should come back
    // unchanged.
    project.clips = std::vector<ClipRange>{{2, 8}, {10, 20}};
    Caption caption;
    caption.text = "Hello";
    project.captions = std::vector<Caption>{caption};
    project.captionStyle = CaptionStyle::dark;
    project.storeLocales = std::map<std::string, std::string>{{"de", "de-AT"}};
    project.language = "en";
    project.muteRecording = true;
    // The project is applied only after this summary is answered, on top of the defaults that a
    // fresh recording gets.
    openProject(project, {{2064, 2752}, 40, true});

    EXPECT_EQ(m.sourceURL(), fs::path("/work/take.mov"));
    EXPECT_EQ(m.target(), PreviewTarget::iPad13);
    EXPECT_EQ(m.fit(), FitMode::fit);
    EXPECT_EQ(m.clips(), (std::vector<ClipRange>{{2, 8}, {10, 20}}));
    // Loading a project's clips leaves none of them selected.
    EXPECT_FALSE(m.selectedClip());
    EXPECT_EQ(m.overlays().captions, std::vector<Caption>{caption});
    EXPECT_EQ(m.overlays().style, CaptionStyle::dark);
    EXPECT_FALSE(m.social()) << "absent means off";
    EXPECT_FALSE(m.fastlane());
    EXPECT_EQ(m.storeLocaleOverrides(), project.storeLocales);
    EXPECT_EQ(m.captionLanguage(), "en");
    EXPECT_TRUE(m.muteRecording());
    EXPECT_FALSE(m.cleanStatusBar());
    EXPECT_EQ(m.playhead(), 2) << "the first clip's start";
    EXPECT_FALSE(m.music());
    EXPECT_EQ(m.projectURL(), projectFile);
    EXPECT_EQ(m.phase(), Phase::editing);
    ASSERT_TRUE(m.plan());
    // The plan has to be computed again from the project's clips; one left over from the
    // recording's default clip would differ here.
    EXPECT_EQ(m.plan()->clips, m.clips());
}

// All cases run on one model, so they also show that nothing carries over from one project to the
// next: the padding that one case leaves on is off again in the case after it.
TEST_F(Projects, ClipPaddingAndStatusBarWithoutTheirKeys) {
    // Here edit changes a project that names only its recording, summary describes that recording,
    // and the last three fields are what the model should then hold.
    struct Case {
        const char* name;
        std::function<void(PreviewProject&)> edit;
        SourceSummary summary;
        std::vector<ClipRange> clips;
        bool pad;
        bool clean;
    };
    const SourceSummary twenty{{1180, 2556}, 20, true};
    // Without clip keys the whole 20 s recording is the clip. A start without a duration gets 15
    // s, so start 10 gives 10 to 25, and that end is kept although the recording stops at 20.
    // Turning the padding off changes the flag but not the clip, which stays 0 to 15.
    const Case cases[] = {
        {"no clip keys", [](PreviewProject&) {}, twenty, {{0, 20}}, false, false},
        {"empty clip list: start and duration", [](PreviewProject& p) {
             // An empty list counts as no list, so start and duration decide: 2 + 16 gives a clip
             // from 2 to 18.
             p.clips = std::vector<ClipRange>{};
             p.start = 2;
             p.duration = 16;
         }, twenty, {{2, 18}}, false, false},
        {"start 10 without a duration cuts as reelcut does", [](PreviewProject& p) { p.start = 10; }, twenty,
         {{10, 25}}, false, false},
        {"a short take keeps its padding", [](PreviewProject&) {}, shortPhoneTake(), {{0, 15}}, true, false},
        {"pad off", [](PreviewProject& p) { p.pad = false; }, shortPhoneTake(), {{0, 15}}, false, false},
        {"cleaning kept on", [](PreviewProject& p) { p.cleanStatusBar = true; }, twenty, {{0, 20}}, false, true},
    };
    for (const auto& c : cases) {
        PreviewProject project("ScreenRecording 1.mov");
        c.edit(project);
        openProject(project, c.summary);
        EXPECT_EQ(model().clips(), c.clips) << c.name;
        EXPECT_EQ(model().padShortClips(), c.pad) << c.name;
        EXPECT_EQ(model().cleanStatusBar(), c.clean) << c.name;
    }
}

TEST_F(Projects, NothingOfAProjectWhoseRecordingFailsToLoad) {
    AppModel& m = model();
    // This load takes summary request 0, which is why the project's recording is request 1 below.
    loadNow("/work/take.mov");
    m.setSocial(true);
    PreviewProject project("take.mov");
    // The social flag and the clips both differ from what the model holds, so a project applied
    // too early would show in the checks at the end.
    project.social = false;
    project.clips = std::vector<ClipRange>{{1, 17}};
    m.open(projectFile);
    waitForCall(fakes.media->projects);
    fakes.media->projects[0].finish(project);
    waitForCall(fakes.media->summaries, 2);
    // The project has been read by now, but its values must wait until its recording has loaded.
    fakes.media->summaries[1].fail("Can't read take.mov: the file is cut short");
    settle();
    EXPECT_EQ(m.phase(), Phase::editing) << "the recording loaded before is still there";
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Can't read take.mov: the file is cut short"));
    EXPECT_TRUE(m.social());
    // Still the clip of the recording loaded first, not the project's 1 to 17.
    EXPECT_EQ(m.clips(), (std::vector<ClipRange>{{0, 30}}));
    EXPECT_FALSE(m.projectURL());

    // An unreadable project file changes nothing but the message.
    m.open(projectFile);
    // The count runs over the whole test: the first open made read 0, so this one is read 1.
    waitForCall(fakes.media->projects, 2);
    fakes.media->projects[1].fail("Demo.preview.json isn't a project: unexpected end");
    settle();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Demo.preview.json isn't a project: unexpected end"));
    EXPECT_EQ(m.phase(), Phase::editing);
    // Still the two requests from before, so a project that cannot be read never gets as far as
    // asking for a recording.
    EXPECT_EQ(fakes.media->summaries.size(), 2u);
}

TEST_F(Projects, TranslationsAndSongAreReadFromTheProjectsFolder) {
    AppModel& m = model();
    PreviewProject project("take.mov");
    project.strings = "Localizations/captions.xcstrings";
    // The clips last 5 and 10 s, which makes a 15 s preview; the song's offset is measured against
    // that sum.
    project.clips = std::vector<ClipRange>{{0, 5}, {10, 20}};
    project.music = PreviewProject::Music("song.m4a", 10.0, 0.8, 0.5, 1.5);
    // Taken before the open, as in openProject, which is not used here because the steps after the
    // recording are checked one by one.
    const size_t loads = fakes.media->summaries.size();
    m.open(projectFile);
    waitForCall(fakes.media->projects);
    fakes.media->projects[0].finish(project);
    answerLoad(loads, phoneSummary(40));

    waitForCall(fakes.media->strings);
    // The path in the project is relative and gets the project's folder in front, subfolder
    // included.
    EXPECT_EQ(fakes.media->strings[0].what(), "media.loadStrings /work/Localizations/captions.xcstrings");
    CaptionStrings strings;
    strings.table["de"]["Hello"] = "Hallo";
    fakes.media->strings[0].finish(strings);
    settle();
    EXPECT_EQ(m.strings(), strings);
    // The table has no source language, so its one locale is previewed.
    EXPECT_EQ(m.previewLocale(), "de");
    EXPECT_FALSE(m.projectURL()) << "not before the song is in";

    // The song's offset is held to this project's 15 s preview, not to the 30 s default clip.
    answerSong(0, 30);
    EXPECT_EQ(fakes.media->waveforms[0].what(), "media.waveform /work/song.m4a 160");
    ASSERT_TRUE(m.music());
    // A 30 s song under a 15 s preview may start as late as 30 - 15 = 15, so 10 stays. Measured
    // against a 30 s clip the limit would be 0 and the offset would be lost.
    EXPECT_DOUBLE_EQ(m.music()->offset(), 10);
    EXPECT_DOUBLE_EQ(m.music()->volume(), 0.8);
    EXPECT_EQ(m.waveform(), (Waveform{{0.5f, 1.0f}, 30}));
    // The translations brought up their tab when they were set. A song chosen by the user shows
    // the music tab, but one that comes with a project must leave the tab alone.
    EXPECT_EQ(m.panel(), Panel::languages) << "the song does not reveal the music tab";
    EXPECT_EQ(m.projectURL(), projectFile);
}

TEST_F(Projects, UnreadableTranslationsOrSongAreReportedAndTheRestApplies) {
    AppModel& m = model();
    loadNow("/work/old.mov");
    // The model starts with another document's song and waveform, so that the checks at the end
    // can tell a cleared song from one that was never there.
    m.setMusic(MusicTrack("/songs/old.m4a", 0, 1, 0.5, 1.5));
    m.setWaveform(Waveform{{1}, 60});

    PreviewProject project("take.mov");
    project.strings = "missing.xcstrings";
    project.music = PreviewProject::Music("silent.mov");
    project.muteRecording = true;
    m.open(projectFile);
    waitForCall(fakes.media->projects);
    fakes.media->projects[0].finish(project);
    // Index 1, because loading old.mov took request 0.
    answerLoad(1, phoneSummary());
    waitForCall(fakes.media->strings);
    fakes.media->strings[0].fail("Can't read missing.xcstrings: file not found");
    waitForCall(fakes.media->waveforms);
    // Checked while the song is still unanswered: the keys of the project wait neither for the
    // translations nor for the song.
    EXPECT_TRUE(m.muteRecording()) << "the project applies without its translations";
    fakes.media->waveforms[0].fail("silent.mov has no sound");
    settle();
    // There is one message for both failures, and the later one, the song's, is what remains.
    EXPECT_EQ(m.errorMessage(), QStringLiteral("silent.mov has no sound"));
    EXPECT_FALSE(m.music()) << "the last document's song would be saved into this project";
    EXPECT_FALSE(m.waveform());
    EXPECT_FALSE(m.strings());
    // The project still counts as open after both failures.
    EXPECT_EQ(m.projectURL(), projectFile);
}

TEST_F(Projects, AnOlderProjectNeverLandsOnANewerOpen) {
    AppModel& m = model();
    m.open(projectFile);
    m.open("/work/Other.preview.json");
    // Both reads must be pending before either is answered, or the two opens would not overlap.
    waitForCall(fakes.media->projects, 2);
    // The newer open is answered first and the older one after it. If the last answer won,
    // take.mov would replace other.mov.
    fakes.media->projects[1].finish(PreviewProject("other.mov"));
    fakes.media->projects[0].finish(PreviewProject("take.mov"));
    answerLoad(0, phoneSummary());
    settle();
    // One request means that the older project's recording was not even asked for.
    EXPECT_EQ(fakes.media->summaries.size(), 1u);
    EXPECT_EQ(m.sourceURL(), fs::path("/work/other.mov"));
    EXPECT_EQ(m.projectURL(), fs::path("/work/Other.preview.json"));

    // A recording opened while a project's file is read wins over the project.
    m.open(projectFile);
    m.open("/work/plain.mov");
    // Two reads were made above, so this one has index 2. It is answered after plain.mov was
    // opened, and must then be dropped.
    waitForCall(fakes.media->projects, 3);
    fakes.media->projects[2].finish(PreviewProject("take.mov"));
    // Request 1 belongs to plain.mov; the late project adds no request of its own, as the count of
    // two confirms.
    answerLoad(1, phoneSummary());
    EXPECT_EQ(fakes.media->summaries.size(), 2u);
    EXPECT_EQ(m.sourceURL(), fs::path("/work/plain.mov"));
    EXPECT_FALSE(m.projectURL());
}

// MARK: - The document as a project file

TEST_F(Projects, TheDocumentAsAProjectFile) {
    AppModel& m = model();
    // The result is optional and empty until a recording is loaded, so callers have to check it
    // before they dereference it.
    EXPECT_FALSE(m.project(projectFile)) << "no recording";

    loadNow("/work/ScreenRecording 1.mov", shortPhoneTake());
    // The argument is where the file would be written. It decides how paths are stored: a
    // recording in the same folder is stored by its name alone.
    PreviewProject p = *m.project(projectFile);
    EXPECT_EQ(p.source, "ScreenRecording 1.mov");
    // The document has one target, but the file holds a list, so it is written as a list of one.
    EXPECT_EQ(p.targets, std::vector<std::string>{m.target().id});
    // One clip is written as start and duration and the clips key stays out; several clips are
    // written the other way round, as the second half of this test shows.
    EXPECT_EQ(p.start, 0);
    EXPECT_EQ(p.duration, 15) << "the plan's padded length";
    EXPECT_FALSE(p.clips);
    EXPECT_EQ(p.pad, true);
    // Captions and taps are written as empty lists, not left out.
    EXPECT_EQ(p.captions, std::vector<Caption>{});
    EXPECT_EQ(p.taps, std::vector<TapMarker>{});
    EXPECT_EQ(p.captionStyle, CaptionStyle::light);
    EXPECT_EQ(p.social, false) << "written also when off";
    // Unlike social, these two are left out when they are off. Loading takes a missing key as off,
    // so nothing is lost.
    EXPECT_FALSE(p.fastlane);
    EXPECT_FALSE(p.muteRecording);
    EXPECT_EQ(p.cleanStatusBar, true);
    EXPECT_FALSE(p.strings);
    EXPECT_FALSE(p.music);
    // The next three stay absent for this document, even though a project file has room for them.
    EXPECT_FALSE(p.orientation);
    EXPECT_FALSE(p.locales);
    EXPECT_FALSE(p.output);

    // Two clips switch the document to the clips list. Had start and duration stayed beside it,
    // the file would describe the cut twice.
    m.setClips({{0, 5}, {6, 20}});
    // Off is stored as a missing key, which the loading tests read back as off.
    m.setCleanStatusBar(false);
    m.setFastlane(true);
    m.setMuteRecording(true);
    CaptionStrings strings;
    strings.table["de"]["a"] = "b";
    // Outside the project's folder, so the path is stored in full, while the song below it in
    // /work/songs becomes songs/song.m4a.
    strings.url = "/elsewhere/captions.xcstrings";
    peer().setStrings(strings);
    m.setMusic(MusicTrack("/work/songs/song.m4a", 4, 0.5, 1, 2));
    // Each call describes the document as it is now, so the copy taken earlier has to be replaced.
    p = *m.project(projectFile);
    EXPECT_FALSE(p.start);
    EXPECT_FALSE(p.duration);
    EXPECT_EQ(p.clips, (std::vector<ClipRange>{{0, 5}, {6, 20}}));
    EXPECT_FALSE(p.cleanStatusBar);
    EXPECT_EQ(p.fastlane, true);
    EXPECT_EQ(p.muteRecording, true);
    EXPECT_EQ(p.strings, "/elsewhere/captions.xcstrings");
    ASSERT_TRUE(p.music);
    EXPECT_EQ(*p.music, PreviewProject::Music("songs/song.m4a", 4.0, 0.5, 1.0, 2.0));
}

TEST_F(Projects, TheCaptionsLanguageIsHeldOnceAndSurvivesAnotherTake) {
    // A project in Japanese; then another take is opened and a caption typed: the stage, the
    // caption checks and the export all set it in Japanese, and the next save says so.
    AppModel& m = model();
    fakes.batch->layOutJobs = true;
    PreviewProject project("take.mov");
    project.language = "ja";
    openProject(project);
    ASSERT_EQ(m.captionLanguage(), "ja");
    // Opening a plain recording lets go of the project file but not of the language, which only
    // another project replaces.
    loadNow("/work/Other take.mov");
    EXPECT_FALSE(m.projectURL());
    m.editOverlays([](Overlays& o) { o.captions = {caption("今日は", 1, 4)}; });
    EXPECT_EQ(m.captionLanguage(), "ja");
    EXPECT_EQ(m.stageOptions().overlays.language, "ja");
    EXPECT_EQ(m.project(projectFile)->language, "ja");
    m.exportPreview();
    ASSERT_EQ(fakes.batch->ranJobs.size(), 1u);
    // With no translations set there is one job, for the captions as they were typed.
    ASSERT_EQ(fakes.batch->ranJobs[0].size(), 1u);
    // The export must use the same options as the stage; otherwise the movie could set the
    // captions differently from what was shown.
    EXPECT_EQ(fakes.batch->ranJobs[0][0].options, m.stageOptions());
    EXPECT_EQ(fakes.batch->ranJobs[0][0].storeLocale, "ja") << "the captions' language names the App Store's";
    // The run is ended and the model given up to 2 s to leave its exporting phase, so that the
    // next project is not opened in the middle of an export.
    fakes.batch->runs[0].cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.phase().isExporting(); }, 2000));

    // A project without a language leaves the captions without one.
    openProject(PreviewProject("take.mov"));
    EXPECT_FALSE(m.captionLanguage());
    EXPECT_FALSE(m.project(projectFile)->language);
}

TEST_F(Projects, SavingSuggestsANameAndKeepsTheFileItWrote) {
    AppModel& m = model();
    m.saveProject();
    EXPECT_TRUE(fakes.dialogs->saved.empty()) << "nothing to save without a recording";

    loadNow("/work/ScreenRecording 1.mov");
    // An empty answer stands for a dialog the user cancelled.
    fakes.dialogs->answers = {std::nullopt};
    m.saveProject();
    ASSERT_EQ(fakes.dialogs->saved.size(), 1u);
    // The suggestion is the recording's name with its extension replaced by .preview.json, in the
    // recording's own folder.
    EXPECT_EQ(fakes.dialogs->saved[0].suggestedName, "ScreenRecording 1.preview.json");
    EXPECT_EQ(fakes.dialogs->saved[0].folder, fs::path("/work"));
    EXPECT_EQ(fakes.dialogs->saved[0].message, "Render it again any time with: reelcut render <file>");
    EXPECT_EQ(fakes.dialogs->saved[0].kinds, std::vector<FileKind>{FileKind::project});
    EXPECT_TRUE(fakes.media->written.empty()) << "cancelled";

    fakes.dialogs->answers = {fs::path("/projects/Mine.json")};
    m.saveProject();
    waitForCall(fakes.media->writes);
    EXPECT_EQ(fakes.media->writes[0].what(), "media.writeProject /projects/Mine.json");
    // The recording is in /work and the project goes to /projects, so only the full path would
    // find it again.
    EXPECT_EQ(fakes.media->written[0].source, "/work/ScreenRecording 1.mov") << "outside the project's folder";
    // The model takes over the new file name only when the write has succeeded, so the answer
    // comes before the check.
    fakes.media->writes[0].finish(Done{});
    settle();
    EXPECT_EQ(m.projectURL(), fs::path("/projects/Mine.json"));

    // Saved again: the project's own name and folder; a failed write keeps it.
    fakes.dialogs->answers = {fs::path("/readonly/Mine.json")};
    m.saveProject();
    // Index 2 is the third dialog: the first was cancelled and the second wrote Mine.json. The
    // name is now the project file's and no longer derived from the recording.
    EXPECT_EQ(fakes.dialogs->saved[2].suggestedName, "Mine.json");
    EXPECT_EQ(fakes.dialogs->saved[2].folder, fs::path("/projects"));
    waitForCall(fakes.media->writes, 2);
    // The chosen /readonly path must not become the project's file, since nothing was written
    // there.
    fakes.media->writes[1].fail("Can't write Mine.json: permission denied");
    settle();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Can't write Mine.json: permission denied"));
    EXPECT_EQ(m.projectURL(), fs::path("/projects/Mine.json"));
}

TEST_F(Projects, ChangesCountFromTheLastLoadSaveOrExport) {
    AppModel& m = model();
    EXPECT_FALSE(m.hasUnsavedChanges()) << "nothing loaded";
    PreviewProject project("take.mov");
    // This clip and the cleaning differ from a default document, so "as opened" has to mean the
    // project as applied, not the state just after its recording loaded.
    project.clips = std::vector<ClipRange>{{0, 20}};
    project.cleanStatusBar = true;
    openProject(project, phoneSummary(40));
    ASSERT_EQ(m.projectURL(), projectFile);
    EXPECT_FALSE(m.hasUnsavedChanges()) << "as opened";

    // A change, and the same change taken back; neither the selection nor the tab is the document.
    m.setCleanStatusBar(false);
    EXPECT_TRUE(m.hasUnsavedChanges());
    // Setting the value back clears the mark, which a flag raised on every edit could not do; the
    // document is compared with the one last kept.
    m.setCleanStatusBar(true);
    EXPECT_FALSE(m.hasUnsavedChanges());
    m.setPanel(AppModel::Panel::music);
    // The playhead and the open tab are not written to a project file, so moving them does not ask
    // the user to save.
    m.setPlayhead(3);
    EXPECT_FALSE(m.hasUnsavedChanges());

    // Saved: the written document is the new measure; a cancelled or failed save is not.
    m.setFit(FitMode::fit);
    // Collects what each save reports, in order: the cancelled one false, the failed one false,
    // the finished one true. The callbacks hold it by reference, so all saves must end inside this
    // test.
    std::vector<bool> outcomes;
    fakes.dialogs->answers = {std::nullopt};
    m.saveProject([&](bool saved) { outcomes.push_back(saved); });
    EXPECT_TRUE(m.hasUnsavedChanges());
    fakes.dialogs->answers = {fs::path("/work/Mine.json")};
    m.saveProject([&](bool saved) { outcomes.push_back(saved); });
    waitForCall(fakes.media->writes);
    // The write had started, yet the document last kept must stay as it was, or the unsaved fit
    // would be forgotten.
    fakes.media->writes[0].fail("Can't write Mine.json: disk full");
    settle();
    EXPECT_TRUE(m.hasUnsavedChanges());
    fakes.dialogs->answers = {fs::path("/work/Mine.json")};
    m.saveProject([&](bool saved) { outcomes.push_back(saved); });
    waitForCall(fakes.media->writes, 2);
    fakes.media->writes[1].finish(Done{});
    settle();
    EXPECT_FALSE(m.hasUnsavedChanges());
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false, true}));

    // New translations are a change; a new recording starts afresh.
    m.setStrings(germanStringsForDialog());
    EXPECT_TRUE(m.hasUnsavedChanges());
    // The new recording's document becomes the measure, and the changes made to the one before no
    // longer count.
    loadNow("/work/other.mov");
    EXPECT_FALSE(m.hasUnsavedChanges());
}

// MARK: - Translations

TEST_F(Projects, TranslationsPickThePreviewLanguageAndShowTheirTab) {
    // Here source is the language the captions are written in, table lists the locales that have a
    // translation, and preview is the locale the model should pick.
    struct Case {
        const char* name;
        std::optional<std::string> source;
        std::vector<std::string> table;
        std::optional<std::string> preview;
    };
    // The source language wins even when the table does not list it. Without one the
    // alphabetically first locale is taken, so "fr" and "de" give "de" whatever their order here.
    // An empty table leaves nothing to preview.
    const Case cases[] = {
        {"source language", "en", {"de", "fr"}, "en"},
        {"no source language", std::nullopt, {"fr", "de"}, "de"},
        {"nothing in it", std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        AppModel& m = model();
        // Moved away from the languages tab in each case, or the check below would pass on what
        // the case before left behind.
        m.setPanel(Panel::clip);
        CaptionStrings strings;
        strings.sourceLanguage = c.source;
        for (const auto& locale : c.table) strings.table[locale]["k"] = "v";
        m.setStrings(strings);
        EXPECT_EQ(m.strings(), strings) << c.name;
        EXPECT_EQ(m.previewLocale(), c.preview) << c.name;
        EXPECT_EQ(m.panel(), Panel::languages) << c.name;
    }
    model().setPanel(Panel::clip);
    model().setStrings(std::nullopt);
    EXPECT_FALSE(model().strings());
    EXPECT_FALSE(model().previewLocale());
    EXPECT_EQ(model().panel(), Panel::languages) << "also when they are removed";
}

TEST_F(Projects, TheTranslationsDialogReportsAFileItCannotRead) {
    AppModel& m = model();
    // Translations are already present, so the failed read below has something it could wrongly
    // remove.
    peer().setStrings(germanStringsForDialog());
    // One answer for each of the two dialogs, used in this order: first a file, then a folder.
    fakes.dialogs->answers = {fs::path("/work/broken.strings"), fs::path("/work/Localizations")};
    m.showStringsPanel();
    EXPECT_EQ(fakes.dialogs->opened[0].message,
              "Choose a String Catalog (.xcstrings), a folder of .lproj folders, or a JSON table");
    EXPECT_EQ(fakes.dialogs->opened[0].kinds, (std::vector<FileKind>{FileKind::strings, FileKind::folder}));
    waitForCall(fakes.media->strings);
    fakes.media->strings[0].fail("Can't read broken.strings: not a valid .strings file");
    settle();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Can't read broken.strings: not a valid .strings file"));
    EXPECT_EQ(m.strings(), germanStringsForDialog());

    m.showStringsPanel();
    waitForCall(fakes.media->strings, 2);
    // A folder goes through the same call as a file; the model does not open it itself.
    EXPECT_EQ(fakes.media->strings[1].what(), "media.loadStrings /work/Localizations");
    CaptionStrings french;
    french.table["fr"]["k"] = "v";
    fakes.media->strings[1].finish(french);
    settle();
    // The new table replaces the old one as a whole; the German entry is not merged in.
    EXPECT_EQ(m.strings(), french);
    EXPECT_EQ(m.previewLocale(), "fr");
}

// MARK: - The song

TEST_F(Projects, ASongsOffsetIsHeldSoItLastsThePreview) {
    // The offset is what the song asks for, songLength what its waveform reports, and stored what
    // the model should keep.
    struct Case {
        const char* name;
        std::vector<ClipRange> clips;
        double offset;
        double songLength;
        double stored;
    };
    // The latest start is the song's length less the preview's, but at least 0: 60 - 15 = 45 cuts
    // 90 down to 45; 20 - 25 is negative, so 3 becomes 0; 60 - 20 = 40 leaves 5 alone.
    const Case cases[] = {
        {"late offset, 60 s song, 15 s preview", {{0, 15}}, 90, 60, 45},
        {"20 s song under a 25 s preview", {{0, 25}}, 3, 20, 0},
        {"room to spare", {{0, 20}}, 5, 60, 5},
    };
    // At 40 s the recording is longer than any clip in the table, so the clip's own length sets
    // the preview's.
    loadNow("/work/take.mov", phoneSummary(40));
    // Each case asks for one more waveform, so this counter is the index of the request to answer.
    size_t songs = 0;
    for (const auto& c : cases) {
        model().setClips(c.clips);
        model().setPanel(Panel::clip);
        // With true the song takes effect once its waveform is read, because only that gives the
        // length the offset is held against.
        model().setMusic(MusicTrack("/songs/song.m4a", c.offset, 1, 0.5, 1.5), true);
        answerSong(songs++, c.songLength);
        ASSERT_TRUE(model().music()) << c.name;
        EXPECT_DOUBLE_EQ(model().music()->offset(), c.stored) << c.name;
        // The limit reported to others has to agree with the one applied to the stored offset.
        EXPECT_DOUBLE_EQ(model().maxMusicOffset(), std::max(c.songLength - model().plan()->duration, 0.0)) << c.name;
        EXPECT_EQ(model().panel(), Panel::music) << c.name;
    }
}

TEST_F(Projects, TheSongChosenLastStays) {
    AppModel& m = model();
    loadNow("/work/take.mov");
    fakes.dialogs->answers = {fs::path("/songs/A.m4a"), fs::path("/songs/B.m4a")};
    m.showMusicPanel();
    m.showMusicPanel();
    ASSERT_EQ(fakes.media->waveformTokens.size(), 2u);
    EXPECT_TRUE(fakes.media->waveformTokens[0].isCancelled()) << "A's waveform is no longer read";
    EXPECT_FALSE(fakes.media->waveformTokens[1].isCancelled());
    EXPECT_EQ(fakes.dialogs->opened[0].message, "Choose a song to play under the preview");
    EXPECT_EQ(fakes.dialogs->opened[0].kinds, std::vector<FileKind>{FileKind::audio});
    // Answered in reverse order, B first and A late, with different lengths. If A's answer were
    // still taken, the song would be A and the duration 50.
    answerSong(1, 40);
    answerSong(0, 50);
    ASSERT_TRUE(m.music());
    // A song picked in the dialog starts at offset 0 with volume 1.
    EXPECT_EQ(*m.music(), MusicTrack("/songs/B.m4a", 0, 1, 0.5, 1.5));
    EXPECT_DOUBLE_EQ(m.waveform()->duration, 40);

    // A song that cannot be read keeps the one before.
    m.setMusic(MusicTrack("/songs/silent.mov", 0, 1, 0.5, 1.5), true);
    waitForCall(fakes.media->waveforms, 3);
    // The failed song was only asked for and not yet put in place, so B needs no restoring.
    fakes.media->waveforms[2].fail("silent.mov has no sound");
    settle();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("silent.mov has no sound"));
    EXPECT_EQ(m.music()->url(), fs::path("/songs/B.m4a"));
}

}  // namespace
}  // namespace reelsmith::testing
