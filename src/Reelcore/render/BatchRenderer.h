#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/render/CaptionCheck.h"
#include "Reelcore/render/Exporter.h"

namespace reelcore {

struct CaptionStrings;
struct PreviewProject;

// One file of a project's render: one language in one size, or its social version.
struct RenderJob {
    // The translation locale; absent when the project has no translations.
    std::optional<std::string> locale;
    // The App Store Connect language code; absent when none is known.
    std::optional<std::string> storeLocale;
    // The App Store target, or the social target for the social version.
    PreviewTarget target;
    // Everything the export needs, overlays already in this job's language.
    ExportOptions options;
    // The movie file to write.
    std::filesystem::path output;
    // Captions without a translation in this locale, with their untranslated texts.
    std::vector<Caption> missing;

    // "<locale or ->/<target id>", as "de/iphone" or "-/social".
    std::string id() const;
    bool isSocial() const { return target.family == DeviceFamily::social; }

    friend bool operator==(const RenderJob&, const RenderJob&) = default;
};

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

// Two jobs of one project that would write the same file; `what()` is the message the user sees.
class SameOutputError : public std::runtime_error {
public:
    SameOutputError(std::string first, std::string second, std::filesystem::path output);
    // The ids of the two jobs, the earlier first.
    const std::string& first() const { return first_; }
    const std::string& second() const { return second_; }
    const std::filesystem::path& output() const { return output_; }

private:
    std::string first_;
    std::string second_;
    std::filesystem::path output_;
};

// Renders one project into every language and size it names.
namespace BatchRenderer {

// The text on every social version; nothing in a project changes or removes it.
inline constexpr const char* watermark = "Made with Reelsmith";

// The project at `projectFile` as a flat list of jobs in render order: per locale its App Store
// files in target order, then its social version. Files go into the output folder, in a folder
// per App Store language code when there are translations (and in fastlane mode), named as
// fastlane's upload expects in fastlane mode. `summary` suggests the target when the project
// names none. `strings`, when given, takes the place of the project's "strings" file, which is
// loaded otherwise.
//
// Creates and writes nothing. Throws ProjectError (unknown target or locale, two locales with one
// App Store language), platform::paths::FolderNameError for a locale or code that cannot be a folder name,
// SameOutputError when two jobs would write one file, and whatever loading the translations throws.
std::vector<RenderJob> jobs(const PreviewProject& project, const std::filesystem::path& projectFile,
                            const SourceSummary& summary, const CaptionStrings* strings = nullptr);

// The caption check of one job's file: `options` (the job's, or changed from them) planned as
// `plan` from a recording of `sourceSize`, in the job's locale with its missing captions.
std::vector<CaptionIssue> checkCaptions(const RenderJob& job, const ExportOptions& options, const ExportPlan& plan,
                                        PixelSize sourceSize);

// Called with the index of the job in the list and the fraction of that job done, 0 … 1. Jobs
// run at the same time, so calls come from the threads of several exports, may overlap, and
// the reports of different jobs interleave; each job's own fractions rise to 1.0.
using BatchProgress = std::function<void(size_t job, double fraction)>;

// How many jobs `run` exports at the same time when left to choose: as many as leave each export
// the cores it keeps busy (one export leaves cores idle on a large machine), no more than the
// memory available holds, and at least one. `availableBytes` absent: unknown, one at a time.
size_t jobsAtOnce(size_t jobCount, unsigned cores, std::optional<uint64_t> availableBytes);

// Exports the jobs from the recording at `source`, several at the same time where the machine
// has the cores and memory (at most `atOnce`; 0 leaves it to `jobsAtOnce`), the cores split
// between them; jobs that share an output file run one after another. Jobs start in list order,
// each output's folder created just before its job starts. Every App Store file is inspected and
// preflight-checked (social versions are not), and the captions of every file are checked.
// Returns one result per job, in job order; a file that fails the preflight check is a result
// with `passed()` false, not a failure.
//
// The recording is summarised once, before any job; its failure is thrown first. The first
// failure after that (cancellation, folder creation, export, inspection) ends the run: no
// further job starts, the jobs under way are cancelled (their partial files deleted) and waited
// for, and that failure is thrown; the files of the jobs already done stay on disk. `cancel` is
// looked at before each job and by the exports themselves (ExportError cancelled).
std::vector<RenderResult> run(const std::vector<RenderJob>& jobs, const std::filesystem::path& source,
                              const BatchProgress& progress = {},
                              platform::CancelToken cancel = platform::CancelToken(),
                              const ExportTuning& tuning = ExportTuning(), size_t atOnce = 0);

// The fastlane command that uploads the previews in `outputFolder`, the path quoted for a POSIX
// shell where it needs it. fastlane itself is never run.
std::string fastlaneCommand(std::string_view outputFolder);

}  // namespace BatchRenderer

}  // namespace reelcore
