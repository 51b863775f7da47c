#include "reelcut/FrameCommand.h"

#include <algorithm>

#include "Reelcore/model/Format.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/render/BatchRenderer.h"
#include "Reelcore/render/Stills.h"
#include "reelcut/Output.h"
#include "reelcut/RenderCommand.h"

namespace reelcut {

namespace fs = std::filesystem;
using namespace reelcore;

int frame(const Arguments& arguments) {
    auto [project, projectFile] = loadProject(arguments);
    const auto at = arguments.number("at");
    if (!at) throw CLIError("frame needs --at <seconds into the recording>");
    if (auto locale = arguments.option("locale")) project.locales = std::vector<std::string>{*locale};
    if (auto target = arguments.option("target")) project.targets = std::vector<std::string>{*target};
    project.social = false;

    const fs::path recording = project.sourceURL(projectFile);
    const SourceSummary summary = PreviewExporter::summary(recording);
    // Read here, so that the picture is kept off every file they were read from.
    std::optional<CaptionStrings> strings;
    if (project.strings) strings = CaptionStrings::load(PreviewProject::resolve(*project.strings, projectFile.parent_path()));
    // Only the picture's own file is written: where a render would write its movies is no matter.
    const auto jobs = BatchRenderer::versions(project, projectFile, summary, strings ? &*strings : nullptr);
    if (jobs.empty()) throw CLIError("nothing to draw");
    const RenderJob& job = jobs.front();
    ExportOptions options = job.options;
    if (arguments.has("social")) options.layout = OutputLayout::social(BatchRenderer::watermark);

    const ExportPlan plan = PreviewExporter::plan(summary, options);
    const std::string output = arguments.option("output").value_or("frame.png");
    PreviewExporter::refuseOverwritingInputs(output,
                                             BatchRenderer::readFiles(project, projectFile, strings ? &*strings : nullptr));

    StillRenderer renderer(recording);
    const std::string png = pngBytes(renderer.render(*at, plan, options));
    if (png.empty()) throw CLIError("can't write " + shownName(output));
    // Through a temporary file beside it: a full disk or a crash never leaves half a picture in
    // place of an earlier one, and a link at the path is replaced rather than followed.
    try {
        platform::files::writeAtomically(output, png);
    } catch (const platform::files::WriteError& error) {
        throw CLIError("can't write " + shownName(output) + ": " + error.reason());
    }

    const auto issues = BatchRenderer::checkCaptions(job, options, plan, summary.displaySize);

    printLine(shownName(output) + " \u00B7 " + plan.outputSize.description() + " \u00B7 " + shownName(job.locale.value_or("no translations")) +
              " \u00B7 " + Format::timecode(*at));
    const CaptionsByID captions(options.overlays.captions);
    for (const auto& issue : issues) {
        if (issue.status != CheckResult::Status::warn) continue;
        const Caption* caption = captions.find(issue.captionID);
        const std::string text = caption ? caption->text : "caption";
        printLine(colored("  ! \"" + text + "\": " + issue.message, Color::yellow));
    }
    return 0;
}

}  // namespace reelcut
