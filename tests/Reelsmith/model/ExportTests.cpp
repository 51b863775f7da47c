// The export on a fake renderer with the library's own job layout: where files go, progress over
// jobs that run side by side, the end of a run and what may overtake it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

#include "Reelcore/model/StoreLocales.h"
#include "model/LoadFixture.h"
#include "support/CaptionTables.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Phase = AppModel::Phase;
namespace fs = std::filesystem;
using Results = std::vector<RenderResult>;

// The space and number in the name show up again in the base name, the output files and the folder
// made for them.
const fs::path take = "/work/ScreenRecording 1.mov";

// A result for each job, the App Store files checked as the renderer checks them.
Results resultsFor(const std::vector<RenderJob>& jobs) {
    Results results;
    for (const RenderJob& job : jobs) {
        MediaReport media;
        media.url = job.output;
        // Stays empty for a social job, since preflight is about App Store files. The model's
        // output report therefore has to come from an App Store job.
        std::optional<PreflightReport> report;
        if (!job.isSocial()) report = Preflight::run(media);
        results.push_back(RenderResult{job, ExportPlan{}, report, {}});
    }
    return results;
}

// Exports here end when a test says so. The fake keeps each run open until it is finished, failed
// or cancelled, so a test can load, edit or report progress in between.
class Exporting : public LoadTest {
protected:
    Exporting() {
        fakes.batch->layOutJobs = true;
        // Sends the fallback library into a temporary folder, so folders made on demand don't end
        // up among the user's movies.
        fakes.places->movies = movies.path().toStdString();
    }

    // A 30 s recording loaded from /work.
    void loadTake() { loadNow(take); }

    // Starts an export and returns the index of its run.
    size_t startExport() {
        model().exportPreview();
        EXPECT_TRUE(model().phase().isExporting());
        // The fake keeps the runs of a whole test, also across models. The index picks out the
        // same run in its list of runs, jobs, cancel tokens and progress handlers.
        return fakes.batch->runs.size() - 1;
    }

    // Reports progress from a renderer thread, spaced so that no report is merged into the next.
    void report(size_t run, size_t job, double fraction) {
        // The lambda captures by reference, so the join must come before this method returns. It
        // also means the handler has been called by the time the wait starts.
        std::thread([&] { fakes.batch->progressHandlers.at(run)(job, fraction); }).join();
        // Runs the event loop as well, so that an update queued for the main thread can land.
        QTest::qWait(60);
    }

    // Answers run `run` with a result per job.
    void finishRun(size_t run) {
        fakes.batch->runs[run].finish(resultsFor(fakes.batch->ranJobs[run]));
        // The result reaches the model through the event loop, so the phase is worth checking only
        // after this.
        settle();
    }

    // Already usable in the constructor's body, because members are initialised before it runs.
    // The folder is deleted with the fixture.
    QTemporaryDir movies;
};

// A single App Store file goes straight beside the recording, with or without a social version.
// Fastlane names or several languages get a folder of their own, and then the output to show is
// that folder and not one file.
TEST_F(Exporting, FilesGoBesideTheRecordingOrIntoAFolderOfTheirOwn) {
    struct Case {
        const char* name;
        std::function<void(AppModel&)> setUp;
        fs::path output;
        size_t jobs;
        fs::path outputURL;
    };
    const Case cases[] = {
        {"one language", [](AppModel&) {}, "/work", 1, "/work/ScreenRecording 1-iphone.mp4"},
        {"with the social version: the App Store file", [](AppModel& m) { m.setSocial(true); }, "/work", 2,
         "/work/ScreenRecording 1-iphone.mp4"},
        {"fastlane names", [](AppModel& m) { m.setFastlane(true); }, "/work/ScreenRecording 1 App Previews", 1,
         "/work/ScreenRecording 1 App Previews"},
        {"translations", [](AppModel& m) { m.setStrings(strings({"de", "fr"})); },
         "/work/ScreenRecording 1 App Previews", 2, "/work/ScreenRecording 1 App Previews"},
    };
    for (const auto& c : cases) {
        // A new model for each row, as languages and options would otherwise add up. The fakes
        // stay, which is why the checks take the latest layout and document.
        destroyModel();
        loadTake();
        AppModel& m = model();
        c.setUp(m);
        const size_t run = startExport();
        EXPECT_EQ(fakes.batch->layouts.back().output, c.output) << c.name;
        EXPECT_EQ(fakes.batch->layouts.back().baseName, "ScreenRecording 1") << c.name;
        EXPECT_EQ(fakes.batch->documents.back(), m.options()) << c.name << ": the document as the stage has it";
        const auto& jobs = fakes.batch->ranJobs[run];
        ASSERT_EQ(jobs.size(), c.jobs) << c.name;
        EXPECT_EQ(m.exportingLabel(), AppModel::label(jobs.front())) << c.name;
        EXPECT_EQ(m.phase(), Phase::exporting(0)) << c.name;
        // Checked here because the fastlane row has the option on already: the command must wait
        // until the files exist.
        EXPECT_FALSE(m.fastlaneCommand()) << c.name << ": not while exporting";

        finishRun(run);
        EXPECT_EQ(m.phase(), Phase::exported) << c.name;
        EXPECT_EQ(m.outputURL(), c.outputURL) << c.name;
        EXPECT_EQ(m.batchResults().size(), c.jobs) << c.name;
        ASSERT_TRUE(m.outputReport()) << c.name;
        // The report shown belongs to the first job, which in the social row is the App Store
        // file.
        EXPECT_EQ(m.outputReport()->media.url, jobs.front().output) << c.name;
        if (m.fastlane())
            EXPECT_EQ(m.fastlaneCommand(),
                      QString::fromStdString(BatchRenderer::fastlaneCommand("/work/ScreenRecording 1 App Previews")))
                << c.name;
        else
            EXPECT_FALSE(m.fastlaneCommand()) << c.name;
    }
}

// Two separate reasons lead to the same folder, each tested with the other one absent.
TEST_F(Exporting, AReadOnlyFolderOrThePreferenceSendsFilesToTheLibrary) {
    const fs::path library = fs::path(movies.path().toStdString()) / "App Previews";
    loadTake();
    fakes.places->readOnly = {"/work"};
    startExport();
    EXPECT_EQ(fakes.batch->layouts.back().output, library);
    EXPECT_TRUE(fs::is_directory(library)) << "made on demand";
    // Compared in normal form, so a "." or ".." in the job's path makes no difference. This works
    // on the text alone and doesn't need the file.
    EXPECT_EQ(fakes.batch->ranJobs[0].front().output.lexically_normal(), library / "ScreenRecording 1-iphone.mp4");
    // An export under way would make the second one do nothing, so the first has to end before the
    // next part.
    fakes.batch->runs[0].cancel();
    settle();

    // The folder can be written to again, which leaves the preference as the only reason to use
    // the library.
    fakes.places->readOnly.clear();
    fakes.settings->values.insert("saveNextToRecording", false);
    startExport();
    EXPECT_EQ(fakes.batch->layouts.back().output, library);
}

// Progress is the mean over the jobs, and the label names the first job that isn't done, whichever
// job reported last.
TEST_F(Exporting, ProgressRisesOverJobsThatRunSideBySide) {
    AppModel& m = model();
    loadTake();
    m.setStrings(strings({"de", "fr"}));
    const size_t run = startExport();
    model().exportPreview();
    EXPECT_EQ(fakes.batch->runs.size(), 1u) << "a second click while exporting starts nothing";
    const QString german = AppModel::label(fakes.batch->ranJobs[run][0]);
    const QString french = AppModel::label(fakes.batch->ranJobs[run][1]);
    EXPECT_EQ(german, "German · iPhone");

    struct Step {
        size_t job;
        double fraction;
        double phase;
        QString label;
    };
    // With two jobs: 0.5 / 2 gives 0.25, then (0.2 + 0.5) / 2 gives 0.35, then (1 + 0.5) / 2 gives
    // 0.75 and the label moves on to French. The last report is lower than what that job had
    // reached. Taking it would give 0.7, so the bar stays at 0.75.
    const Step steps[] = {{1, 0.5, 0.25, german}, {0, 0.2, 0.35, german}, {0, 1.0, 0.75, french}, {1, 0.4, 0.75, french}};
    for (const auto& step : steps) {
        report(run, step.job, step.fraction);
        // For the last step the phase already matches. It is the wait inside report() that gives a
        // wrong step back time to show.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m.phase() == Phase::exporting(step.phase); }, 2000))
            << "job " << step.job << " at " << step.fraction << ": " << m.phase().fraction();
        EXPECT_EQ(m.exportingLabel(), step.label);
    }
    finishRun(run);
    EXPECT_EQ(m.phase(), Phase::exported);
    EXPECT_EQ(m.exportingLabel(), french) << "the last job's label stays";
}

TEST_F(Exporting, ACancelledOrFailedRunEndsInEditing) {
    AppModel& m = model();
    loadTake();
    // Turned on so that the missing fastlane command after the failure is due to the failure and
    // not to the option.
    m.setFastlane(true);
    size_t run = startExport();
    report(run, 0, 0.3);
    m.exportTask()->cancel();
    EXPECT_TRUE(fakes.batch->cancelTokens[run].isCancelled());
    // Cancelling the task only sets the token. The run ends when the renderer answers, which the
    // fake does here.
    fakes.batch->runs[run].cancel();
    settle();
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_FALSE(m.errorMessage());
    EXPECT_TRUE(m.batchResults().empty());

    run = startExport();
    fakes.batch->runs[run].fail("Couldn't write the movie: disk full");
    settle();
    EXPECT_EQ(m.phase(), Phase::editing);
    // A failure passes on the renderer's text as it is, while the cancel above leaves no message.
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Couldn't write the movie: disk full"));
    EXPECT_TRUE(m.batchResults().empty());
    EXPECT_FALSE(m.fastlaneCommand());
}

// Once a load has cancelled a run, its late reports and results must not touch the model, neither
// while the file loads nor during the next export.
TEST_F(Exporting, ALoadDuringARunCancelsItAndItsEndChangesNothing) {
    AppModel& m = model();
    loadTake();
    const size_t run = startExport();
    m.load("/work/other.mov");
    EXPECT_TRUE(fakes.batch->cancelTokens[run].isCancelled());
    EXPECT_EQ(m.phase(), Phase::loading);
    // The old handler still works and can be called, so it is the model that has to tell which run
    // a report belongs to.
    report(run, 0, 0.5);
    EXPECT_EQ(m.phase(), Phase::loading);

    // The abandoned run still reports, and ends, while the next export runs.
    answerLoad(1, phoneSummary());
    const size_t next = startExport();
    report(run, 0, 0.9);
    EXPECT_EQ(m.phase(), Phase::exporting(0));
    // The abandoned run even ends with complete results. Taking them would end the new export on
    // screen while it is still running.
    finishRun(run);
    EXPECT_EQ(m.phase(), Phase::exporting(0));
    EXPECT_TRUE(m.batchResults().empty());
    EXPECT_FALSE(m.outputURL());
    finishRun(next);
    EXPECT_EQ(m.phase(), Phase::exported);
}

// Refused means that nothing starts at all: no load, no check, no dialog and no cancel, just a
// message. Compare a direct load(), which does cancel the run.
TEST_F(Exporting, OpeningAFileDuringARunIsRefusedAndTheRunGoesOn) {
    AppModel& m = model();
    loadTake();
    // A finished movie checked before, which "Fix in editor" would load.
    m.check("/work/finished.mp4");
    waitForCall(fakes.media->inspections, 2);
    fakes.media->inspections[1].finish(recordingReport("/work/finished.mp4", 20));
    waitForCall(fakes.media->preflights);
    fakes.media->preflights[0].finish(Preflight::run(recordingReport("/work/finished.mp4", 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.checkURL().has_value(); }, 2000));
    m.setMode(AppModel::Mode::make);
    // Counted before the export, so that any load a refused road had started would show as a
    // difference.
    const size_t summaries = fakes.media->summaries.size();
    const size_t run = startExport();
    // A fraction other than 0 shows that the run goes on where it was. A restarted one would be
    // back at 0.
    report(run, 0, 0.25);
    const QString refused = QStringLiteral("Let the export finish, or cancel it, before opening a file.");
    // Every road a file takes: a drop, a second start's hand-over or the command line (open), the
    // menu and the Open button (the dialog, which does not even show), a checked file to fix, a
    // project, in either mode.
    const std::function<void()> roads[] = {
        [&] { m.open("/work/other.mov"); },
        [&] { m.open("/work/notes.txt"); },
        [&] { m.open("/work/other.preview.json"); },
        [&] { m.showOpenPanel(); },
        [&] { m.fixCheckedFile(); },
        [&] {
            m.setMode(AppModel::Mode::check);
            m.open("/work/finished.mp4");
            m.setMode(AppModel::Mode::make);
        },
    };
    // An answer lies ready, so if the dialog did open, the check on the opened dialogs would
    // notice it.
    fakes.dialogs->answers = {fs::path("/work/chosen.mov")};
    for (const auto& road : roads) {
        // Cleared first, so that each road has to set the message itself and can't pass on the one
        // before.
        m.setErrorMessage(std::nullopt);
        road();
        EXPECT_EQ(m.errorMessage(), refused);
        EXPECT_EQ(m.phase(), Phase::exporting(0.25));
        EXPECT_FALSE(fakes.batch->cancelTokens[run].isCancelled());
    }
    EXPECT_EQ(fakes.media->summaries.size(), summaries);
    EXPECT_EQ(fakes.media->inspections.size(), 2u) << "no check either";
    EXPECT_EQ(fakes.media->projects.size(), 0u);
    EXPECT_TRUE(fakes.dialogs->opened.empty());
    EXPECT_EQ(m.sourceURL(), take);

    // The export goes on to its end; then files open again.
    finishRun(run);
    EXPECT_EQ(m.phase(), Phase::exported);
    EXPECT_EQ(m.batchResults().size(), 1u);
    m.open("/work/other.mov");
    EXPECT_EQ(fakes.media->summaries.size(), summaries + 1);
}

// The files are finished and stay listed, but they no longer match the document. So the phase goes
// back to editing and the report, which would describe an older state, isn't shown.
TEST_F(Exporting, AnEditDuringARunEndsInEditingWithTheResults) {
    AppModel& m = model();
    loadTake();
    const size_t run = startExport();
    Caption caption;
    caption.text = "Late";
    m.editOverlays([&](Overlays& o) { o.captions.push_back(caption); });
    EXPECT_TRUE(m.phase().isExporting());
    finishRun(run);
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_EQ(m.batchResults().size(), 1u);
    EXPECT_EQ(m.outputURL(), fs::path("/work/ScreenRecording 1-iphone.mp4"));
    EXPECT_FALSE(m.outputReport());

    // Changing the tab is no edit.
    const size_t next = startExport();
    m.setPanel(AppModel::Panel::music);
    finishRun(next);
    EXPECT_EQ(m.phase(), Phase::exported);
}

// What counts is the state at the end compared with the one at the start, not whether something
// was touched in between.
TEST_F(Exporting, AChangeTakenBackDuringARunLandsAsExported) {
    AppModel& m = model();
    loadTake();
    m.setFit(FitMode::fit);
    // Makes sure that Fit is a real change here. Otherwise the check after the export would find
    // nothing unsaved anyway.
    ASSERT_TRUE(m.hasUnsavedChanges());
    const size_t run = startExport();
    // Fill, then Fit again: the plan in the end is the one the files were made from.
    m.setFit(FitMode::fill);
    m.setFit(FitMode::fit);
    finishRun(run);
    EXPECT_EQ(m.phase(), Phase::exported);
    EXPECT_TRUE(m.outputReport());
    EXPECT_FALSE(m.hasUnsavedChanges()) << "exported as it stands";

    // Changed while the next one runs, and still changed at its end: back to editing, and the
    // document differs from the files.
    const size_t next = startExport();
    m.setFit(FitMode::fill);
    finishRun(next);
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_FALSE(m.outputReport());
    EXPECT_TRUE(m.hasUnsavedChanges());
}

TEST_F(Exporting, NoneWhileAFileLoads) {
    AppModel& m = model();
    loadTake();
    m.load("/work/other.mov");
    ASSERT_EQ(m.phase(), Phase::loading);
    // Must leave no trace: the load goes on, and no run starts later when it is done.
    m.exportPreview();
    EXPECT_EQ(m.phase(), Phase::loading);
    answerLoad(1, phoneSummary());
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_EQ(fakes.batch->runs.size(), 0u);
    EXPECT_FALSE(m.exportTask());

    // A project is loading until its song is in, also after its recording has loaded.
    PreviewProject project("take.mov");
    project.music = PreviewProject::Music("song.m4a");
    m.open("/work/Demo.preview.json");
    waitForCall(fakes.media->projects);
    fakes.media->projects[0].finish(project);
    answerLoad(2, phoneSummary());
    // The phase says editing although the project is still opening, so the phase alone can't
    // decide whether an export may start.
    ASSERT_EQ(m.phase(), Phase::editing);
    m.exportPreview();
    EXPECT_EQ(fakes.batch->runs.size(), 0u);
    // The song is the last part. With it in, the project's URL is set and the same call now starts
    // the first run.
    answerSong(0, 60);
    ASSERT_EQ(m.projectURL(), fs::path("/work/Demo.preview.json"));
    startExport();
    EXPECT_EQ(fakes.batch->runs.size(), 1u);
}

// The token in the fake shares its state with the model's, so the cancel can still be seen after
// the model is gone.
TEST_F(Exporting, AModelThatGoesCancelsItsExport) {
    loadTake();
    startExport();
    destroyModel();
    EXPECT_TRUE(fakes.batch->cancelTokens[0].isCancelled());
}

// Laying out the jobs comes before the run, so an error there leaves the model in editing with no
// task to cancel.
TEST_F(Exporting, JobsThatCannotBeLaidOutAreReportedBeforeAnythingStarts) {
    AppModel& m = model();
    loadTake();
    // Two translations that App Store Connect files under one language.
    m.setStrings(strings({"de", "de-AT"}));
    // The test rests on both codes mapping to one store language, so a change in that table shows
    // up here first.
    ASSERT_EQ(AppStoreLocale::code("de"), AppStoreLocale::code("de-AT"));
    const PreviewProject document = *m.project("/work/ScreenRecording 1.preview.json");
    QString expected;
    // Takes the expected text from the renderer's own error for the same document, so a new
    // wording there needs no change here. If nothing is thrown, the text stays empty and the
    // ASSERT below stops the test.
    try {
        BatchRenderer::jobs(document, "/work/ScreenRecording 1.preview.json", *m.source(), &*m.strings());
    } catch (const ProjectError& e) {
        expected = QString::fromUtf8(e.what());
    }
    ASSERT_FALSE(expected.isEmpty());
    m.exportPreview();
    EXPECT_EQ(m.errorMessage(), expected);
    EXPECT_EQ(m.phase(), Phase::editing);
    EXPECT_TRUE(fakes.batch->runs.size() == 0);
    EXPECT_FALSE(m.exportTask());
}

// Two ways to have nothing to export: no recording at all, and a recording too short for a plan
// once padding is off.
TEST_F(Exporting, NothingWithoutARecordingOrAPlan) {
    AppModel& m = model();
    m.exportPreview();
    loadNow(take, shortPhoneTake());
    m.setPadShortClips(false);
    ASSERT_FALSE(m.plan());
    m.exportPreview();
    // Looks for any call to the renderer, so even laying out jobs would fail this.
    EXPECT_TRUE(fakes.log->calls().filter("batch.").isEmpty());
    EXPECT_EQ(m.phase(), Phase::editing);
}

TEST_F(Exporting, RevealShowsTheOutput) {
    AppModel& m = model();
    // Nothing has been exported yet. The exact list at the end holds a single call, which shows
    // that this one did nothing.
    m.revealOutput();
    loadTake();
    finishRun(startExport());
    m.revealOutput();
    EXPECT_EQ(fakes.log->calls().filter("fileManager."),
              QStringList{"fileManager.reveal /work/ScreenRecording 1-iphone.mp4"});
}

}  // namespace
}  // namespace reelsmith::testing
