/*
 * Renders a project's movies and reports on them. The project is loaded, command-line options
 * override parts of the loaded copy, and the project and a summary of its recording are expanded
 * into jobs. Each job is checked before the batch starts, and the batch runs under an Interruption
 * so that a signal cancels it. The results then become either coloured text lines or one JSON
 * array, built by functions that return text and leave the printing to render. The exit code is 1
 * when a result did not pass.
 */
#include "reelcut/RenderCommand.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/render/Exporter.h"
#include "reelcut/Interruption.h"
#include "reelcut/Output.h"

namespace reelcut {

namespace fs = std::filesystem;
using namespace reelcore;

namespace {

// Adds an "s" for every count but 1: "0 files", "1 file", "2 files". The noun must therefore form
// its plural that way.
std::string counted(size_t count, std::string_view noun) {
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

// The caption an issue is about: its key, or its text, in double quotes.
std::string captionLabel(const CaptionsByID& captions, const Uuid& id) {
    // An issue may name an id that the project's captions do not hold; the bare word then stands
    // in for the label.
    const Caption* caption = captions.find(id);
    if (!caption) return "caption";
    return "\"" + caption->lookupKey() + "\"";
}

// A result without a report gets a neutral dot, since it was neither passed nor failed by one.
std::string mark(const RenderResult& result, bool useColor) {
    if (!result.report) return colored("\u00B7", Color::cyan, useColor);
    if (result.report->passed()) return colored("\u2713", Color::green, useColor);
    return colored("\u2717", Color::red, useColor);
}

}  // namespace

// Stores pointers into the given vector, which must outlive this index and not be resized
// meanwhile. When two captions share an id, the first one stays.
CaptionsByID::CaptionsByID(const std::vector<Caption>& captions) {
    for (const Caption& caption : captions) byID_.try_emplace(caption.id, &caption);
}

// Returns null for an unknown id, which callers have to test for.
const Caption* CaptionsByID::find(const Uuid& id) const {
    const auto it = byID_.find(id);
    return it == byID_.end() ? nullptr : it->second;
}

LoadedProject loadProject(const Arguments& arguments) {
    if (arguments.positional.empty()) throw CLIError("needs a project file (reelcut init <recording> makes one)");
    // Made absolute because the file's parent folder is later the base for the output paths.
    // Normalising works on the text alone: `/a/b/../p.json` becomes `/a/p.json`.
    const fs::path file = fs::absolute(arguments.positional.front()).lexically_normal();
    return LoadedProject{PreviewProject::load(file), file};
}

// Sets count each language and size once, so two languages in two sizes give "4 files · 2
// languages × 2 sizes". Jobs without a locale share one empty entry and together count as one
// language.
std::string renderHeader(const std::string& projectName, const std::vector<RenderJob>& jobs, bool useColor) {
    std::set<std::optional<std::string>> locales;
    std::set<std::string> targets;
    for (const auto& job : jobs) {
        locales.insert(job.locale);
        targets.insert(job.target.id);
    }
    return colored(shownName(projectName), Color::bold, useColor) + ": " + counted(jobs.size(), "file") + " \u00B7 " +
           counted(locales.size(), "language") + " \u00D7 " + counted(targets.size(), "size");
}

// Builds the lines without printing them. Each result gives its own line, followed by its indented
// notes; a blank line and the totals close the list.
std::vector<std::string> resultLines(const std::vector<RenderResult>& results, const std::vector<Caption>& projectCaptions,
                                     const fs::path& projectFolder, double seconds, bool useColor) {
    const CaptionsByID captions(projectCaptions);
    std::vector<std::string> lines;
    size_t warnings = 0;
    size_t rejected = 0;
    for (const auto& result : results) {
        const RenderJob& job = result.job;
        lines.push_back("  " + mark(result, useColor) + " " +
                        shownName(PreviewProject::relativePath(job.output, projectFolder)));
        // Applies only to a job that has a locale with no store counterpart and is not a social
        // one.
        if (job.locale && !job.storeLocale && !job.isSocial())
            lines.push_back(colored("      " + shownName(*job.locale) +
                                        " isn't an App Store language; App Store Connect has nowhere to put this file",
                                    Color::yellow, useColor));
        if (result.report) {
            const auto failures = result.report->failures();
            // Counts files, not failures: a file with three failures adds 1 here but three lines
            // below.
            if (!failures.empty()) ++rejected;
            for (const auto& failure : failures)
                lines.push_back(colored("      " + failure.title + ": " + failure.value + " \u2014 expected " +
                                            failure.expected,
                                        Color::red, useColor));
        }
        for (const auto& issue : result.issues) {
            // Other issues are left out of the text and the total, while resultsJSON passes on the
            // whole list.
            if (issue.status != CheckResult::Status::warn) continue;
            ++warnings;
            lines.push_back(colored("      ! " + captionLabel(captions, issue.captionID) + ": " + issue.message,
                                    Color::yellow, useColor));
        }
    }
    lines.emplace_back();
    // The time is rounded to whole seconds, so 59.6 shows as "60 s".
    std::string totals = fmt::format("Rendered {} in {:.0f} s", counted(results.size(), "file"), seconds);
    if (warnings > 0) totals += colored(" \u00B7 " + counted(warnings, "caption warning"), Color::yellow, useColor);
    lines.push_back(std::move(totals));
    if (rejected > 0)
        lines.push_back(colored(counted(rejected, "file") + " App Store Connect will reject", Color::boldRed, useColor));
    return lines;
}

std::string resultsJSON(const std::vector<RenderResult>& results) {
    auto rows = nlohmann::json::array();
    for (const auto& result : results) {
        auto row = nlohmann::json::object();
        // Both locale keys are left out when unset rather than written as null.
        if (result.job.locale) row["locale"] = *result.job.locale;
        if (result.job.storeLocale) row["storeLocale"] = *result.job.storeLocale;
        row["target"] = result.job.target.id;
        row["file"] = result.job.output.string();
        row["passed"] = result.passed();
        // Stays an empty array when there is no report or nothing failed, so a reader finds the
        // key in every row.
        auto problems = nlohmann::json::array();
        if (result.report)
            for (const auto& failure : result.report->failures()) problems.push_back(failure.title + ": " + failure.value);
        row["problems"] = std::move(problems);
        row["captionIssues"] = result.issues;
        rows.push_back(std::move(row));
    }
    // Names from the file system and from translations need not be UTF-8: ill-formed bytes
    // become U+FFFD, as in the check's report, instead of failing the run after every movie.
    return rows.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

int render(const Arguments& arguments) {
    // Named, not a structured binding: the run below captures both, which Clang 14 does not allow
    // for bindings.
    LoadedProject loaded = loadProject(arguments);
    PreviewProject& project = loaded.project;
    const fs::path& projectFile = loaded.file;
    // Replaces the project's whole list, so only this language is planned; it has to happen before
    // the jobs are made.
    if (auto locale = arguments.option("locale")) project.locales = std::vector<std::string>{*locale};
    // The flag can only switch this on; without it the project's own value stands.
    if (arguments.has("fastlane")) project.fastlane = true;
    const bool json = arguments.has("json");
    const bool useColor = outputSettings().useColor;

    const fs::path recording = project.sourceURL(projectFile);
    std::vector<RenderResult> results;
    std::chrono::duration<double> elapsed{};
    {
        // Made before the batch starts its work, as Interruption requires. The enclosing block
        // ends its life before the results are printed, so signals act as usual again by then;
        // results and elapsed are declared outside the block to outlast it.
        Interruption interruption;
        interruption.run([&] {
            const SourceSummary summary = PreviewExporter::summary(recording);
            const auto jobs = BatchRenderer::jobs(project, projectFile, summary);
            // Every file is looked at before the header is printed.
            for (const auto& job : jobs) PreviewExporter::checkBeforeExport(recording, job.output, job.options);
            if (!json) printLine(renderHeader(platform::files::lastComponent(projectFile), jobs, useColor));

            const auto started = std::chrono::steady_clock::now();
            try {
                // Jobs run side by side: the bar shows the run's fraction, whichever job reports,
                // one report at a time so that a later bar never shows less.
                BatchRenderer::RunProgress overall(jobs.size());
                std::mutex mutex;
                results = BatchRenderer::run(
                    jobs, recording,
                    [&](size_t index, double fraction) {
                        // Held over both the update and the drawing. The lock inside progressBar
                        // covers just the write, so without this one two reports could be drawn in
                        // the opposite order to their updates.
                        std::lock_guard lock(mutex);
                        progressBar(overall.update(index, fraction));
                    },
                    interruption.token());
            } catch (...) {
                // The bar ends without a line feed, so it is erased before the error travels on;
                // otherwise a message would follow it on the same line.
                clearProgressLine();
                throw;
            }
            clearProgressLine();
            elapsed = std::chrono::steady_clock::now() - started;
        });
    }

    const bool anyRejected =
        std::any_of(results.begin(), results.end(), [](const RenderResult& result) { return !result.passed(); });
    if (json) {
        // JSON mode prints nothing but the array: the header is skipped above, and the upload hint
        // below is never reached.
        printLine(resultsJSON(results));
        return anyRejected ? 1 : 0;
    }
    for (const auto& line :
         resultLines(results, project.captions.value_or(std::vector<Caption>{}), projectFile.parent_path(),
                     elapsed.count(), useColor))
        printLine(line);
    // Leaves before the upload hint, so a run with a rejected file never suggests uploading.
    if (anyRejected) return 1;

    if (project.fastlane.value_or(false)) {
        // The folder is resolved against the project's folder but printed relative to the current
        // one, where the user would run the command.
        const fs::path output = PreviewProject::resolve(project.output.value_or("app-previews"), projectFile.parent_path());
        printLine("Upload with:");
        printLine("  " + shownName(BatchRenderer::fastlaneCommand(PreviewProject::relativePath(output, fs::current_path()))));
    }
    return 0;
}

}  // namespace reelcut
