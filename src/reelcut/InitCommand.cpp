/*
 * Turns a recording into a starter project file. The recording is summarised first, and its
 * duration and display size choose the target, the clip length, the padding and the status-bar
 * setting. Captions and a tap with fixed times are added for the user to edit. The file is written
 * only under a name that is still free, and the closing lines print the commands to run next.
 */
#include "reelcut/InitCommand.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Project.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/ShellQuote.h"
#include "reelcut/Output.h"

namespace reelcut {

namespace fs = std::filesystem;
using namespace reelcore;

namespace {

// The captions and the tap a new project starts with, for the user to rewrite and move.
std::vector<Caption> starterCaptions() {
    return {
        Caption{.key = "preview.caption.1", .text = "Say what the app does here", .start = 0.5, .end = 4},
        Caption{.key = "preview.caption.2", .text = "One idea per caption", .start = 5, .end = 9},
    };
}

std::vector<TapMarker> starterTaps() { return {TapMarker{.time = 2, .x = 0.5, .y = 0.5}}; }

// take1.mov becomes take1.preview.json beside it.
fs::path defaultProjectPath(const fs::path& recording) {
    // Only the last extension is replaced: `a.b.mov` becomes `a.b.preview.json`.
    fs::path path = recording;
    path.replace_extension(".preview.json");
    return path;
}

}  // namespace

int initProject(const Arguments& arguments) {
    if (arguments.positional.empty()) throw CLIError("init needs a recording");
    const fs::path recording = fs::absolute(arguments.positional.front());
    const SourceSummary summary = PreviewExporter::summary(recording);

    const fs::path projectURL =
        fs::absolute(arguments.option("output").value_or(defaultProjectPath(arguments.positional.front()).string()));
    const std::string projectName = platform::files::lastComponent(projectURL);
    const std::string alreadyExists = shownName(projectName) + " already exists";
    std::error_code ignored;
    // The link itself is examined, not its target, so a dangling symlink counts as taken too. If
    // the lookup fails, the name counts as free and writeNew has the last word.
    if (fs::exists(fs::symlink_status(projectURL, ignored))) throw CLIError(alreadyExists);

    const double d = summary.duration;
    PreviewProject project(PreviewProject::relativePath(recording, projectURL.parent_path()));
    const PreviewTarget& target = PreviewTarget::suggested(summary.displaySize);
    project.targets = std::vector<std::string>{target.id};
    project.start = 0;
    project.duration = PreviewExporter::defaultClip(d).length();
    // Padding starts switched on only for a recording strictly shorter than the lower bound; one
    // of exactly that length starts without it.
    project.pad = d < PreviewRules::durationRange.lowerBound;
    project.captionStyle = CaptionStyle::light;
    project.captions = starterCaptions();
    project.taps = starterTaps();
    project.social = false;
    if (PreviewExporter::isPhoneScreenRecording(recording) && PreviewExporter::canCleanStatusBar(summary.displaySize))
        project.cleanStatusBar = true;

    // The check above gives the plain message; this keeps a file that appeared since then.
    try {
        project.writeNew(projectURL);
    } catch (const platform::files::WriteError& error) {
        // Only the lost race for the name gets the plain message; every other write error goes on
        // unchanged.
        if (error.code() == std::errc::file_exists) throw CLIError(alreadyExists);
        throw;
    }

    // Quoted for the shell first, then escaped for the terminal, because the name is printed
    // inside commands meant to be copied.
    const std::string word = shownName(platform::shell::quoted(projectName));
    printLine("Wrote " + shownName(projectName));
    printLine("  " + shownName(project.source) + " \u00B7 " + summary.displaySize.description() + " \u2192 " + target.name);
    printLine("  Edit the captions (times are seconds into the recording), then:");
    // Second 2 is the starter tap's time and lies within the first starter caption (0.5 to 4).
    printLine("    reelcut frame " + word + " --at 2 -o frame.png   # look at one frame");
    printLine("    reelcut render " + word);
    printLine("  For other languages add \"strings\": \"Previews.xcstrings\" (keys as in \"key\").");
    printLine("  Every key and translation file: \"The project file\" in Reelsmith's README.md.");
    return 0;
}

}  // namespace reelcut
