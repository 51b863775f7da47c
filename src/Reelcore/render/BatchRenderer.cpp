#include "Reelcore/render/BatchRenderer.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <mutex>
#include <set>
#include <iterator>
#include <thread>

#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/render/FrameGeometry.h"

namespace reelcore {

namespace fs = std::filesystem;

namespace BatchRenderer {

double RunProgress::update(size_t job, double fraction) {
    std::lock_guard lock(mutex_);
    if (job < fractions_.size() && fraction >= 0) fractions_[job] = std::max(fractions_[job], std::min(fraction, 1.0));
    double sum = 0;
    for (double f : fractions_) sum += f;
    return fractions_.empty() ? 0 : sum / double(fractions_.size());
}

size_t RunProgress::firstUnfinished() const {
    std::lock_guard lock(mutex_);
    const auto unfinished = std::find_if(fractions_.begin(), fractions_.end(), [](double f) { return f < 1.0; });
    if (unfinished == fractions_.end()) return fractions_.empty() ? 0 : fractions_.size() - 1;
    return size_t(unfinished - fractions_.begin());
}

std::vector<CaptionIssue> checkCaptions(const RenderJob& job, const ExportOptions& options, const ExportPlan& plan,
                                        PixelSize sourceSize) {
    const FrameGeometry geometry(sourceSize, plan.outputSize, plan.fit, options.layout);
    return CaptionCheck::check(options.overlays, geometry, plan.shownRanges(), job.locale, job.missing);
}

namespace {

// One export keeps about this many cores busy (six of eight on a phone recording at the App Store
// sizes): past them x264's frame threads mostly wait for each other, and a second export at the
// same time makes better use of the rest. On eight cores two at once gained nothing measurable
// and took 1.8 times the memory.
constexpr unsigned coresPerExport = 6;
// What one export may take at most, at the largest App Store size with all its threads, with
// room to spare; the jobs at once keep within three quarters of the memory available.
constexpr uint64_t bytesPerExport = uint64_t(1) << 30;
// What one more encoder of a shared pass takes, its pictures on the way included: measured at
// 0.55 to 0.65 of one export's peak (x264 holds its look-ahead, about 300 MB at 886×1920).
constexpr uint64_t bytesPerEncoder = bytesPerExport / 8 * 5;
// A pass keeps within twice the memory of one export: the decoding and the first encoder are
// one export's, and the encoders beyond share one more export's worth.
constexpr uint64_t encodersPerPass = 1 + bytesPerExport / bytesPerEncoder;
// Encoders of a shared pass per core: each gets a share of the cores, but past a few per core
// they only hold memory.
constexpr unsigned encodersPerCore = 3;

// MemAvailable of /proc/meminfo; absent where it cannot be read.
std::optional<uint64_t> availableMemory() {
    std::string info;
    try {
        info = platform::files::readAll("/proc/meminfo");
    } catch (const platform::files::ReadError&) {
        return std::nullopt;
    }
    constexpr std::string_view key = "MemAvailable:";
    const size_t at = info.find(key);
    if (at == std::string::npos) return std::nullopt;
    const char* first = info.data() + at + key.size();
    const char* last = info.data() + info.size();
    while (first < last && *first == ' ') ++first;
    uint64_t kilobytes = 0;
    const auto [end, error] = std::from_chars(first, last, kilobytes);
    if (error != std::errc() || end == first) return std::nullopt;
    return kilobytes * 1024;
}

fs::path outputKey(const RenderJob& job) { return job.output.lexically_normal(); }

// Jobs that write one file cannot run side by side.
bool distinctOutputs(const std::vector<RenderJob>& jobs) {
    std::set<fs::path> outputs;
    for (const auto& job : jobs)
        if (!outputs.insert(outputKey(job)).second) return false;
    return true;
}

// The jobs in passes over the recording, in the order of their first jobs: the jobs of a pass
// show the same recording frames, write different files and are at most `perPass`. Where one cut
// takes several passes, the jobs of one size and layout go together, so that each frame is
// scaled once per size. A job that cannot be planned has a pass of its own, where it fails in
// its turn.
std::vector<std::vector<size_t>> passes(const std::vector<RenderJob>& jobs, const SourceSummary& summary,
                                        size_t perPass) {
    struct Planned {
        size_t job;
        std::optional<PreviewExporter::DecodedCut> cut;
        std::optional<FrameGeometry> geometry;
        bool cleans = false;
    };
    // The jobs of each cut, in the order of their first jobs.
    std::vector<std::vector<Planned>> cuts;
    for (size_t i = 0; i < jobs.size(); ++i) {
        Planned planned{i, std::nullopt, std::nullopt};
        try {
            const ExportPlan plan = PreviewExporter::plan(summary, jobs[i].options);
            planned.cut = PreviewExporter::decodedCut(plan, summary.duration, jobs[i].options.encoding.frameRate);
            planned.geometry = FrameGeometry(summary.displaySize, plan.outputSize, plan.fit, jobs[i].options.layout);
            planned.cleans = plan.cleansStatusBar;
        } catch (const ExportError&) {
        }
        auto group = std::find_if(cuts.begin(), cuts.end(),
                                  [&](const auto& g) { return planned.cut && g.front().cut == planned.cut; });
        if (group == cuts.end()) group = cuts.insert(cuts.end(), std::vector<Planned>());
        group->push_back(std::move(planned));
    }

    std::vector<std::vector<size_t>> result;
    for (auto& group : cuts) {
        // Each size and layout after the first job that has it.
        std::vector<Planned> bySize;
        for (const Planned& planned : group) {
            const auto same = [&](const Planned& other) {
                return other.geometry == planned.geometry && other.cleans == planned.cleans;
            };
            if (std::any_of(bySize.begin(), bySize.end(), same)) continue;
            std::copy_if(group.begin(), group.end(), std::back_inserter(bySize), same);
        }
        std::vector<std::vector<size_t>> made;
        std::vector<std::set<fs::path>> outputs;
        for (const Planned& planned : bySize) {
            const fs::path output = outputKey(jobs[planned.job]);
            size_t pass = 0;
            while (pass < made.size() && (made[pass].size() >= perPass || outputs[pass].count(output))) ++pass;
            if (pass == made.size()) {
                made.emplace_back();
                outputs.emplace_back();
            }
            made[pass].push_back(planned.job);
            outputs[pass].insert(output);
        }
        for (auto& pass : made) {
            std::sort(pass.begin(), pass.end());
            result.push_back(std::move(pass));
        }
    }
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
    return result;
}

// Makes the folder of an output file, adding the folders it made (outermost first) to `made`.
void createFolder(const fs::path& output, std::vector<fs::path>& made) {
    const fs::path folder = output.parent_path();
    if (folder.empty()) return;
    std::error_code error;
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    fs::create_directories(folder, error);
    // Named by its path as it really is (an output of "." lies in the folder itself): the first
    // folder that could not be made.
    if (error) {
        fs::path failed = (missing.empty() ? folder : missing.back()).lexically_normal();
        if (!failed.has_filename() && failed.has_relative_path()) failed = failed.parent_path();
        throw platform::files::WriteError(platform::text::escapedControls(failed.string()), error);
    }
    made.insert(made.end(), missing.rbegin(), missing.rend());
}

// Takes back the folders a failed run made and left empty, the deepest first.
void removeEmptyFolders(const std::vector<fs::path>& made) {
    std::error_code error;
    for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, error);  // fails on a folder with files
}

}  // namespace

size_t jobsAtOnce(size_t jobCount, unsigned cores, std::optional<uint64_t> availableBytes) {
    if (!availableBytes) return 1;
    const uint64_t byMemory = *availableBytes / 4 * 3 / bytesPerExport;
    const uint64_t byCores = cores / coresPerExport;
    return size_t(std::max<uint64_t>(1, std::min({uint64_t(jobCount), byCores, byMemory})));
}

size_t encodersAtOnce(size_t jobCount, unsigned cores, std::optional<uint64_t> availableBytes) {
    if (!availableBytes) return 1;
    // The first encoder comes with the decoding and the rest of a whole export.
    const uint64_t available = *availableBytes / 4 * 3;
    const uint64_t byMemory = available < bytesPerExport ? 0 : 1 + (available - bytesPerExport) / bytesPerEncoder;
    const uint64_t byCores = uint64_t(cores) * encodersPerCore;
    return size_t(std::max<uint64_t>(1, std::min({uint64_t(jobCount), byCores, byMemory, encodersPerPass})));
}

std::vector<RenderResult> run(const std::vector<RenderJob>& jobs, const fs::path& source, const BatchProgress& progress,
                              platform::CancelToken cancel, const ExportTuning& tuning, size_t atOnce,
                              PreviewExporter::ExportCounts* counts) {
    const SourceSummary summary = PreviewExporter::summary(source);
    if (jobs.empty()) return {};

    const unsigned cores = platform::usableCores();
    const std::optional<uint64_t> memory = atOnce > 0 ? std::nullopt : availableMemory();
    const std::vector<std::vector<size_t>> units =
        passes(jobs, summary, atOnce > 0 ? atOnce : encodersAtOnce(jobs.size(), cores, memory));
    // Passes shared by several jobs take the whole machine, one after another. Jobs that share
    // nothing run side by side, each on its own, as far as the machine allows.
    size_t workers = 1;
    ExportTuning unitTuning = tuning;
    if (units.size() == jobs.size() && distinctOutputs(jobs)) {
        workers = atOnce > 0 ? std::min(atOnce, jobs.size()) : jobsAtOnce(jobs.size(), cores, memory);
        if (workers > 1 && unitTuning.cores == 0) unitTuning.cores = int(std::max<size_t>(1, cores / workers));
    }

    // Stops every export under way: cancelled by the caller's token or by the first failure.
    platform::CancelToken stop;
    const auto forward = cancel.onCancel([stop]() mutable { stop.cancel(); });

    std::mutex mutex;  // guards next, failure, counts and madeFolders
    size_t next = 0;
    std::exception_ptr failure;
    std::vector<fs::path> madeFolders;  // a failed run takes back the ones it leaves empty
    std::vector<std::optional<RenderResult>> results(jobs.size());
    const auto fail = [&](std::exception_ptr error) {
        {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::move(error);
        }
        stop.cancel();
    };

    const auto render = [&](const std::vector<size_t>& unit) {
        std::vector<PreviewExporter::Output> outputs;
        for (size_t index : unit) {
            std::function<void(double)> exportProgress;
            if (progress) exportProgress = [&progress, index](double fraction) { progress(index, fraction); };
            outputs.push_back(PreviewExporter::Output{jobs[index].output, jobs[index].options, exportProgress});
        }
        PreviewExporter::ExportCounts unitCounts;
        const auto tally = [&] {
            if (!counts) return;
            std::lock_guard lock(mutex);
            counts->decodedFrames += unitCounts.decodedFrames;
            counts->decoders += unitCounts.decoders;
        };
        std::vector<ExportPlan> plans;
        try {
            plans = PreviewExporter::exportTogether(source, outputs, stop, unitTuning, &unitCounts);
        } catch (...) {
            tally();
            throw;
        }
        tally();

        for (size_t k = 0; k < unit.size(); ++k) {
            const RenderJob& job = jobs[unit[k]];
            std::optional<PreflightReport> report;
            if (!job.isSocial()) report = Preflight::check(job.output);
            auto issues = checkCaptions(job, job.options, plans[k], summary.displaySize);
            results[unit[k]] = RenderResult{job, std::move(plans[k]), std::move(report), std::move(issues)};
        }
    };

    // Each worker takes the next pass in order; starting one (the cancellation check and its
    // folders) happens under the lock, so after a failure no further pass starts.
    const auto work = [&] {
        try {
            for (;;) {
                size_t index = 0;
                {
                    std::lock_guard lock(mutex);
                    if (failure || next == units.size()) return;
                    if (stop.isCancelled()) throw ExportError::cancelled();
                    index = next++;
                    for (size_t job : units[index]) createFolder(jobs[job].output, madeFolders);
                }
                render(units[index]);
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };

    std::vector<std::thread> threads;
    try {
        for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    } catch (...) {
        fail(std::current_exception());
    }
    work();
    for (auto& thread : threads) thread.join();

    if (failure) {
        removeEmptyFolders(madeFolders);
        std::rethrow_exception(failure);
    }
    std::vector<RenderResult> done;
    done.reserve(jobs.size());
    for (auto& result : results) done.push_back(std::move(*result));
    return done;
}

}  // namespace BatchRenderer

}  // namespace reelcore
