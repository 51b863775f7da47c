#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "Reelcore/model/Project.h"
#include "Reelcore/render/BatchRenderer.h"
#include "reelcut/Arguments.h"

namespace reelcut {

// A project file as read from the command line.
struct LoadedProject {
    reelcore::PreviewProject project;
    // The project file's absolute path; the project's own paths are relative to its folder.
    std::filesystem::path file;
};

// Reads the project named by the first positional word. Throws CLIError without one, and what
// reading the project throws.
LoadedProject loadProject(const Arguments& arguments);

// `reelcut render <project.json> [--locale <code>] [--fastlane] [--json]`: every language and size
// of a project, each App Store file checked; 0 when all pass, 1 when App Store Connect would
// reject any of them.
int render(const Arguments& arguments);

// Captions found by their ids (the first of several with one id), for the lines that name the
// caption an issue is about.
class CaptionsByID {
public:
    explicit CaptionsByID(const std::vector<reelcore::Caption>& captions);
    // Null when no caption has the id.
    const reelcore::Caption* find(const reelcore::Uuid& id) const;

private:
    std::unordered_map<reelcore::Uuid, const reelcore::Caption*> byID_;
};

// "<project file>: 4 files · 2 languages × 2 sizes".
std::string renderHeader(const std::string& projectName, const std::vector<reelcore::RenderJob>& jobs,
                         bool useColor);

// The lines after the run: per result its file (relative to `projectFolder`) with its mark, its
// failures and its caption warnings; then an empty line, the totals and, when App Store
// Connect would reject files, how many. `captions` are the project's own, for the labels.
std::vector<std::string> resultLines(const std::vector<reelcore::RenderResult>& results,
                                     const std::vector<reelcore::Caption>& captions,
                                     const std::filesystem::path& projectFolder, double seconds, bool useColor);

// One JSON row per result, pretty with sorted keys and "/" unescaped.
std::string resultsJSON(const std::vector<reelcore::RenderResult>& results);

}  // namespace reelcut
