#include "Reelcore/model/RenderJob.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>

#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Project.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Paths.h"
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
    // No file the render reads may be replaced by one it writes, not even by its last job.
    const auto inputs = readFiles(project, projectFile, strings);
    for (const auto& job : result) PreviewExporter::refuseOverwritingInputs(job.output, inputs);
    return result;
}

std::vector<PreviewExporter::Input> readFiles(const PreviewProject& project, const fs::path& projectFile,
                                              const CaptionStrings* strings) {
    std::vector<PreviewExporter::Input> inputs{{projectFile, "project file"}, {project.sourceURL(projectFile), "recording"}};
    if (strings) {
        for (const auto& file : strings->files) inputs.push_back({file, "translations file"});
        if (strings->files.empty() && strings->url) inputs.push_back({*strings->url, "translations file"});
    }
    if (project.music) inputs.push_back({project.music->track(projectFile).url(), "song"});
    return inputs;
}

std::string fastlaneCommand(std::string_view outputFolder) {
    return "fastlane deliver --skip_metadata --skip_screenshots --skip_binary_upload --app_previews_path " +
           platform::shell::quoted(outputFolder);
}

}  // namespace BatchRenderer

}  // namespace reelcore
