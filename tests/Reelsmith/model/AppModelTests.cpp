// The model's stored state: initial values, change signals and the reactions of each property.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <thread>

#include "model/ModelFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Phase = AppModel::Phase;
using Panel = AppModel::Panel;

using AppModelState = ModelTest;

// Pins the defaults that other tests build on: TellsViewsOfRealChangesOnly sets properties to
// these very values and expects silence, so a changed default has to be changed there too.
TEST_F(AppModelState, StartsEmptyWithOneClipAndTouchesNoService) {
    AppModel& m = model();
    EXPECT_EQ(m.phase(), Phase::empty);
    EXPECT_EQ(m.mode(), AppModel::Mode::make);
    EXPECT_EQ(m.panel(), Panel::clip);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(m.clips(), (std::vector<ClipRange>{{0, 30}}));
    EXPECT_FALSE(m.selectedClip());
    EXPECT_EQ(m.target(), PreviewTarget::iPhone);
    EXPECT_EQ(m.target().id, "iphone");
    EXPECT_EQ(m.fit(), FitMode::fill);
    EXPECT_EQ(m.overlays(), Overlays{});
    EXPECT_EQ(m.overlays().style, CaptionStyle::light);
    EXPECT_EQ(m.playhead(), 0);
    EXPECT_EQ(m.stageLayout(), AppModel::StageLayout::appStore);
    EXPECT_FALSE(m.runtimes());
    EXPECT_FALSE(m.errorMessage());
    EXPECT_FALSE(m.source());
    EXPECT_FALSE(m.plan());
    EXPECT_FALSE(m.still());
    EXPECT_EQ(m.stillGeneration(), 0u);
    EXPECT_FALSE(m.social());
    EXPECT_FALSE(m.fastlane());
    EXPECT_FALSE(m.toolsMissing());
    EXPECT_TRUE(m.bootedDevices().empty());
    EXPECT_FALSE(m.availableUpdate());
    EXPECT_FALSE(m.outputReport());
    EXPECT_TRUE(m.showIntro());
    // Pending events run before the log is read, so a service call that the constructor had merely
    // queued would be caught as well as a direct one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fakes.log->calls().isEmpty()) << fakes.log->calls().join(", ").toStdString();
}

// The welcome counts as dismissed for the Boolean true and for the text "true". A missing value, a
// stored false and a text such as "yes" all leave it showing, and screenshot mode hides it even
// though nothing was stored.
TEST(AppModelIntro, ShowsOnlyBeforeTheWelcomeWasDismissedAndNeverForScreenshots) {
    struct Case {
        const char* name;
        QVariant introSeen;
        bool snapshot;
        bool shows;
    };
    const Case cases[] = {
        {"never dismissed", QVariant(), false, true},
        {"dismissed (Boolean)", QVariant(true), false, false},
        {"dismissed (as QSettings reads it back)", QVariant(QStringLiteral("true")), false, false},
        {"stored as false", QVariant(false), false, true},
        {"not a yes/no", QVariant(QStringLiteral("yes")), false, true},
        {"screenshot mode", QVariant(), true, false},
    };
    for (const auto& c : cases) {
        FakeServices fakes;
        // An invalid QVariant stands for a key that was never stored, so nothing is inserted. The
        // value goes in before the model is built, which makes it available to the constructor.
        if (c.introSeen.isValid()) fakes.settings->values.insert("introSeen", c.introSeen);
        AppModel model(fakes.bundle(), c.snapshot);
        EXPECT_EQ(model.showIntro(), c.shows) << c.name;
    }
}

// MARK: - Signals

struct SignalCase {
    const char* name;
    // A pointer to a signal without arguments, which lets one loop spy on different properties of
    // the model.
    void (AppModel::*signal)();
    // Sets the value a new model already has, so no signal is due.
    std::function<void(AppModel&)> setSame;
    // Runs twice in a row and must set an equal value both times, since the second run expects no
    // further signal.
    std::function<void(AppModel&)> setNew;
};

// Each setter is checked three times on its own model: the default value gives no signal, a new
// value gives one, and the new value again leaves the count at one. A new property with such a
// setter needs just a row here.
TEST_F(AppModelState, TellsViewsOfRealChangesOnly) {
    const PreviewTarget other = PreviewTarget::iPad13;
    // Created once outside the lambdas and captured by reference. The overlays and selection
    // setters run twice, and both runs have to carry the same caption with the same id for the
    // second to count as no change.
    Caption caption;
    caption.text = "Hello";
    const SignalCase cases[] = {
        {"mode", &AppModel::modeChanged, [](AppModel& m) { m.setMode(m.mode()); },
         [](AppModel& m) { m.setMode(AppModel::Mode::check); }},
        {"errorMessage", &AppModel::errorMessageChanged, [](AppModel& m) { m.setErrorMessage(std::nullopt); },
         [](AppModel& m) { m.setErrorMessage(QStringLiteral("Broken")); }},
        {"panel", &AppModel::panelChanged, [](AppModel& m) { m.setPanel(Panel::clip); },
         [](AppModel& m) { m.setPanel(Panel::music); }},
        {"target", &AppModel::targetChanged, [](AppModel& m) { m.setTarget(PreviewTarget::iPhone); },
         [&](AppModel& m) { m.setTarget(other); }},
        {"fit", &AppModel::fitChanged, [](AppModel& m) { m.setFit(FitMode::fill); },
         [](AppModel& m) { m.setFit(FitMode::fit); }},
        {"clips", &AppModel::clipsChanged, [](AppModel& m) { m.setClips({{0, 30}}); },
         [](AppModel& m) { m.setClips({{0, 20}}); }},
        {"selectedClip", &AppModel::selectedClipChanged, [](AppModel& m) { m.setSelectedClip(std::nullopt); },
         [](AppModel& m) { m.setSelectedClip(0); }},
        {"padShortClips", &AppModel::padShortClipsChanged, [](AppModel& m) { m.setPadShortClips(false); },
         [](AppModel& m) { m.setPadShortClips(true); }},
        {"overlays", &AppModel::overlaysChanged, [](AppModel& m) { m.setOverlays(Overlays{}); },
         [&](AppModel& m) { m.setOverlays(Overlays{{caption}, {}, CaptionStyle::light, {}}); }},
        {"playhead", &AppModel::playheadChanged, [](AppModel& m) { m.setPlayhead(0); },
         [](AppModel& m) { m.setPlayhead(2.5); }},
        {"selection", &AppModel::selectionChanged, [](AppModel& m) { m.setSelection(std::nullopt); },
         [&](AppModel& m) { m.setSelection(AppModel::Selection::caption(caption.id)); }},
        {"stageLayout", &AppModel::stageLayoutChanged,
         [](AppModel& m) { m.setStageLayout(AppModel::StageLayout::appStore); },
         [](AppModel& m) { m.setStageLayout(AppModel::StageLayout::social); }},
        {"isPlaying", &AppModel::playingChanged, [](AppModel& m) { m.setPlaying(false); },
         [](AppModel& m) { m.setPlaying(true); }},
        {"music", &AppModel::musicChanged, [](AppModel& m) { m.setMusic(std::nullopt); },
         [](AppModel& m) { m.setMusic(MusicTrack("/songs/a.m4a", 0, 1, 0.5, 1.5)); }},
        {"waveform", &AppModel::waveformChanged, [](AppModel& m) { m.setWaveform(std::nullopt); },
         [](AppModel& m) { m.setWaveform(Waveform{{0.5f, 1}, 3}); }},
        {"muteRecording", &AppModel::muteRecordingChanged, [](AppModel& m) { m.setMuteRecording(false); },
         [](AppModel& m) { m.setMuteRecording(true); }},
        {"cleanStatusBar", &AppModel::cleanStatusBarChanged, [](AppModel& m) { m.setCleanStatusBar(false); },
         [](AppModel& m) { m.setCleanStatusBar(true); }},
        {"previewLocale", &AppModel::previewLocaleChanged, [](AppModel& m) { m.setPreviewLocale(std::nullopt); },
         [](AppModel& m) { m.setPreviewLocale("de"); }},
        {"social", &AppModel::socialChanged, [](AppModel& m) { m.setSocial(false); },
         [](AppModel& m) { m.setSocial(true); }},
        {"fastlane", &AppModel::fastlaneChanged, [](AppModel& m) { m.setFastlane(false); },
         [](AppModel& m) { m.setFastlane(true); }},
        {"showIntro", &AppModel::showIntroChanged, [](AppModel& m) { m.setShowIntro(true); },
         [](AppModel& m) { m.setShowIntro(false); }},
        {"runtimes", &AppModel::runtimesChanged, [](AppModel& m) { m.setRuntimes(std::nullopt); },
         [](AppModel& m) { m.setRuntimes(std::vector<SimulatorRuntime>{}); }},
        {"toolsMissing", &AppModel::toolsMissingChanged, [](AppModel& m) { m.setToolsMissing(false); },
         [](AppModel& m) { m.setToolsMissing(true); }},
        {"bootedDevices", &AppModel::bootedDevicesChanged, [](AppModel& m) { m.setBootedDevices({}); },
         [](AppModel& m) { m.setBootedDevices({SimulatorDevice{"UDID", "iPhone 16", "Booted", {}, "iOS 18.0"}}); }},
        {"availableUpdate", &AppModel::availableUpdateChanged, [](AppModel& m) { m.setAvailableUpdate(std::nullopt); },
         [](AppModel& m) { m.setAvailableUpdate(UpdateFeed("2.0", 50, "https://example.com/r.zip")); }},
        {"phase (screenshots)", &AppModel::phaseChanged, [](AppModel& m) { m.setForSnapshot(Phase::empty, {}); },
         [](AppModel& m) { m.setForSnapshot(Phase::exporting(0.25), {}); }},
        {"recordingStarted (screenshots)", &AppModel::recordingStartedChanged,
         [](AppModel& m) { m.setForSnapshot(Phase::empty, {}); },
         [](AppModel& m) { m.setForSnapshot(Phase::recording, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)); }},
    };
    for (const auto& c : cases) {
        // A new model for every row brings back the defaults that setSame relies on, and keeps the
        // setters of earlier rows from influencing the count.
        AppModel m(fakes.bundle(), false);
        QSignalSpy spy(&m, c.signal);
        c.setSame(m);
        EXPECT_EQ(spy.count(), 0) << c.name << " set to its value";
        c.setNew(m);
        EXPECT_EQ(spy.count(), 1) << c.name << " set to a new value";
        c.setNew(m);
        EXPECT_EQ(spy.count(), 1) << c.name << " set to the new value again";
    }
}

// editOverlays does not compare before and after, unlike setOverlays in the table above: the empty
// edit signals too, so two edits make two signals.
TEST_F(AppModelState, EditingOverlaysInPlaceAlwaysTellsTheViews) {
    QSignalSpy spy(&model(), &AppModel::overlaysChanged);
    model().editOverlays([](Overlays&) {});
    model().editOverlays([](Overlays& o) { o.style = CaptionStyle::dark; });
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(model().overlays().style, CaptionStyle::dark);
}

// The fraction takes part in equality, so progress from 0.5 to 0.75 is a change of phase even
// though the kind stays exporting. A fraction of 0 is still exporting and not editing, and a
// default-constructed phase is empty.
TEST(AppModelPhase, ExportingPhasesAreEqualOnlyWithTheSameFraction) {
    EXPECT_EQ(Phase::exporting(0.5), Phase::exporting(0.5));
    EXPECT_NE(Phase::exporting(0.5), Phase::exporting(0.75));
    EXPECT_NE(Phase::exporting(0), Phase::editing);
    EXPECT_EQ(Phase(), Phase::empty);
    EXPECT_EQ(Phase::exporting(0.5).kind(), Phase::Kind::exporting);
}

TEST(AppModelTypes, RawValuesAreTheCaseNames) {
    // Every panel must survive the way to its text and back, so a panel added to allPanels without
    // a matching name fails here.
    for (Panel p : AppModel::allPanels) EXPECT_EQ(AppModel::panelFromRawValue(AppModel::rawValue(p)), p);
    EXPECT_EQ(AppModel::rawValue(Panel::languages), "languages");
    EXPECT_EQ(AppModel::rawValue(AppModel::StageLayout::appStore), "appStore");
    EXPECT_EQ(AppModel::modeFromRawValue("check"), AppModel::Mode::check);
    // Reading a name is case-sensitive: "clip" is a panel, "Clip" is not, and unknown text gives
    // no value rather than a default.
    EXPECT_FALSE(AppModel::panelFromRawValue("Clip"));
    EXPECT_FALSE(AppModel::stageLayoutFromRawValue(""));
}

TEST(AppModelTypes, LocaleSummaryWarningsAreTheIssuesThatWarn) {
    using Status = CheckResult::Status;
    AppModel::LocaleSummary summary{"de", "de-DE", 1, 2, {}};
    // The two warnings sit at indexes 1 and 3. The note and the pass are left out, and the
    // warnings keep the order they have in the issues.
    for (Status s : {Status::note, Status::warn, Status::pass, Status::warn})
        summary.issues.push_back(CaptionIssue{Uuid::random(), "de", CaptionIssue::Kind::untranslated, s, "m"});
    const auto warnings = summary.warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], summary.issues[1]);
    EXPECT_EQ(warnings[1], summary.issues[3]);
    EXPECT_EQ(summary.id(), "de");
}

// MARK: - Reactions

using AppModelReactions = ModelTest;

// Three outcomes are told apart. Edits to what is exported return to editing and drop the report;
// choosing a tab returns to editing but keeps the report; moving the playhead or switching
// fastlane leaves both alone. Target, fit, padding, sound, overlays and preview language react
// even when set to the value they have, while clips, music and cleanStatusBar react to real
// changes.
TEST_F(AppModelReactions, EditsTurnAFinishedExportBackIntoEditing) {
    struct Case {
        const char* name;
        std::function<void(AppModel&)> set;
        // The phase expected after the setter ran on a model in the exported phase.
        Phase after;
        bool keepsReport;
    };
    // Indexes the first caption directly, so the loop below has to put one into the overlays
    // before a case runs.
    const auto editCaption = [](AppModel& m) { m.editOverlays([](Overlays& o) { o.captions[0].text = "Changed"; }); };
    const Case cases[] = {
        {"target set to itself", [](AppModel& m) { m.setTarget(m.target()); }, Phase::editing, false},
        {"fit set to itself", [](AppModel& m) { m.setFit(m.fit()); }, Phase::editing, false},
        {"padding set to itself", [](AppModel& m) { m.setPadShortClips(false); }, Phase::editing, false},
        {"sound set to itself", [](AppModel& m) { m.setMuteRecording(false); }, Phase::editing, false},
        {"clips changed", [](AppModel& m) { m.setClips({{0, 20}}); }, Phase::editing, false},
        {"cleanStatusBar changed", [](AppModel& m) { m.setCleanStatusBar(true); }, Phase::editing, false},
        {"cleanStatusBar set to itself", [](AppModel& m) { m.setCleanStatusBar(false); }, Phase::exported, true},
        {"music set to itself", [](AppModel& m) { m.setMusic(std::nullopt); }, Phase::exported, true},
        {"clips set to themselves", [](AppModel& m) { m.setClips(m.clips()); }, Phase::exported, true},
        {"the same tab", [](AppModel& m) { m.setPanel(Panel::clip); }, Phase::editing, true},
        {"another tab", [](AppModel& m) { m.setPanel(Panel::languages); }, Phase::editing, true},
        {"caption text edited in place", editCaption, Phase::editing, false},
        {"overlays set to themselves", [](AppModel& m) { m.setOverlays(m.overlays()); }, Phase::editing, false},
        {"preview language set to itself", [](AppModel& m) { m.setPreviewLocale(std::nullopt); }, Phase::editing,
         false},
        {"playhead moved", [](AppModel& m) { m.setPlayhead(3); }, Phase::exported, true},
        {"fastlane switched", [](AppModel& m) { m.setFastlane(true); }, Phase::exported, true},
    };
    for (const auto& c : cases) {
        // Starts over, so that no case inherits clips, tab or phase from the one before.
        destroyModel();
        Caption caption;
        caption.text = "Hello";
        caption.end = 3;
        model().setOverlays(Overlays{{caption}, {}, CaptionStyle::light, {}});
        load();
        ASSERT_TRUE(model().plan()) << c.name;
        // A copy, because the model's own plan could be replaced by the edit it is compared with.
        const ExportPlan plan = *model().plan();
        // The phase and the report are set last: setting the overlays earlier in the loop would
        // turn an exported phase back into editing and clear the report.
        peer().setPhase(Phase::exported);
        peer().setOutputReport(PreflightReport{});
        // Created after loading, so the plan made there is not counted.
        QSignalSpy planSpy(&model(), &AppModel::planChanged);

        c.set(model());
        EXPECT_EQ(model().phase(), c.after) << c.name;
        EXPECT_EQ(model().outputReport().has_value(), c.keepsReport) << c.name;
        // A caption's text does not affect the clips or their times, so the plan stays as it was
        // and no planChanged is sent, although the phase and the report do react. The std::string
        // makes this a comparison of the text and not of two pointers.
        if (c.name == std::string("caption text edited in place")) {
            EXPECT_EQ(planSpy.count(), 0) << c.name;
            EXPECT_EQ(model().plan(), plan) << c.name;
        }
    }
}

// Going from three clips to two leaves the indexes 0 and 1. A selection of 2 is cleared rather
// than moved to the last clip, and selections that still fit are kept.
TEST_F(AppModelReactions, FewerClipsDropASelectionThatNoLongerExists) {
    struct Case {
        size_t selected;
        std::optional<size_t> after;
    };
    for (const Case& c : {Case{2, std::nullopt}, Case{0, 0}, Case{1, 1}}) {
        destroyModel();
        model().setClips({{0, 5}, {6, 10}, {12, 20}});
        model().setSelectedClip(c.selected);
        model().setClips({{0, 5}, {6, 10}});
        EXPECT_EQ(model().selectedClip(), c.after) << "selected " << c.selected;
    }
}

// The clips cover 0 to 5 and 10 to 20 of the recording, so 7 lies in a gap and 25 past the end.
// Such a playhead is allowed on the clip tab, and is corrected on leaving it for another tab.
TEST_F(AppModelReactions, LeavingTheClipTabPutsAPlayheadInAGapOnThePreview) {
    struct Case {
        double playhead;
        Panel from;
        Panel to;
        double after;
    };
    const Case cases[] = {
        {7, Panel::clip, Panel::captions, 10},                 // in the gap: the next clip's start
        {25, Panel::clip, Panel::languages, 20 - frames(1)},  // past the end: the last frame
        {2, Panel::clip, Panel::music, 2},                    // inside a clip: stays
        {7, Panel::captions, Panel::music, 7},                // not leaving the clip tab: stays
        {25, Panel::clip, Panel::clip, 25},
    };
    for (const auto& c : cases) {
        destroyModel();
        load({{0, 5}, {10, 20}});
        // The starting tab comes before the playhead. With the order reversed, going from the clip
        // tab to captions would already move 7 to 10, and the row that expects 7 to stay could not
        // hold.
        model().setPanel(c.from);
        model().setPlayhead(c.playhead);
        model().setPanel(c.to);
        EXPECT_TRUE(sameTime(c.after, model().playhead())) << c.playhead;
    }
}

// Nothing is loaded, so there is no plan to take the timeline from. The gap is found from the clip
// list alone: 7 lies between 5 and 10 and moves on to 10.
TEST_F(AppModelReactions, WithoutAPlanTheClipsAreTheTimeline) {
    model().setClips({{0, 5}, {10, 20}});
    model().setPlayhead(7);
    model().setPanel(Panel::captions);
    EXPECT_TRUE(sameTime(10, model().playhead()));
}

// A 10 s clip is below the 15 s minimum. That failure goes to planError and must not overwrite
// errorMessage, which here still holds something unrelated that the user should see.
TEST_F(AppModelReactions, APlanningFailureIsThePlanErrorNotTheErrorMessage) {
    model().setErrorMessage(QStringLiteral("An earlier error"));
    load({{0, 10}});
    EXPECT_FALSE(model().plan());
    EXPECT_EQ(model().planError(), QStringLiteral("Duration 10.00 s is outside 15\u201330 s."));
    EXPECT_EQ(model().errorMessage(), QStringLiteral("An earlier error"));

    // Exactly 15 s is the lower limit and counts as inside the range. The successful plan also
    // clears the planning error left by the 10 s clip.
    model().setClips({{0, 15}});
    ASSERT_TRUE(model().plan());
    EXPECT_FALSE(model().planError());
}

// A clip that ends before it starts (a project file may hold one) fails for the reason the
// command line gives for it, not as a negative duration.
TEST_F(AppModelReactions, AReversedClipFailsForTheClipsOwnReason) {
    // Plain subtraction would make this clip 2 − 10 = −8 s long. The expected text is taken from
    // ExportError, so rewording the message there does not break the test.
    load({{10, 2}});
    EXPECT_FALSE(model().plan());
    EXPECT_EQ(model().planError(), QString::fromStdString(ExportError::clipTooShort(0).message()));
}

TEST_F(AppModelReactions, NothingIsPlannedWithoutARecordingOrWhileSuspended) {
    // Changing the target would lead to a plan if there were a recording; without one it must pass
    // quietly.
    model().setTarget(PreviewTarget::iPad13);
    EXPECT_FALSE(model().plan());
    load();
    ASSERT_TRUE(model().plan());
    peer().setReplanSuspended(true);
    // A single 10 s clip cannot be planned, so a re-plan would remove the old plan and set
    // planError. That neither happens shows that no planning ran at all.
    model().setClips({{0, 10}});
    EXPECT_TRUE(model().plan()) << "a suspended re-plan keeps the old plan";
    EXPECT_FALSE(model().planError());
}

TEST_F(AppModelReactions, SwitchingSocialOffShowsTheAppStoreFrame) {
    model().setSocial(true);
    model().setStageLayout(AppModel::StageLayout::social);
    // Switching social on while it is on must not reset the layout; the later switch to off is
    // what brings the App Store frame back.
    model().setSocial(true);
    EXPECT_EQ(model().stageLayout(), AppModel::StageLayout::social);
    model().setSocial(false);
    EXPECT_EQ(model().stageLayout(), AppModel::StageLayout::appStore);
}

// One clip from 2 to 17 becomes start 2 and duration 17 − 2 = 15 with an empty clip list. Several
// clips go into the list instead, with start back at 0 and no duration, so the two forms are not
// filled together.
TEST(AppModelOptions, OneClipIsAStartAndADurationSeveralAreAList) {
    FakeServices fakes;
    AppModel m(fakes.bundle(), false);
    m.setClips({{2, 17}});
    ExportOptions o = m.options();
    EXPECT_EQ(o.start, 2);
    EXPECT_EQ(o.duration, 15);
    EXPECT_TRUE(o.clips.empty());
    EXPECT_EQ(o.target, PreviewTarget::iPhone);
    EXPECT_EQ(o.encoding, EncodingSettings::appStore);
    EXPECT_FALSE(o.layout.isSocial());

    m.setClips({{0, 5}, {10, 20}});
    o = m.options();
    EXPECT_EQ(o.start, 0);
    EXPECT_FALSE(o.duration);
    EXPECT_EQ(o.clips, (std::vector<ClipRange>{{0, 5}, {10, 20}}));
}

TEST(AppModelThreadDeathTest, ACallFromAnotherThreadStopsTheProgram) {
    // The "threadsafe" style runs the test program again for the child process instead of just
    // forking, which matters because the statement below starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FakeServices fakes;
    AppModel m(fakes.bundle(), false);
    // Thread, call and join all happen in the child process, so the model of this process is not
    // touched. The test passes if the child dies and its error output matches the text.
    EXPECT_DEATH(
        {
            std::thread other([&] { m.setPlayhead(1); });
            other.join();
        },
        "off the main thread");
}

}  // namespace
}  // namespace reelsmith::testing
