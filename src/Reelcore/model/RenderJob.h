#pragma once

#include <cstddef>
#include <filesystem>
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

// Lays a project out as the files it renders to. Rendering them is BatchRenderer::run's.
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
