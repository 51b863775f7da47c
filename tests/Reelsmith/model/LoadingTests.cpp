// Opening files on fake services: recordings, projects and movies to check, overlapping opens,
// and the job labels.
#include <gtest/gtest.h>

#include "model/LoadFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Phase = AppModel::Phase;
using Panel = AppModel::Panel;
namespace fs = std::filesystem;

// One source text with one translation is enough to tell whether the strings survive a load.
CaptionStrings germanStrings() {
    CaptionStrings strings;
    strings.sourceLanguage = "en";
    strings.table["de"]["Hello"] = "Hallo";
    strings.url = "/strings/captions.json";
    return strings;
}

// The tests only look at whether the list of results is empty, so the contents are mere filling.
RenderResult someResult() {
    RenderJob job{std::nullopt, std::nullopt, PreviewTarget::iPhone, ExportOptions{}, "/out/a.mp4", {}};
    return RenderResult{job, ExportPlan{}, std::nullopt, {}};
}

using Loading = LoadTest;

// Fills the model with overlays, a song, translations, switches, a selection and a finished
// export, then opens another recording. Edits made to the old recording must go, while the song,
// the translations, the social and fastlane switches and the panel stay.
TEST_F(Loading, ARecordingBecomesAFreshDocumentAndKeepsSongTranslationsAndSwitches) {
    AppModel& m = model();
    loadNow("/old/Old.mov", phoneSummary(40));
    // Its stills must not hold up the still lane.
    fakes.media->stillSources.back()->answerAutomatically();
    Caption caption;
    caption.text = "Hello";
    m.setOverlays(Overlays{{caption}, {}, CaptionStyle::dark, {}});
    const MusicTrack song("/songs/a.m4a", 3, 1, 0.5, 1.5);
    m.setMusic(song);
    peer().setStrings(germanStrings());
    m.setSocial(true);
    m.setFastlane(true);
    m.setPanel(Panel::music);
    m.setMuteRecording(true);
    m.setPlayhead(12);
    m.setSelectedClip(0);
    // The peer puts a finished export straight into the model, so no render has to run.
    peer().setExportResults("/out/a.mp4", {someResult()});
    peer().setPhase(Phase::exported);
    m.setErrorMessage(QStringLiteral("Old news"));
    // The preference is stored after the first load, so the fit checked below shows that it is
    // read again for the new recording.
    fakes.settings->values.insert("defaultFit", "fit");

    // An optional tells a callback that has not run yet from one that reported failure.
    std::optional<bool> loaded;
    m.load("/recordings/ScreenRecording 1.mov", [&](bool ok) { loaded = ok; });
    // No fake has answered yet, so these checks cover what load does before it returns: it
    // switches the mode and phase and drops the old error, output and results, but does not report
    // back.
    EXPECT_EQ(m.mode(), AppModel::Mode::make);
    EXPECT_EQ(m.phase(), Phase::loading);
    EXPECT_FALSE(m.errorMessage());
    EXPECT_FALSE(m.outputURL());
    EXPECT_TRUE(m.batchResults().empty());
    EXPECT_FALSE(loaded);

    // Summaries are counted from 0 over the whole test: the first recording took number 0, so this
    // one is number 1.
    answerLoad(1, shortPhoneTake());
    EXPECT_EQ(loaded, true);
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_EQ(m.sourceURL(), fs::path("/recordings/ScreenRecording 1.mov"));
    EXPECT_EQ(m.source(), shortPhoneTake());
    ASSERT_TRUE(m.sourceReport());
    EXPECT_EQ(m.clips(), (std::vector<ClipRange>{{0, 15}}));
    EXPECT_TRUE(m.padShortClips());
    EXPECT_TRUE(m.cleanStatusBar());
    EXPECT_EQ(m.target(), PreviewTarget::suggested({1180, 2556}));
    EXPECT_EQ(m.fit(), FitMode::fit);
    EXPECT_EQ(m.overlays(), Overlays{});
    EXPECT_EQ(m.playhead(), 0);
    EXPECT_FALSE(m.selectedClip());
    EXPECT_FALSE(m.selection());
    // Muting was switched on above, but it applies to the old recording's sound and so does not
    // carry over.
    EXPECT_FALSE(m.muteRecording());
    EXPECT_FALSE(m.projectURL());
    ASSERT_TRUE(m.plan());
    EXPECT_DOUBLE_EQ(m.plan()->duration, 15);
    // What belongs to the work rather than to the recording stays.
    EXPECT_EQ(m.music(), song);
    EXPECT_EQ(m.strings(), germanStrings());
    EXPECT_TRUE(m.social());
    EXPECT_TRUE(m.fastlane());
    EXPECT_EQ(m.panel(), Panel::music);

    // The logged numbers are the 9 s of the take, up to 14 pictures and a height of 120.
    EXPECT_TRUE(fakes.log->calls().contains("media.filmstrip /recordings/ScreenRecording 1.mov 9 14 120"));
    // The still is asked for at once, of the new recording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.media->stillSources.back()->requestCount() == 1; }, 2000));
    EXPECT_EQ(fakes.media->stillSources.back()->recording(), fs::path("/recordings/ScreenRecording 1.mov"));
    // Only the first recording's source answers by itself; this one waits until the test finishes
    // its request by hand.
    fakes.media->stillSources.back()->finish(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.stillGeneration() == 1; }, 2000));

    const FilmstripPicture picture = std::make_shared<const platform::RgbaImage>(platform::RgbaImage(240, 120));
    fakes.media->filmstrips.last().finish({picture});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.filmstrip().size() == 1; }, 2000));
}

TEST_F(Loading, TheFirstClipPaddingAndStatusBarFollowTheRecording) {
    struct Case {
        const char* name;
        const char* file;
        SourceSummary summary;
        ClipRange clip;
        bool pad;
        bool clean;
    };
    // A take under 15 s is padded up to it, one of exactly 15 s needs no padding, and one of 50 s
    // is cut to its first 30. Cleaning the status bar takes both a file name like a phone's and an
    // upright phone shape, so the last three rows each miss one of these.
    const Case cases[] = {
        {"short phone take", "ScreenRecording 1.mov", shortPhoneTake(), {0, 15}, true, true},
        {"exactly 15 s", "RPReplay_Final1.mov", {{1180, 2556}, 15, true}, {0, 15}, false, true},
        {"50 s", "ScreenRecording 2.mov", {{1180, 2556}, 50, true}, {0, 30}, false, true},
        {"landscape", "ScreenRecording 3.mov", {{2556, 1180}, 20, true}, {0, 20}, false, false},
        {"not named like a phone take", "demo.mov", {{1180, 2556}, 20, true}, {0, 20}, false, false},
        {"a tablet's shape", "ScreenRecording 4.mov", {{1032, 1376}, 20, true}, {0, 20}, false, false},
    };
    // The cases share one model, so each load must also undo the one before: the padding switched
    // on by the first row has to be off again in the second.
    for (const auto& c : cases) {
        loadNow(fs::path("/recordings") / c.file, c.summary);
        EXPECT_EQ(model().clips(), std::vector<ClipRange>{c.clip}) << c.name;
        EXPECT_EQ(model().padShortClips(), c.pad) << c.name;
        EXPECT_EQ(model().cleanStatusBar(), c.clean) << c.name;
    }
}

TEST_F(Loading, AFailedLoadFallsBackToWhatWasThere) {
    AppModel& m = model();
    std::optional<bool> loaded;
    m.load("/recordings/broken.mov", [&](bool ok) { loaded = ok; });
    waitForCall(fakes.media->summaries);
    fakes.media->summaries[0].fail("Can't read broken.mov: not a movie");
    settle();
    EXPECT_EQ(loaded, false);
    // Nothing was open before this load, so the failure leads back to the empty phase rather than
    // to editing.
    EXPECT_EQ(m.phase(), Phase::empty);
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Can't read broken.mov: not a movie"));

    loadNow("/recordings/good.mov");
    peer().setExportResults("/out/good.mp4", {someResult()});
    peer().setPhase(Phase::exported);
    m.load("/recordings/unreadable.mov");
    // Three summaries have been asked for by now: broken.mov, good.mov and this one.
    waitForCall(fakes.media->summaries, 3);
    fakes.media->summaries[2].finish(phoneSummary());
    // The broken movie failed at its summary and was never inspected. Inspection 0 therefore
    // belongs to good.mov and inspection 1 to this file, although its summary is number 2.
    waitForCall(fakes.media->inspections, 2);
    fakes.media->inspections[1].fail("Can't read unreadable.mov: the file is cut short");
    settle();
    // The phase was exported before this load began. Since load drops the export results at once,
    // a failure returns to editing with the good recording still open.
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_EQ(m.sourceURL(), fs::path("/recordings/good.mov"));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Can't read unreadable.mov: the file is cut short"));
    EXPECT_TRUE(m.batchResults().empty());
    EXPECT_FALSE(m.outputURL());
    EXPECT_EQ(fakes.media->filmstrips.size(), 1u) << "no filmstrip of a failed load";
}

TEST_F(Loading, OfOverlappingOpensTheNewestWins) {
    AppModel& m = model();
    // A's strip arrives after B replaced A.
    loadNow("/recordings/A.mov");
    loadNow("/recordings/B.mov");
    const FilmstripPicture b = std::make_shared<const platform::RgbaImage>(platform::RgbaImage(20, 10));
    const FilmstripPicture a = std::make_shared<const platform::RgbaImage>(platform::RgbaImage(20, 10));
    // Strip 1 belongs to B and strip 0 to A, so they are answered in reverse order. A's late strip
    // has two pictures and B's one, so a mix-up shows in the count as well.
    fakes.media->filmstrips[1].finish({b});
    settle();
    fakes.media->filmstrips[0].finish({a, a});
    settle();
    ASSERT_EQ(m.filmstrip().size(), 1u);
    // These are shared pointers, so the comparison asks for the very same picture; the two images
    // have equal sizes and could not be told apart by those.
    EXPECT_EQ(m.filmstrip().front(), b);

    // C is still being read when D is opened and loads; C then fails.
    std::optional<bool> cLoaded;
    m.load("/recordings/C.mov", [&](bool ok) { cLoaded = ok; });
    m.load("/recordings/D.mov");
    // A, B, C and D asked for summaries 0 to 3, so D is answered here while C, number 2, is still
    // open.
    answerLoad(3, phoneSummary(20));
    EXPECT_EQ(m.sourceURL(), fs::path("/recordings/D.mov"));
    fakes.media->summaries[2].fail("Can't read C.mov");
    settle();
    // The caller of the overtaken load still hears that it failed, but the model shows no error,
    // because the user has moved on to D.
    EXPECT_EQ(cLoaded, false);
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(m.sourceURL(), fs::path("/recordings/D.mov"));
}

TEST_F(Loading, ChecksAFinishedMovieWithoutTouchingTheDocument) {
    AppModel& m = model();
    // Without a checked movie this must be harmless, so the log of service calls has to stay
    // empty.
    m.fixCheckedFile();
    settle();
    EXPECT_TRUE(fakes.log->calls().isEmpty()) << "nothing to fix before a check";

    loadNow("/recordings/take.mov");
    const auto clips = m.clips();
    m.check("/previews/done.mp4");
    EXPECT_EQ(m.mode(), AppModel::Mode::check);
    // Loading the take used inspection 0, so the check's own is number 1. The preflight is asked
    // for only after that has been answered.
    waitForCall(fakes.media->inspections, 2);
    fakes.media->inspections[1].finish(recordingReport("/previews/done.mp4", 20));
    waitForCall(fakes.media->preflights);
    // The expected report is worked out by the library from an equal inspection, so the comparison
    // covers the whole report.
    const PreflightReport report = Preflight::run(recordingReport("/previews/done.mp4", 20));
    fakes.media->preflights[0].finish(report);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.checkReport().has_value(); }, 2000));
    EXPECT_EQ(m.checkReport(), report);
    EXPECT_EQ(m.checkURL(), fs::path("/previews/done.mp4"));
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_EQ(m.clips(), clips);

    // A movie that cannot be read leaves the last report on screen.
    m.check("/previews/broken.mp4");
    waitForCall(fakes.media->inspections, 3);
    fakes.media->inspections[2].fail("Can't read broken.mp4: not a movie");
    settle();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Can't read broken.mp4: not a movie"));
    // The report and its path stay together: both still describe done.mp4, not the movie that
    // failed.
    EXPECT_EQ(m.checkReport(), report);
    EXPECT_EQ(m.checkURL(), fs::path("/previews/done.mp4"));

    // Fixing it loads the checked movie as the recording, back in make mode.
    m.fixCheckedFile();
    EXPECT_EQ(m.mode(), AppModel::Mode::make);
    EXPECT_TRUE(fakes.log->calls().contains("media.summary /previews/done.mp4"));
}

TEST_F(Loading, OpenChoosesByExtensionAndMode) {
    struct Case {
        const char* name;
        AppModel::Mode mode;
        const char* file;
        const char* call;
    };
    // Extensions match in either case, as .MOV and .JSON show. A project is loaded as a project in
    // both modes, so the mode decides only what happens to a movie.
    const Case cases[] = {
        {"a recording", AppModel::Mode::make, "/r/take.MOV", "media.summary /r/take.MOV"},
        {"a movie to check", AppModel::Mode::check, "/r/done.mp4", "media.inspect /r/done.mp4"},
        {"a project in check mode", AppModel::Mode::check, "/r/Demo.JSON", "media.loadProject /r/Demo.JSON"},
        {"a project", AppModel::Mode::make, "/r/Demo.preview.json", "media.loadProject /r/Demo.preview.json"},
    };
    for (const auto& c : cases) {
        FakeServices services;
        // The model is declared after its services and is therefore destroyed before them.
        AppModel m(services.bundle(), false);
        m.setMode(c.mode);
        m.open(c.file);
        // Comparing the whole log also shows that opening made no other call.
        EXPECT_EQ(services.log->calls(), QStringList{c.call}) << c.name;
    }
}

TEST_F(Loading, AOpenDialogOffersWhatTheModeOpens) {
    // The second answer is empty, which stands for a cancelled dialog.
    fakes.dialogs->answers = {fs::path("/r/take.mov"), std::nullopt};
    model().showOpenPanel();
    model().setMode(AppModel::Mode::check);
    model().showOpenPanel();
    ASSERT_EQ(fakes.dialogs->opened.size(), 2u);
    EXPECT_EQ(fakes.dialogs->opened[0].message, "Choose a Simulator or iPhone screen recording, or a saved project");
    EXPECT_EQ(fakes.dialogs->opened[0].kinds, (std::vector<FileKind>{FileKind::project, FileKind::movie}));
    EXPECT_EQ(fakes.dialogs->opened[1].message, "Choose a preview to check");
    // The dialog in check mode offers movies only, even though open accepts a project in that mode
    // too.
    EXPECT_EQ(fakes.dialogs->opened[1].kinds, std::vector<FileKind>{FileKind::movie});
    EXPECT_EQ(fakes.log->calls().filter("media.").join(','), "media.summary /r/take.mov") << "cancel opens nothing";
}

TEST(JobLabels, NameTheLanguageAndTheSize) {
    struct Case {
        std::optional<std::string> locale;
        QString label;
    };
    const QString phone = QString::fromStdString(PreviewTarget::iPhone.name);
    // Without a locale the label is the size alone. Both "pt-BR" and "en_GB" are understood, so
    // either separator works, while "Base" and the unknown code "xx" appear as they are.
    const Case cases[] = {
        {std::nullopt, phone},
        {"de", "German · " + phone},
        {"Base", "Base · " + phone},
        {"pt-BR", "Portuguese (Brazil) · " + phone},
        {"zh-Hans", "Chinese (Simplified) · " + phone},
        {"en_GB", "English (United Kingdom) · " + phone},
        {"xx", "xx · " + phone},
    };
    for (const auto& c : cases) {
        const RenderJob job{c.locale, std::nullopt, PreviewTarget::iPhone, ExportOptions{}, "/out/x.mp4", {}};
        EXPECT_EQ(AppModel::label(job), c.label) << c.locale.value_or("(none)");
    }
}

}  // namespace
}  // namespace reelsmith::testing
