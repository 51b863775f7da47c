#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>

#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Project.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/render/BatchRenderer.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

ExportTuning quick() { return ExportTuning{"ultrafast", 2}; }

// A 1.5 s take with sound, padded to the shortest preview by every project below.
fs::path take() {
    MovieSpec spec = smallSpec("batch-take.mp4");
    spec.width = 180;
    spec.height = 320;
    spec.duration = 1.5;
    return movie(spec);
}

fs::path folderForTest() {
    return testsupport::freshFolder("batch", ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

Caption caption(std::string key, std::string text, double start, double end) {
    Caption c;
    c.key = std::move(key);
    c.text = std::move(text);
    c.start = start;
    c.end = end;
    return c;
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
    project.captions = {{caption("plan", "Plan your week", 0, 1), caption("done", "Done", 1, 1.5)}};
    return project;
}

// Every file below `folder`, relative to it, sorted.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

bool hasUntranslatedIssue(const RenderResult& result) {
    return std::any_of(result.issues.begin(), result.issues.end(),
                       [](const CaptionIssue& issue) { return issue.kind == CaptionIssue::Kind::untranslated; });
}

}  // namespace

TEST(BatchRun, EndToEndTwoLanguagesInTwoSizes) {
    const fs::path folder = folderForTest();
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
        CancelToken(), quick());

    EXPECT_EQ(filesBelow(folder / "app-previews"),
              (std::vector<std::string>{"de-DE/batch-take-ipad-9.7.mp4", "de-DE/batch-take-iphone-4.7.mp4",
                                        "ja/batch-take-ipad-9.7.mp4", "ja/batch-take-iphone-4.7.mp4"}));
    ASSERT_EQ(results.size(), jobs.size());
    const std::map<std::string, PixelSize> sizes{{"iphone-4.7", {750, 1334}}, {"ipad-9.7", {900, 1200}}};
    for (size_t i = 0; i < results.size(); ++i) {
        const RenderResult& result = results[i];
        SCOPED_TRACE(result.job.id());
        EXPECT_EQ(result.job, jobs[i]);
        ASSERT_TRUE(result.report.has_value());
        EXPECT_TRUE(result.passed());
        EXPECT_EQ(result.plan.outputSize, sizes.at(result.job.target.id));
        EXPECT_DOUBLE_EQ(result.plan.duration, 15);
        EXPECT_EQ(hasUntranslatedIssue(result), result.job.locale == "ja");
        // Checked from outside as well: each file passes `reelcut check`.
        const auto check = runReelcut({"check", result.job.output.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out;
    }

    // Each job reports its own index, in job order, and ends at 1.
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    for (size_t job = 0; job < jobs.size(); ++job) {
        const auto last = std::find_if(reports.rbegin(), reports.rend(), [&](const auto& r) { return r.first == job; });
        ASSERT_NE(last, reports.rend()) << "job " << job;
        EXPECT_EQ(last->second, 1.0) << "job " << job;
    }
}

TEST(BatchRun, EndToEndCancelledInTheSecondJobKeepsTheFirstFile) {
    const fs::path folder = folderForTest();
    const auto strings = germanAndJapanese();
    const auto jobs = BatchRenderer::jobs(paddedProject({"iphone-4.7"}), folder / "project.json",
                                          PreviewExporter::summary(take()), &strings);
    ASSERT_EQ(jobs.size(), 2u);

    CancelToken cancel;
    const auto cancelInSecondJob = [&](size_t job, double) {
        if (job == 1) cancel.cancel();
    };
    try {
        BatchRenderer::run(jobs, take(), cancelInSecondJob, cancel, quick());
        FAIL() << "the run was not cancelled";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.kind(), ExportError::Case::cancelled);
    }
    EXPECT_TRUE(fs::is_regular_file(jobs[0].output));
    EXPECT_FALSE(fs::exists(jobs[1].output));
}

TEST(BatchRun, FailsBeforeExportingAnything) {
    const fs::path folder = folderForTest();
    const auto strings = germanAndJapanese();
    const auto jobs = BatchRenderer::jobs(paddedProject({"iphone-4.7"}), folder / "project.json",
                                          PreviewExporter::summary(take()), &strings);

    // The recording is read first: no folder is made for a missing one.
    EXPECT_THROW(BatchRenderer::run(jobs, folder / "missing.mov", {}, CancelToken(), quick()), ExportError);
    EXPECT_FALSE(fs::exists(folder / "app-previews"));

    // Nothing to do is no failure.
    EXPECT_TRUE(BatchRenderer::run({}, take()).empty());

    // A file where a language folder belongs.
    fs::create_directories(folder / "app-previews");
    std::ofstream(folder / "app-previews" / "de-DE") << "not a folder";
    EXPECT_EQ(testsupport::messageOf<files::WriteError>([&] { BatchRenderer::run(jobs, take()); }),
              "Couldn't write de-DE: not a directory.");
    EXPECT_FALSE(fs::exists(folder / "app-previews" / "ja"));

    // Cancelled before it starts.
    CancelToken cancel;
    cancel.cancel();
    fs::remove(folder / "app-previews" / "de-DE");
    EXPECT_THROW(BatchRenderer::run(jobs, take(), {}, cancel), ExportError);
    EXPECT_FALSE(fs::exists(folder / "app-previews" / "de-DE"));
}
