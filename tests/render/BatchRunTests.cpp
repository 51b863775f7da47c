#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Project.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/render/BatchRenderer.h"
#include "reelcut/RunReelcut.h"
#include "render/RecordingSink.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"
#include "support/Captions.h"
#include "support/QuickExport.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

using testsupport::quick;

using testsupport::keyedCaption;

// A 1.5 s take with sound, padded to the shortest preview by every project below.
fs::path take() {
    MovieSpec spec = smallSpec("batch-take.mp4");
    spec.width = 180;
    spec.height = 320;
    spec.duration = 1.5;
    return movie(spec);
}

fs::path batchFolder() {
    return testsupport::folderForTest("batch");
}

// German and Japanese, Japanese without the second caption.
CaptionStrings germanAndJapanese() {
    CaptionStrings strings;
    strings.table["de"] = {{"plan", "Plane deine Woche"}, {"done", "Fertig"}};
    strings.table["ja"] = {{"plan", "一週間を計画しよう"}};
    return strings;
}

PreviewProject paddedProject(std::vector<std::string> targets) {
    PreviewProject project(take().string());
    project.targets = std::move(targets);
    project.pad = true;
    project.captions = {{keyedCaption("plan", "Plan your week", 0, 1), keyedCaption("done", "Done", 1, 1.5)}};
    return project;
}

// Every file below `folder`, relative to it, sorted; none when there is no such folder.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Lets the progress callbacks of jobs running side by side wait for each other, so a test can
// act while several exports are under way. Waits end after a minute rather than hang the suite.
class Meeting {
public:
    // Records that `job` is under way and waits until `ready` holds for what has been recorded.
    bool arriveAndWait(size_t job, const std::function<bool(const std::set<size_t>&)>& ready) {
        std::unique_lock lock(mutex_);
        arrived_.insert(job);
        changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return ready(arrived_) || released_; });
    }
    // Ends every wait.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<size_t> arrived_;
    bool released_ = false;
};

bool hasUntranslatedIssue(const RenderResult& result) {
    return std::any_of(result.issues.begin(), result.issues.end(),
                       [](const CaptionIssue& issue) { return issue.kind == CaptionIssue::Kind::untranslated; });
}

}  // namespace

TEST(BatchRun, EndToEndTwoLanguagesInTwoSizesSideBySide) {
    const fs::path folder = batchFolder();
    const fs::path projectFile = folder / "project.json";
    const auto strings = germanAndJapanese();
    const auto jobs = BatchRenderer::jobs(paddedProject({"iphone-4.7", "ipad-9.7"}), projectFile,
                                          PreviewExporter::summary(take()), &strings);
    EXPECT_FALSE(fs::exists(folder / "app-previews")) << "making jobs creates no folder";

    std::mutex mutex;
    std::vector<std::pair<size_t, double>> reports;
    const auto results = BatchRenderer::run(
        jobs, take(),
        [&](size_t job, double fraction) {
            std::lock_guard lock(mutex);
            reports.emplace_back(job, fraction);
        },
        platform::CancelToken(), quick(), jobs.size());

    EXPECT_EQ(filesBelow(folder / "app-previews"),
              (std::vector<std::string>{"de-DE/batch-take-ipad-9.7.mp4", "de-DE/batch-take-iphone-4.7.mp4",
                                        "ja/batch-take-ipad-9.7.mp4", "ja/batch-take-iphone-4.7.mp4"}));
    // The results come in job order, each with its own file's plan, report and caption check.
    ASSERT_EQ(results.size(), jobs.size());
    const std::map<std::string, PixelSize> sizes{{"iphone-4.7", {750, 1334}}, {"ipad-9.7", {900, 1200}}};
    for (size_t i = 0; i < results.size(); ++i) {
        const RenderResult& result = results[i];
        SCOPED_TRACE(result.job.id());
        EXPECT_EQ(result.job, jobs[i]);
        ASSERT_TRUE(result.report.has_value());
        EXPECT_TRUE(result.passed());
        EXPECT_EQ(result.report->media.url, result.job.output);
        EXPECT_EQ(result.plan.outputSize, sizes.at(result.job.target.id));
        EXPECT_DOUBLE_EQ(result.plan.duration, 15);
        EXPECT_EQ(hasUntranslatedIssue(result), result.job.locale == "ja");
        // Checked from outside as well: each file passes `reelcut check`.
        const auto check = runReelcut({"check", result.job.output.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out;
    }

    // Every job reports under its own index, its fractions rising to 1.
    for (size_t job = 0; job < jobs.size(); ++job) {
        std::vector<double> fractions;
        for (const auto& [index, fraction] : reports)
            if (index == job) fractions.push_back(fraction);
        ASSERT_FALSE(fractions.empty()) << "job " << job;
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << "job " << job;
        EXPECT_EQ(fractions.back(), 1.0) << "job " << job;
    }
}

TEST(BatchRun, EndToEndCancelledInTheSecondJobKeepsTheFirstFile) {
    const fs::path folder = batchFolder();
    const auto strings = germanAndJapanese();
    const auto jobs = BatchRenderer::jobs(paddedProject({"iphone-4.7"}), folder / "project.json",
                                          PreviewExporter::summary(take()), &strings);
    ASSERT_EQ(jobs.size(), 2u);

    platform::CancelToken cancel;
    const auto cancelInSecondJob = [&](size_t job, double) {
        if (job == 1) cancel.cancel();
    };
    try {
        BatchRenderer::run(jobs, take(), cancelInSecondJob, cancel, quick(), 1);
        FAIL() << "the run was not cancelled";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.kind(), ExportError::Case::cancelled);
    }
    EXPECT_TRUE(fs::is_regular_file(jobs[0].output));
    EXPECT_FALSE(fs::exists(jobs[1].output));
}

// Four jobs, three of them under way at once, stopped half-way; the fourth never starts.
class BatchRunSideBySide : public ::testing::Test {
protected:
    void SetUp() override {
        folder = batchFolder();
        const auto strings = germanAndJapanese();
        jobs = BatchRenderer::jobs(paddedProject({"iphone-4.7", "ipad-9.7"}), folder / "project.json",
                                   PreviewExporter::summary(take()), &strings);
        ASSERT_EQ(jobs.size(), 4u);
    }

    // Runs the jobs three at a time; `progress` also records which jobs reported.
    void runThreeAtOnce(const BatchRenderer::BatchProgress& progress,
                        platform::CancelToken cancel = platform::CancelToken()) {
        BatchRenderer::run(
            jobs, take(),
            [&](size_t job, double fraction) {
                {
                    std::lock_guard lock(mutex);
                    reported.insert(job);
                }
                progress(job, fraction);
            },
            cancel, quick(), 3);
    }

    fs::path folder;
    std::vector<RenderJob> jobs;
    Meeting meeting;
    std::mutex mutex;
    std::set<size_t> reported;
};

TEST_F(BatchRunSideBySide, FirstFailureCancelsTheOthersAndLeavesNoPartialFiles) {
    // Job 2 fails half-way (its progress callback throws, as any step of an export may) once
    // jobs 0 and 1 are half-way too; they wait for it.
    const auto failInThirdJob = [&](size_t job, double fraction) {
        if (job == 2) {
            meeting.arriveAndWait(job, [](const auto& arrived) { return arrived.count(0) && arrived.count(1); });
            meeting.release();
            throw std::runtime_error("the disk went away");
        }
        if (fraction < 1) meeting.arriveAndWait(job, [](const auto&) { return false; });
    };
    EXPECT_EQ(testsupport::messageOf<std::runtime_error>([&] { runThreeAtOnce(failInThirdJob); }),
              "the disk went away");
    EXPECT_EQ(reported, (std::set<size_t>{0, 1, 2}));
    EXPECT_EQ(filesBelow(folder / "app-previews"), std::vector<std::string>{});
}

TEST_F(BatchRunSideBySide, CancelledWhileSeveralRunLeavesNoPartialFiles) {
    platform::CancelToken cancel;
    const auto cancelOnceThreeRun = [&](size_t job, double fraction) {
        if (fraction < 1 && meeting.arriveAndWait(job, [](const auto& arrived) { return arrived.size() == 3; }))
            cancel.cancel();
    };
    try {
        runThreeAtOnce(cancelOnceThreeRun, cancel);
        FAIL() << "the run was not cancelled";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.kind(), ExportError::Case::cancelled);
    }
    EXPECT_EQ(reported, (std::set<size_t>{0, 1, 2}));
    EXPECT_EQ(filesBelow(folder / "app-previews"), std::vector<std::string>{});
}

TEST(BatchRun, JobsAndEncodersAtOnceFollowCoresAndMemory) {
    constexpr uint64_t gib = uint64_t(1) << 30;
    // Whole exports side by side, and encoders over one shared decoding.
    const auto sideBySide = &BatchRenderer::jobsAtOnce;
    const auto shared = &BatchRenderer::encodersAtOnce;
    struct Case {
        decltype(sideBySide) rule;
        size_t jobs;
        unsigned cores;
        std::optional<uint64_t> memory;
        size_t expected;
    };
    const Case cases[] = {
        {sideBySide, 6, 8, 20 * gib, 1},       // one export keeps about six of 8 cores busy
        {sideBySide, 6, 2, 20 * gib, 1},       // one export keeps 2 cores busy
        {sideBySide, 6, 12, 20 * gib, 2},      // six cores each
        {sideBySide, 6, 24, 20 * gib, 4},
        {sideBySide, 3, 24, 20 * gib, 3},      // never more than there are jobs
        {sideBySide, 6, 24, 3 * gib, 2},       // three quarters of the memory, 1 GiB each
        {sideBySide, 6, 24, gib / 2, 1},       // short of memory: still one
        {sideBySide, 6, 24, std::nullopt, 1},  // memory unknown
        {sideBySide, 6, 0, 0, 1},              // never none
        {shared, 6, 8, 20 * gib, 2},   // within twice one export's memory
        {shared, 6, 1, 20 * gib, 2},
        {shared, 1, 8, 20 * gib, 1},   // never more than there are jobs
        {shared, 6, 8, 2 * gib, 1},    // three quarters of the memory: a whole export, no further encoder
        {shared, 6, 8, gib, 1},        // short of memory: still one
        {shared, 6, 8, std::nullopt, 1},
        {shared, 6, 0, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule(c.jobs, c.cores, c.memory), c.expected)
            << (c.rule == sideBySide ? "side by side: " : "shared: ") << c.jobs << " jobs, " << c.cores << " cores, "
            << c.memory.value_or(0) << " bytes";
}

TEST(BatchRun, FailsBeforeExportingAnything) {
    const fs::path folder = batchFolder();
    const auto strings = germanAndJapanese();
    const auto jobs = BatchRenderer::jobs(paddedProject({"iphone-4.7"}), folder / "project.json",
                                          PreviewExporter::summary(take()), &strings);

    // The recording is read first: no folder is made for a missing one.
    EXPECT_THROW(BatchRenderer::run(jobs, folder / "missing.mov", {}, platform::CancelToken(), quick()),
                 platform::files::ReadError);
    EXPECT_FALSE(fs::exists(folder / "app-previews"));

    // Nothing to do is no failure.
    EXPECT_TRUE(BatchRenderer::run({}, take()).empty());

    // A file where a language folder belongs.
    fs::create_directories(folder / "app-previews");
    std::ofstream(folder / "app-previews" / "de-DE") << "not a folder";
    EXPECT_EQ(testsupport::messageOf<platform::files::WriteError>([&] { BatchRenderer::run(jobs, take()); }),
              "Couldn't write " + (folder / "app-previews" / "de-DE").string() + ": not a directory.");
    EXPECT_FALSE(fs::exists(folder / "app-previews" / "ja"));

    // Files that go into the output folder itself (an output of "."), a folder that cannot be made:
    // named by its path as it is, not as ".".
    std::ofstream(folder / "blocked") << "not a folder";
    auto inside = jobs;
    inside.resize(1);
    inside[0].output = folder / "blocked" / "previews" / "." / "take-iphone-4.7.mp4";
    EXPECT_EQ(testsupport::messageOf<platform::files::WriteError>([&] { BatchRenderer::run(inside, take()); }),
              "Couldn't write " + (folder / "blocked" / "previews").string() + ": not a directory.");

    // Cancelled before it starts.
    platform::CancelToken cancel;
    cancel.cancel();
    fs::remove(folder / "app-previews" / "de-DE");
    EXPECT_THROW(BatchRenderer::run(jobs, take(), {}, cancel), ExportError);
    EXPECT_FALSE(fs::exists(folder / "app-previews" / "de-DE"));
}

TEST(BatchRun, AFailedRunTakesBackTheEmptyFoldersItMade) {
    // The song cannot be read: the run fails once its first pass has made its folders. Those go
    // again, with the output folder it made for them; a folder that was there before stays.
    const fs::path folder = batchFolder();
    const auto strings = germanAndJapanese();
    PreviewProject project = paddedProject({"iphone-4.7"});
    project.music = PreviewProject::Music("missing-song.mp3");
    fs::create_directories(folder / "app-previews" / "kept");
    const auto jobs = BatchRenderer::jobs(project, folder / "project.json", PreviewExporter::summary(take()), &strings);
    EXPECT_ANY_THROW(BatchRenderer::run(jobs, take(), {}, platform::CancelToken(), quick()));
    EXPECT_TRUE(fs::exists(folder / "app-previews" / "kept"));
    for (const char* language : {"en-US", "de-DE", "ja"}) EXPECT_FALSE(fs::exists(folder / "app-previews" / language));

    fs::remove_all(folder / "app-previews");
    EXPECT_ANY_THROW(BatchRenderer::run(jobs, take(), {}, platform::CancelToken(), quick()));
    EXPECT_FALSE(fs::exists(folder / "app-previews"));
}

TEST(BatchRun, RunProgressIsTheMeanOfTheJobsFractions) {
    // Side by side, reports interleave; one after another, it is (index + fraction) / count.
    BatchRenderer::RunProgress progress(4);
    EXPECT_DOUBLE_EQ(progress.update(0, 0.5), 0.125);
    EXPECT_DOUBLE_EQ(progress.update(2, 0.5), 0.25);
    EXPECT_DOUBLE_EQ(progress.update(0, 1.0), 0.375);
    EXPECT_DOUBLE_EQ(progress.update(1, 1.0), 0.625);
    EXPECT_DOUBLE_EQ(progress.update(2, 1.0), 0.75);
    EXPECT_DOUBLE_EQ(progress.update(3, 0.5), 0.875);
    EXPECT_DOUBLE_EQ(progress.update(3, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(BatchRenderer::RunProgress(0).update(0, 1.0), 0.0);
    EXPECT_EQ(BatchRenderer::RunProgress(0).firstUnfinished(), 0u);
}

TEST(BatchRun, RunProgressNeverFallsBackAndNamesTheFirstUnfinishedJob) {
    BatchRenderer::RunProgress progress(3);
    EXPECT_EQ(progress.firstUnfinished(), 0u);
    EXPECT_DOUBLE_EQ(progress.update(1, 0.6), 0.2);
    // A late report, one that is not a number, one below 0 or above 1, and one for a job the run
    // does not have.
    const struct {
        size_t job;
        double fraction;
        double run;
    } cases[] = {{1, 0.3, 0.2}, {1, std::nan(""), 0.2}, {0, -1, 0.2}, {7, 0.5, 0.2}, {0, 1.5, 0.2 + 1.0 / 3}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(progress.update(c.job, c.fraction), c.run) << c.job << " " << c.fraction;
    EXPECT_EQ(progress.firstUnfinished(), 1u);
    progress.update(1, 1.0);
    progress.update(2, 1.0);
    EXPECT_EQ(progress.firstUnfinished(), 2u) << "all done: the last job";
}

// MARK: - Passes over the recording

namespace {

// Three languages in two sizes of the padded take: six jobs of one cut.
std::vector<RenderJob> sixJobs(const fs::path& folder) {
    CaptionStrings strings = germanAndJapanese();
    strings.table["fr"] = {{"plan", "Planifiez votre semaine"}, {"done", "Terminé"}};
    return BatchRenderer::jobs(paddedProject({"iphone-4.7", "ipad-9.7"}), folder / "project.json",
                               PreviewExporter::summary(take()), &strings);
}

// The frames one export of the take decodes.
int64_t decodedAlone(const RenderJob& job) {
    PreviewExporter::ExportCounts counts;
    PreviewExporter::renderTogether(
        take(), {{job.options, [](const ExportPlan&, unsigned) { return std::make_unique<RecordingSink>(); }, {}}}, {},
        quick(), &counts);
    return counts.decodedFrames;
}

}  // namespace

TEST(BatchRun, EndToEndSixVersionsDecodeTheRecordingOnce) {
    const fs::path folder = batchFolder();
    const auto jobs = sixJobs(folder);
    ASSERT_EQ(jobs.size(), 6u);
    PreviewExporter::ExportCounts counts;
    const auto results = BatchRenderer::run(jobs, take(), {}, platform::CancelToken(), quick(), 6, &counts);
    EXPECT_EQ(counts.decoders, 1);
    // As many frames as one export decodes, but for the frame or two the decoder runs ahead of
    // where the exports end.
    EXPECT_NEAR(double(counts.decodedFrames), double(decodedAlone(jobs[0])), 2);
    ASSERT_EQ(results.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(results[i].job, jobs[i]);
        EXPECT_TRUE(results[i].passed()) << jobs[i].id();
    }
    EXPECT_EQ(filesBelow(folder / "app-previews").size(), 6u);
}

TEST(BatchRun, EndToEndAnOutputThatCannotBeWrittenStopsTheRunWithItsError) {
    // Two passes: the two files of one size, then the other size, whose file is a folder. The
    // first pass's files stay.
    const fs::path folder = batchFolder();
    auto jobs = sixJobs(folder);
    jobs.resize(3);
    fs::create_directories(jobs[1].output);
    PreviewExporter::ExportCounts counts;
    EXPECT_EQ(testsupport::messageOf<ExportError>([&] {
                  BatchRenderer::run(jobs, take(), {}, platform::CancelToken(), quick(), 2, &counts);
              }),
              "Couldn't write the preview: " + jobs[1].output.filename().string() + " is a folder");
    EXPECT_EQ(counts.decoders, 2);
    for (size_t i : {0, 2}) {
        const auto check = runReelcut({"check", jobs[i].output.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out;
    }
    EXPECT_EQ(filesBelow(folder / "app-previews"),
              (std::vector<std::string>{"de-DE/batch-take-iphone-4.7.mp4", "fr-FR/batch-take-iphone-4.7.mp4"}));
    EXPECT_TRUE(fs::is_directory(jobs[1].output));
}

TEST(BatchRun, ARecordingCutShortWhileItDecodesFailsEveryJobWithTheDecodersMessage) {
    // The file is shortened once the first picture is out, far ahead of what has been read; its
    // index still lists every frame. There is no sound, which would be read before any picture.
    MovieSpec spec = smallSpec("batch-long-take.mp4");
    spec.width = 360;
    spec.height = 640;
    spec.duration = 4;
    spec.audio = FixtureAudio::none;
    spec.extraOutputArgs = {"-movflags", "+faststart"};
    const fs::path folder = batchFolder();
    const fs::path recording = folder / "shortened.mp4";
    fs::copy_file(movie(spec), recording);
    const auto size = fs::file_size(recording);

    PreviewProject project = paddedProject({"iphone-4.7", "ipad-9.7"});
    project.source = recording.string();
    const auto jobs = BatchRenderer::jobs(project, folder / "project.json", PreviewExporter::summary(recording), nullptr);
    ASSERT_EQ(jobs.size(), 2u);
    std::once_flag shorten;
    const auto shortenOnce = [&](size_t, double) { std::call_once(shorten, [&] { fs::resize_file(recording, size / 5); }); };
    EXPECT_EQ(testsupport::messageOf<ExportError>(
                  [&] { BatchRenderer::run(jobs, recording, shortenOnce, platform::CancelToken(), quick(), 2); }),
              "Couldn't read the recording: the file ends before its last frame");
    EXPECT_EQ(filesBelow(folder / "app-previews"), std::vector<std::string>{});
}

TEST(BatchRun, EndToEndCancelledHalfWayKeepsTheFilesFinishedBefore) {
    // Two passes, one per size; cancelled half-way through the second.
    const fs::path folder = batchFolder();
    auto jobs = sixJobs(folder);
    jobs.resize(4);
    platform::CancelToken cancel;
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> cancelled;
    const auto cancelHalfWay = [&](size_t job, double fraction) {
        std::lock_guard lock(mutex);
        if (jobs[job].target.id == "ipad-9.7" && fraction >= 0.5 && !cancelled) {
            cancelled = std::chrono::steady_clock::now();
            cancel.cancel();
        }
    };
    try {
        BatchRenderer::run(jobs, take(), cancelHalfWay, cancel, quick(), 2);
        FAIL() << "the run was not cancelled";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.kind(), ExportError::Case::cancelled);
    }
    ASSERT_TRUE(cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - *cancelled, std::chrono::seconds(10));
    EXPECT_EQ(filesBelow(folder / "app-previews"),
              (std::vector<std::string>{"de-DE/batch-take-iphone-4.7.mp4", "fr-FR/batch-take-iphone-4.7.mp4"}));
}
