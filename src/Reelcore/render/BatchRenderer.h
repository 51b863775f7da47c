#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/model/RenderJob.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/render/CaptionCheck.h"
#include "Reelcore/render/Exporter.h"

namespace reelcore {

// What rendering one job gave.
struct RenderResult {
    RenderJob job;
    // The plan the export followed.
    ExportPlan plan;
    // The preflight report of the written file; absent for social versions, which are not checked.
    std::optional<PreflightReport> report;
    // The caption check's findings for this file.
    std::vector<CaptionIssue> issues;

    // True without a report, else the report's verdict; warnings and caption issues don't count.
    bool passed() const { return !report || report->passed(); }

    friend bool operator==(const RenderResult&, const RenderResult&) = default;
};

// Renders one project into every language and size it names.
namespace BatchRenderer {

// The caption check of one job's file: `options` (the job's, or changed from them) planned as
// `plan` from a recording of `sourceSize`, in the job's locale with its missing captions.
std::vector<CaptionIssue> checkCaptions(const RenderJob& job, const ExportOptions& options, const ExportPlan& plan,
                                        PixelSize sourceSize);

// Called with the index of the job in the list and the fraction of that job done, 0 … 1. Jobs
// run at the same time, so calls come from the threads of several exports, may overlap, and
// the reports of different jobs interleave; each job's own fractions rise to 1.0.
using BatchProgress = std::function<void(size_t job, double fraction)>;

// The fraction of a whole run from the fractions its jobs report: the sum of every job's latest
// fraction over the number of jobs, which is (index + fraction) / count when they run one after
// another. A job's fraction only rises: a report below its last one (it came late from another
// thread), one that is not a number and one for a job the run does not have change nothing.
// Safe to call from the threads of several exports at once.
class RunProgress {
public:
    explicit RunProgress(size_t jobCount) : fractions_(jobCount, 0.0) {}

    // Takes job `job`'s fraction (held to 0 … 1) and returns the run's, 0 … 1.
    double update(size_t job, double fraction);
    // The first job not yet done; the last one once all are (0 for a run without jobs).
    size_t firstUnfinished() const;

private:
    mutable std::mutex mutex_;
    std::vector<double> fractions_;
};

// How many jobs `run` exports side by side, each on its own, when left to choose and the jobs
// cannot share their decoding: as many as leave each export the cores it keeps busy (one export
// leaves cores idle on a large machine), no more than the memory available holds, and at least
// one. `availableBytes` absent: unknown, one at a time.
size_t jobsAtOnce(size_t jobCount, unsigned cores, std::optional<uint64_t> availableBytes);

// How many encoders `run` keeps going at once over one shared decoding when left to choose: an
// encoder costs far less than a whole export, in memory and in cores (x264 on fewer threads wastes
// less), so as many as the memory available holds, at most a few per core, no more than keep a
// pass within twice the memory of one export (two), and at least one. `availableBytes`
// absent: unknown, one at a time.
size_t encodersAtOnce(size_t jobCount, unsigned cores, std::optional<uint64_t> availableBytes);

// Exports the jobs from the recording at `source`. Jobs that show the same recording frames (the
// same clips, padding and timeline; they may differ in captions, language, size or layout) are
// rendered together in passes over the recording: one decoder serves every job of a pass, and
// jobs of one size and layout scale each frame once (see PreviewExporter::renderTogether). A
// pass holds at most `atOnce` jobs (0 leaves it to `encodersAtOnce`); jobs beyond that, and jobs
// of another cut, run in further passes, one after another. When no two jobs can share a pass,
// several run side by side as before, each on its own (at most `atOnce`; 0 leaves it to
// `jobsAtOnce`), the cores split between them; jobs that share an output file run one after
// another. Each output's folder is created just before its job (its pass) starts, in list order.
// Every App Store file is inspected and preflight-checked (social versions are not), and the
// captions of every file are checked. Returns one result per job, in job order; a file that
// fails the preflight check is a result with `passed()` false, not a failure. Each job reports
// its progress under its own index. The files are those the jobs would write one at a time.
//
// The recording is summarised once, before any job; its failure is thrown first. The first
// failure after that (cancellation, folder creation, export, inspection) ends the run: no
// further job starts, the jobs under way are cancelled (their partial files deleted) and waited
// for, and that failure is thrown; a failure of a pass's decoding is every job's, with the
// decoder's message. The files of the jobs already done stay on disk. `cancel` is looked at
// before each pass and by the exports themselves (ExportError cancelled). `counts` (may be null)
// gets the recording's decoded frames and passes added.
std::vector<RenderResult> run(const std::vector<RenderJob>& jobs, const std::filesystem::path& source,
                              const BatchProgress& progress = {},
                              platform::CancelToken cancel = platform::CancelToken(),
                              const ExportTuning& tuning = ExportTuning(), size_t atOnce = 0,
                              PreviewExporter::ExportCounts* counts = nullptr);

}  // namespace BatchRenderer

}  // namespace reelcore
