/*
 * Plans the renders of a project: which versions to make, with which options, and into which
 * files; the rendering itself happens elsewhere. The overloads that take a project derive
 * ExportOptions and a BatchLayout from it, load its translations if the caller gave none, and hand
 * over to the overloads that take those parts. There versions builds one job for each pair of
 * locale and target, plus a social one per locale if asked for. jobs calls versions and then
 * refuses a plan in which two jobs share an output or an output would replace an input. Callers of
 * versions alone get no such check.
 */
#include "Reelcore/model/RenderJob.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>

#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Project.h"
#include "Reelcore/model/StoreLocales.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Paths.h"
#include "Reelcore/platform/ShellQuote.h"
#include "Reelcore/platform/TextUtil.h"

namespace reelcore {

namespace fs = std::filesystem;

// Names a version in messages, for example "de/iphone", or "-/iphone" when there is no locale.
std::string RenderJob::id() const { return locale.value_or("-") + "/" + target.id; }

// The base class is initialised before the members, so the message still sees the parameters
// intact; only afterwards are they moved into first_, second_ and output_. The message shows
// escaped text, the members keep the raw values.
SameOutputError::SameOutputError(std::string first, std::string second, fs::path output)
    : std::runtime_error(fmt::format("The versions {} and {} would both be written to {}. Pick one locale with "
                                     "\"locales\", or map one elsewhere with \"storeLocales\".",
                                     platform::text::escapedControls(first), platform::text::escapedControls(second),
                                     platform::text::escapedControls(output.string()))),
      first_(std::move(first)),
      second_(std::move(second)),
      output_(std::move(output)) {}

// Follows the same rule as PreviewProject::storeLocale, for callers that have a layout but no
// project. The two have to stay in step.
std::optional<std::string> BatchLayout::storeLocale(const std::string& locale) const {
    if (storeLocales)
        if (auto it = storeLocales->find(locale); it != storeLocales->end()) return it->second;
    return AppStoreLocale::code(locale);
}

namespace BatchRenderer {

namespace {

// The project's targets in the order of their first mention.
std::vector<PreviewTarget> targets(const PreviewProject& project) {
    std::vector<PreviewTarget> result;
    // An absent list gives an empty result, which versions later replaces with the target
    // suggested for the recording's size.
    for (const auto& name : project.targets.value_or(std::vector<std::string>{})) {
        auto target = PreviewTarget::named(name);
        if (!target) throw ProjectError::unknownTarget(name);
        // Duplicates are dropped by comparing the targets found, not the names, since a repeated
        // target would produce the same output file twice.
        if (std::find(result.begin(), result.end(), *target) == result.end()) result.push_back(std::move(*target));
    }
    return result;
}

// The locales to render; a single absent entry without translations.
std::vector<std::optional<std::string>> locales(const BatchLayout& layout, const CaptionStrings* strings) {
    // One empty entry rather than an empty list, so that the loop in versions still runs once and
    // makes the files without a locale.
    if (!strings) return {std::nullopt};
    const auto available = strings->locales();
    std::vector<std::optional<std::string>> result;
    // An empty list counts as absent and means all locales. Otherwise the project's own order is
    // kept, and a locale the translations lack is an error rather than skipped.
    if (layout.locales && !layout.locales->empty()) {
        for (const auto& locale : *layout.locales) {
            if (std::find(available.begin(), available.end(), locale) == available.end())
                throw ProjectError::unknownLocale(locale, available);
            result.emplace_back(locale);
        }
        return result;
    }
    // "Base" is rendered by default only when nothing else exists: Base and de give just de, Base
    // alone gives Base. A project can still ask for it by listing it in its locales.
    const bool onlyBase = available.size() == 1 && available.front() == "Base";
    for (const auto& locale : available)
        if (locale != "Base" || onlyBase) result.emplace_back(locale);
    return result;
}

// Fails for the later of two locales that would go to one App Store language.
void checkStoreLocales(const BatchLayout& layout, const std::vector<std::optional<std::string>>& locales) {
    std::map<std::string, std::string> seen;
    for (const auto& locale : locales) {
        if (!locale) continue;
        auto code = layout.storeLocale(*locale);
        // A locale without a store code can't clash here; its folder takes the locale's own name,
        // and checkOutputs covers what remains.
        if (!code) continue;
        // emplace keeps the entry that is already there, so on a clash `earlier` still holds the
        // first locale. If "storeLocales" sends both de and at to de-DE, the error lists de, then
        // at.
        auto [earlier, isNew] = seen.emplace(*code, *locale);
        if (!isNew) throw ProjectError::sameStoreLocale(*code, {earlier->second, *locale});
    }
}

// Each file the translations were read from (none without translations).
void addTranslationFiles(std::vector<PreviewExporter::Input>& inputs, const CaptionStrings* strings) {
    if (!strings) return;
    for (const auto& file : strings->files) inputs.push_back({file, "translations file"});
    // The single url is only a fallback for translations that list no files.
    if (strings->files.empty() && strings->url) inputs.push_back({*strings->url, "translations file"});
}

// Fails for the later of two jobs with one output file.
void checkOutputs(const std::vector<RenderJob>& jobs) {
    std::map<fs::path, const RenderJob*> seen;
    for (const auto& job : jobs) {
        // Paths are compared in normal form, so "out/./a.mp4" and "out/a.mp4" count as one file.
        // This catches clashes that checkStoreLocales can't see, such as two targets that share
        // one store preview type under fastlane names.
        auto [earlier, isNew] = seen.emplace(job.output.lexically_normal(), &job);
        if (!isNew) throw SameOutputError(earlier->second->id(), job.id(), job.output);
    }
}

}  // namespace

// Copies the options and replaces only their overlays, so trims, music and encoding are the same
// in each language. The captions without a translation travel along in the result for the caller
// to report.
Localized localized(const ExportOptions& options, const CaptionStrings* strings,
                    const std::optional<std::string>& locale) {
    Overlays::Localized captions = options.overlays.localized(strings, locale);
    Localized result{options, std::move(captions.missing)};
    result.options.overlays = std::move(captions.overlays);
    return result;
}

// Works on its own copy. The target is cleared because the social layout, not an App Store target,
// decides the format here.
ExportOptions socialVersion(ExportOptions options) {
    options.target.reset();
    options.layout = OutputLayout::social(watermark);
    return options;
}

// Fills in the project's defaults except for orientation, duration and music, which stay absent if
// the project leaves them out. Target and layout aren't set from the project at this point:
// versions chooses them for each job.
ExportOptions options(const PreviewProject& project, const fs::path& projectFile) {
    ExportOptions options;
    options.orientation = project.orientation;
    options.start = project.start.value_or(0);
    options.duration = project.duration;
    options.clips = project.clips.value_or(std::vector<ClipRange>{});
    options.fit = project.fit.value_or(FitMode::fill);
    options.padShortClips = project.pad.value_or(false);
    options.overlays = project.overlays();
    if (project.music) options.music = project.music->track(projectFile);
    options.muteRecording = project.muteRecording.value_or(false);
    options.cleanStatusBar = project.cleanStatusBar.value_or(false);
    options.encoding = EncodingSettings::appStore;
    return options;
}

// Jobs come out grouped by locale, the targets in list order and the social version last. Two
// locales, two targets and the social switch give 2 × (2 + 1) = 6 jobs.
std::vector<RenderJob> versions(const ExportOptions& options, const BatchLayout& layout, const SourceSummary& summary,
                                const CaptionStrings* strings) {
    std::vector<PreviewTarget> targetList = layout.targets;
    if (targetList.empty()) targetList.push_back(PreviewTarget::suggested(summary.displaySize));
    const auto localeList = locales(layout, strings);
    // Runs before the first job is built, because locales with the same store code would share one
    // folder and so the same file names.
    checkStoreLocales(layout, localeList);

    std::vector<RenderJob> result;
    for (const auto& locale : localeList) {
        Localized version = localized(options, strings, locale);
        // Without a locale the captions' own language names the App Store language.
        const auto storeLocale = layout.storeLocale(locale ? *locale : options.overlays.language.value_or("en"));

        // The folder of this locale's files; its name comes from the layout or the translations.
        std::optional<std::string> folderName;
        // A version with a locale gets a folder in either layout, named by the store code or,
        // failing that, by the locale. Without a locale only the fastlane layout needs one;
        // otherwise the files lie directly in the output folder.
        if (locale)
            folderName = storeLocale.value_or(*locale);
        else if (layout.fastlane && storeLocale)
            folderName = storeLocale;
        // The name has to be checked before it is joined: std::filesystem drops the left side when
        // the right one is absolute, so such a name would lead out of the output folder.
        if (folderName) platform::paths::requireFolderName(*folderName, storeLocale ? "App Store language" : "Locale");
        const fs::path localeFolder = folderName ? layout.output / *folderName : layout.output;

        // Adds a job with what all versions of this locale share. It refers to the loop's
        // variables, so it may be used only within the current pass.
        const auto job = [&](PreviewTarget target, ExportOptions jobOptions, fs::path file) {
            result.push_back(
                RenderJob{locale, storeLocale, std::move(target), std::move(jobOptions), std::move(file), version.missing});
        };
        for (const auto& target : targetList) {
            // Each target starts from a fresh copy, since the previous one was moved into its job.
            ExportOptions appStore = version.options;
            appStore.target = target;
            appStore.layout = OutputLayout::appStore();
            // With fastlane the file carries the store's preview type; a target that has none
            // keeps its id. For the recording take1 and the target iphone, the plain layout gives
            // "take1-iphone.mp4".
            const std::string name = layout.fastlane ? target.storePreviewType().value_or(target.id) : target.id;
            job(target, std::move(appStore), localeFolder / (layout.baseName + "-" + name + ".mp4"));
        }
        if (layout.social) {
            // In the fastlane layout the social files get a tree of their own, so they don't mix
            // with the App Store previews in the locale folders. "default" steps in when there is
            // neither a locale nor a store code.
            const fs::path socialFolder =
                layout.fastlane ? layout.output / "social" / folderName.value_or("default") : localeFolder;
            job(PreviewTarget::social, socialVersion(version.options),
                socialFolder / (layout.baseName + "-social.mp4"));
        }
    }
    return result;
}

std::vector<RenderJob> jobs(const ExportOptions& options, const BatchLayout& layout, const SourceSummary& summary,
                            const CaptionStrings* strings) {
    std::vector<RenderJob> result = versions(options, layout, summary, strings);
    // Both checks run on the finished list before it is returned, so a clash in the last job stops
    // the batch before the first one is rendered.
    checkOutputs(result);
    // No file the render reads may be replaced by one it writes, not even by its last job. Nobody
    // named the file: the message names it from the folder that holds the output folder
    // ("app-previews/de-DE/take1-iphone.mp4").
    std::vector<PreviewExporter::Input> inputs = layout.inputs;
    addTranslationFiles(inputs, strings);
    if (options.music) inputs.push_back({options.music->url(), "song"});
    // Empty when the output folder is a bare relative name such as "app-previews"; the job's path
    // already starts at that folder then and is shown whole.
    const fs::path above = layout.output.lexically_normal().parent_path();
    for (const auto& job : result) {
        const fs::path file = job.output.lexically_normal();
        PreviewExporter::refuseOverwritingInputs(job.output, inputs,
                                                 (above.empty() ? file : file.lexically_relative(above)).string());
    }
    return result;
}

namespace {

// How the project lays its files out: its targets, locales, social switch, fastlane names, store
// codes and output folder, and the files it reads.
BatchLayout projectLayout(const PreviewProject& project, const fs::path& projectFile) {
    const fs::path folder = projectFile.parent_path();
    BatchLayout layout;
    layout.output = PreviewProject::resolve(project.output.value_or("app-previews"), folder);
    layout.fastlane = project.fastlane.value_or(false);
    // Throws for an unknown target, so a misspelt one ends the planning before any job is made.
    layout.targets = targets(project);
    layout.locales = project.locales;
    layout.social = project.social.value_or(false);
    layout.storeLocales = project.storeLocales;
    // Output files are named after the recording without its extension: "raw/take1.mov" gives
    // "take1".
    layout.baseName = project.sourceURL(projectFile).stem().string();
    layout.inputs = {{projectFile, "project file"}, {project.sourceURL(projectFile), "recording"}};
    // A translations file named by the project is read by the render, whoever loaded it.
    if (project.strings) layout.inputs.push_back({PreviewProject::resolve(*project.strings, folder), "translations file"});
    return layout;
}

// The project's translations when `strings` are not given and the project names some.
std::optional<CaptionStrings> unlessGiven(const PreviewProject& project, const fs::path& projectFile,
                                          const CaptionStrings* strings) {
    // Translations passed by the caller win, even if the project names a file. The empty result
    // tells the caller to go on with its own pointer, which may be null.
    if (strings || !project.strings) return std::nullopt;
    return CaptionStrings::load(PreviewProject::resolve(*project.strings, projectFile.parent_path()));
}

}  // namespace

std::vector<RenderJob> jobs(const PreviewProject& project, const fs::path& projectFile, const SourceSummary& summary,
                            const CaptionStrings* strings) {
    // Kept in a local variable because the call below receives only a pointer to it; the
    // translations must live until the jobs are built.
    const std::optional<CaptionStrings> loaded = unlessGiven(project, projectFile, strings);
    return jobs(options(project, projectFile), projectLayout(project, projectFile), summary,
                loaded ? &*loaded : strings);
}

// Prepares its input exactly as the jobs overload above does, but returns the plan without the
// checks for shared or overwritten files.
std::vector<RenderJob> versions(const PreviewProject& project, const fs::path& projectFile,
                                const SourceSummary& summary, const CaptionStrings* strings) {
    const std::optional<CaptionStrings> loaded = unlessGiven(project, projectFile, strings);
    return versions(options(project, projectFile), projectLayout(project, projectFile), summary,
                    loaded ? &*loaded : strings);
}

// Loads nothing: the translation files listed are those that `strings` was read from, so the
// caller has to pass the translations for them to appear.
std::vector<PreviewExporter::Input> readFiles(const PreviewProject& project, const fs::path& projectFile,
                                              const CaptionStrings* strings) {
    std::vector<PreviewExporter::Input> inputs{{projectFile, "project file"}, {project.sourceURL(projectFile), "recording"}};
    addTranslationFiles(inputs, strings);
    if (project.music) inputs.push_back({project.music->track(projectFile).url(), "song"});
    return inputs;
}

// Only builds the text of the command. The folder is quoted for the shell, so that a path with
// spaces remains a single argument; the skip options restrict the upload to the previews.
std::string fastlaneCommand(std::string_view outputFolder) {
    return "fastlane deliver --skip_metadata --skip_screenshots --skip_binary_upload --app_previews_path " +
           platform::shell::quoted(outputFolder);
}

}  // namespace BatchRenderer

}  // namespace reelcore
