#include "Reelcore/render/BatchRenderer.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Reelcore/model/Project.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/Paths.h"
#include "Reelcore/render/FrameGeometry.h"
#include "Reelcore/platform/ShellQuote.h"

namespace reelcore {

namespace fs = std::filesystem;

std::string RenderJob::id() const { return locale.value_or("-") + "/" + target.id; }

SameOutputError::SameOutputError(std::string first, std::string second, fs::path output)
    : std::runtime_error(fmt::format("The versions {} and {} would both be written to {}. Pick one locale with "
                                     "\"locales\", or map one elsewhere with \"storeLocales\".",
                                     first, second, output.string())),
      first_(std::move(first)),
      second_(std::move(second)),
      output_(std::move(output)) {}

namespace BatchRenderer {

namespace {

// The project's targets in the order of their first mention, or the one the recording suggests.
std::vector<PreviewTarget> targets(const PreviewProject& project, const SourceSummary& summary) {
    std::vector<PreviewTarget> result;
    for (const auto& name : project.targets.value_or(std::vector<std::string>{})) {
        auto target = PreviewTarget::named(name);
        if (!target) throw ProjectError::unknownTarget(name);
        if (std::find(result.begin(), result.end(), *target) == result.end()) result.push_back(std::move(*target));
    }
    if (result.empty()) result.push_back(PreviewTarget::suggested(summary.displaySize));
    return result;
}

// The locales to render; a single absent entry without translations.
std::vector<std::optional<std::string>> locales(const PreviewProject& project, const CaptionStrings* strings) {
    if (!strings) return {std::nullopt};
    const auto available = strings->locales();
    std::vector<std::optional<std::string>> result;
    if (project.locales && !project.locales->empty()) {
        for (const auto& locale : *project.locales) {
            if (std::find(available.begin(), available.end(), locale) == available.end())
                throw ProjectError::unknownLocale(locale, available);
            result.emplace_back(locale);
        }
        return result;
    }
    const bool onlyBase = available.size() == 1 && available.front() == "Base";
    for (const auto& locale : available)
        if (locale != "Base" || onlyBase) result.emplace_back(locale);
    return result;
}

// Fails for the later of two locales that would go to one App Store language.
void checkStoreLocales(const PreviewProject& project, const std::vector<std::optional<std::string>>& locales) {
    std::map<std::string, std::string> seen;
    for (const auto& locale : locales) {
        if (!locale) continue;
        auto code = project.storeLocale(*locale);
        if (!code) continue;
        auto [earlier, isNew] = seen.emplace(*code, *locale);
        if (!isNew) throw ProjectError::sameStoreLocale(*code, {earlier->second, *locale});
    }
}

// What every job shares, filled from the project.
ExportOptions templateOptions(const PreviewProject& project, const fs::path& projectFile) {
    ExportOptions options;
    options.orientation = project.orientation;
    options.start = project.start.value_or(0);
    options.duration = project.duration;
    options.clips = project.clips.value_or(std::vector<ClipRange>{});
    options.fit = project.fit.value_or(FitMode::fill);
    options.padShortClips = project.pad.value_or(false);
    if (project.music) options.music = project.music->track(projectFile);
    options.muteRecording = project.muteRecording.value_or(false);
    options.cleanStatusBar = project.cleanStatusBar.value_or(false);
    options.encoding = EncodingSettings::appStore;
    return options;
}

// Fails for the later of two jobs with one output file.
void checkOutputs(const std::vector<RenderJob>& jobs) {
    std::map<fs::path, const RenderJob*> seen;
    for (const auto& job : jobs) {
        auto [earlier, isNew] = seen.emplace(job.output.lexically_normal(), &job);
        if (!isNew) throw SameOutputError(earlier->second->id(), job.id(), job.output);
    }
}

}  // namespace

std::vector<RenderJob> jobs(const PreviewProject& project, const fs::path& projectFile, const SourceSummary& summary,
                            const CaptionStrings* strings) {
    const fs::path folder = projectFile.parent_path();
    const std::string base = project.sourceURL(projectFile).stem().string();

    std::optional<CaptionStrings> loaded;
    if (!strings && project.strings) {
        loaded = CaptionStrings::load(PreviewProject::resolve(*project.strings, folder));
        strings = &*loaded;
    }
    const fs::path output = PreviewProject::resolve(project.output.value_or("app-previews"), folder);
    const bool fastlane = project.fastlane.value_or(false);
    const auto targetList = targets(project, summary);
    const auto localeList = locales(project, strings);
    checkStoreLocales(project, localeList);
    const ExportOptions common = templateOptions(project, projectFile);
    const Overlays overlays = project.overlays();

    std::vector<RenderJob> result;
    for (const auto& locale : localeList) {
        auto localized = overlays.localized(strings, locale);
        const auto storeLocale = project.storeLocale(locale ? *locale : project.language.value_or("en"));

        // The folder of this locale's files; its name comes from the project or the translations.
        std::optional<std::string> folderName;
        if (locale)
            folderName = storeLocale.value_or(*locale);
        else if (fastlane && storeLocale)
            folderName = storeLocale;
        if (folderName) platform::paths::requireFolderName(*folderName, storeLocale ? "App Store language" : "Locale");
        const fs::path localeFolder = folderName ? output / *folderName : output;

        const auto job = [&](PreviewTarget target, ExportOptions options, fs::path file) {
            options.overlays = localized.overlays;
            result.push_back(RenderJob{locale, storeLocale, std::move(target), std::move(options), std::move(file),
                                       localized.missing});
        };
        for (const auto& target : targetList) {
            ExportOptions options = common;
            options.target = target;
            options.layout = OutputLayout::appStore();
            const std::string name = fastlane ? target.storePreviewType().value_or(target.id) : target.id;
            job(target, std::move(options), localeFolder / (base + "-" + name + ".mp4"));
        }
        if (project.social.value_or(false)) {
            ExportOptions options = common;
            options.layout = OutputLayout::social(watermark);
            const fs::path socialFolder =
                fastlane ? output / "social" / folderName.value_or("default") : localeFolder;
            job(PreviewTarget::social, std::move(options), socialFolder / (base + "-social.mp4"));
        }
    }
    checkOutputs(result);
    return result;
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

// Jobs that write one file cannot run side by side.
bool distinctOutputs(const std::vector<RenderJob>& jobs) {
    std::set<fs::path> outputs;
    for (const auto& job : jobs)
        if (!outputs.insert(job.output.lexically_normal()).second) return false;
    return true;
}

void createFolder(const fs::path& output) {
    const fs::path folder = output.parent_path();
    if (folder.empty()) return;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw platform::files::WriteError(platform::files::lastComponent(folder), error);
}

}  // namespace

size_t jobsAtOnce(size_t jobCount, unsigned cores, std::optional<uint64_t> availableBytes) {
    if (!availableBytes) return 1;
    const uint64_t byMemory = *availableBytes / 4 * 3 / bytesPerExport;
    const uint64_t byCores = cores / coresPerExport;
    return size_t(std::max<uint64_t>(1, std::min({uint64_t(jobCount), byCores, byMemory})));
}

std::vector<RenderResult> run(const std::vector<RenderJob>& jobs, const fs::path& source, const BatchProgress& progress,
                              platform::CancelToken cancel, const ExportTuning& tuning, size_t atOnce) {
    const SourceSummary summary = PreviewExporter::summary(source);
    if (jobs.empty()) return {};

    const unsigned cores = platform::usableCores();
    size_t workers = atOnce > 0 ? std::min(atOnce, jobs.size()) : jobsAtOnce(jobs.size(), cores, availableMemory());
    if (!distinctOutputs(jobs)) workers = 1;
    ExportTuning jobTuning = tuning;
    if (workers > 1 && jobTuning.cores == 0) jobTuning.cores = int(std::max<size_t>(1, cores / workers));

    // Stops every export under way: cancelled by the caller's token or by the first failure.
    platform::CancelToken stop;
    const auto forward = cancel.onCancel([stop]() mutable { stop.cancel(); });

    std::mutex mutex;  // guards next and failure
    size_t next = 0;
    std::exception_ptr failure;
    std::vector<std::optional<RenderResult>> results(jobs.size());
    const auto fail = [&](std::exception_ptr error) {
        {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::move(error);
        }
        stop.cancel();
    };

    const auto render = [&](size_t index) {
        const RenderJob& job = jobs[index];
        std::function<void(double)> exportProgress;
        if (progress) exportProgress = [&progress, index](double fraction) { progress(index, fraction); };
        ExportPlan plan =
            PreviewExporter::exportPreview(source, job.output, job.options, exportProgress, stop, jobTuning);

        std::optional<PreflightReport> report;
        if (!job.isSocial()) report = Preflight::check(job.output);

        auto issues = checkCaptions(job, job.options, plan, summary.displaySize);
        results[index] = RenderResult{job, std::move(plan), std::move(report), std::move(issues)};
    };

    // Each worker takes the next job in list order; starting one (the cancellation check and its
    // folder) happens under the lock, so after a failure no further job starts.
    const auto work = [&] {
        try {
            for (;;) {
                size_t index = 0;
                {
                    std::lock_guard lock(mutex);
                    if (failure || next == jobs.size()) return;
                    if (stop.isCancelled()) throw ExportError::cancelled();
                    index = next++;
                    createFolder(jobs[index].output);
                }
                render(index);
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

    if (failure) std::rethrow_exception(failure);
    std::vector<RenderResult> done;
    done.reserve(jobs.size());
    for (auto& result : results) done.push_back(std::move(*result));
    return done;
}

std::string fastlaneCommand(std::string_view outputFolder) {
    return "fastlane deliver --skip_metadata --skip_screenshots --skip_binary_upload --app_previews_path " +
           platform::shell::quoted(outputFolder);
}

}  // namespace BatchRenderer

}  // namespace reelcore
