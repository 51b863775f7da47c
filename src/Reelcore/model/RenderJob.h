#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/model/Translations.h"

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

// How a render lays out its files, beyond the options they all share: which sizes, languages and
// social versions, and where they go under which names.
struct BatchLayout {
    // The App Store targets in render order; empty: the one the recording's size suggests.
    std::vector<PreviewTarget> targets;
    // The translation locales to render, each one of the translations' own; absent or empty:
    // every locale of the translations but "Base" (kept when it is the only one). Ignored without
    // translations.
    std::optional<std::vector<std::string>> locales;
    // Also the social version of every language.
    bool social = false;
    // Folders and file names as fastlane's upload expects them.
    bool fastlane = false;
    // App Store language codes per locale, in place of the automatic ones.
    std::optional<std::map<std::string, std::string>> storeLocales;
    // The folder the files go into (a folder per App Store language below it with translations or
    // fastlane names), and the name every file begins with.
    std::filesystem::path output;
    std::string baseName;
    // Files the render reads that no output may replace, besides the translations and the song
    // (which the jobs name themselves): the recording, a project file.
    std::vector<PreviewExporter::Input> inputs;

    // The App Store code of a locale: its `storeLocales` entry, else the automatic one.
    std::optional<std::string> storeLocale(const std::string& locale) const;
};

// Lays a document out as the files it renders to. Rendering them is BatchRenderer::run's.
namespace BatchRenderer {

// The text on every social version; nothing in a project changes or removes it.
inline constexpr const char* watermark = "Made with Reelsmith";

// A version's options in one language: `options` with its captions localised for `locale` (their
// language set to it; as written without translations or without a locale), and the captions
// that lack a translation there.
struct Localized {
    ExportOptions options;
    std::vector<Caption> missing;
};
Localized localized(const ExportOptions& options, const CaptionStrings* strings,
                    const std::optional<std::string>& locale);
// The social version of `options`: the social layout with the watermark, and no App Store target.
ExportOptions socialVersion(ExportOptions options);

// What every version of a project shares, as the project describes it: the App Store encoding,
// its clips (or start and duration), fit, padding, song, sound and status bar, and its captions
// and taps in its own "language"; no target.
ExportOptions options(const PreviewProject& project, const std::filesystem::path& projectFile);

// The files of a document whose versions share `options` (its target is replaced by each of the
// layout's; its overlays are the captions as written, in their own language), laid out by
// `layout`, in render order: per locale its App Store files in target order, then its social
// version. `summary` suggests the target when the layout names none; `strings` are the
// translations (none: one version per size, untranslated). Creates and writes nothing. Throws as
// the project's jobs() below, but for loading translations.
std::vector<RenderJob> jobs(const ExportOptions& options, const BatchLayout& layout, const SourceSummary& summary,
                            const CaptionStrings* strings);

// The project at `projectFile` as a flat list of jobs in render order: per locale its App Store
// files in target order, then its social version. Files go into the output folder, in a folder
// per App Store language code when there are translations (and in fastlane mode), named as
// fastlane's upload expects in fastlane mode. `summary` suggests the target when the project
// names none. `strings`, when given, takes the place of the project's "strings" file, which is
// loaded otherwise.
//
// The project's options (options() above) laid out by the project's own targets, locales, social
// switch, fastlane names, store codes and output folder through the jobs() above. Creates and
// writes nothing. Throws ProjectError (unknown target or locale, two locales with one App Store
// language), platform::paths::FolderNameError for a locale or code that cannot be a folder name,
// SameOutputError when two jobs would write one file, and whatever loading the translations throws.
std::vector<RenderJob> jobs(const PreviewProject& project, const std::filesystem::path& projectFile,
                            const SourceSummary& summary, const CaptionStrings* strings = nullptr);

// The jobs the two jobs() above lay out, without the checks of the files they would write (two
// jobs on one path, a job on a file the render reads): for drawing a version rather than writing
// it. Throws as jobs(), but for those checks.
std::vector<RenderJob> versions(const ExportOptions& options, const BatchLayout& layout, const SourceSummary& summary,
                                const CaptionStrings* strings);
std::vector<RenderJob> versions(const PreviewProject& project, const std::filesystem::path& projectFile,
                                const SourceSummary& summary, const CaptionStrings* strings = nullptr);

// Every file a render of the project reads, for the writers to keep clear of: the project file,
// the recording, each file the translations were read from (`strings`: those the render uses,
// null without any) and the song.
std::vector<PreviewExporter::Input> readFiles(const PreviewProject& project, const std::filesystem::path& projectFile,
                                              const CaptionStrings* strings);

// The fastlane command that uploads the previews in `outputFolder`, the path quoted for a POSIX
// shell where it needs it. fastlane itself is never run.
std::string fastlaneCommand(std::string_view outputFolder);

}  // namespace BatchRenderer

}  // namespace reelcore
