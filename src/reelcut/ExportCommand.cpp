/*
 * Turns the words of an export command into options, prints what will be made, writes the movie
 * and checks the result. exportRecording drives the steps: exportOptions reads the words, the
 * recording's summary and the options give a plan, and the plan supplies the default file name and
 * the printed summary. The exporter then gets the options themselves, not the plan. The exit code
 * comes from a preflight of the written file, except for the social version, which returns 0
 * unchecked.
 */
#include "reelcut/ExportCommand.h"

#include <chrono>
#include <fmt/format.h>

#include "Reelcore/model/Format.h"
#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/render/BatchRenderer.h"
#include "Reelcore/render/Exporter.h"
#include "reelcut/CheckCommand.h"
#include "reelcut/Interruption.h"
#include "reelcut/Output.h"

namespace reelcut {

namespace fs = std::filesystem;
using namespace reelcore;

namespace {

std::string clipText(const ClipRange& clip) { return Format::timecode(clip.start) + "\u2013" + Format::timecode(clip.end); }

}  // namespace

std::vector<ClipRange> parseClips(std::string_view text) {
    std::vector<ClipRange> clips;
    size_t from = 0;
    // Reaching text.size() is allowed: an empty text or a trailing comma gives one last empty
    // piece, which is skipped. In "23-46.5,55-61" the first comma is at 7, so the next piece
    // starts at 8; no comma follows, so the piece ends at 13, from becomes 14 and the loop stops.
    while (from <= text.size()) {
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view piece = text.substr(from, comma - from);
        from = comma + 1;
        if (piece.empty()) continue;

        std::vector<std::string_view> parts;
        // Split at the first hyphen only, which rules out a negative start: "-5-10" leaves an
        // empty first part and the single part "5-10", so it is refused. "1-2-3" fails as well,
        // because "2-3" is not a number.
        const size_t hyphen = piece.find('-');
        for (std::string_view part : {piece.substr(0, hyphen),
                                      hyphen == std::string_view::npos ? std::string_view() : piece.substr(hyphen + 1)})
            if (!part.empty()) parts.push_back(platform::text::trimmed(part));
        std::optional<double> start, end;
        if (parts.size() == 2) {
            start = parseNumber(parts[0]);
            end = parseNumber(parts[1]);
        }
        // The end must be strictly later, so "5-5" is refused like "9-5".
        if (!start || !end || !(*end > *start))
            throw CLIError("--clips expects from-to pairs in seconds, like 23-46.5,55-61; got \"" + std::string(piece) +
                           "\"");
        clips.push_back(ClipRange{*start, *end});
    }
    return clips;
}

// Stops at the first problem found, so the order of the blocks decides which message the user sees
// when several words are wrong.
ExportOptions exportOptions(const Arguments& arguments) {
    if (arguments.positional.empty()) throw CLIError("export needs a recording");
    ExportOptions options;
    if (auto id = arguments.option("target")) {
        options.target = PreviewTarget::named(*id);
        if (!options.target) throw CLIError("Unknown target \"" + *id + "\". Run `reelcut targets`.");
    }
    if (auto orientation = arguments.option("orientation")) {
        if (*orientation == "portrait")
            options.orientation = Orientation::portrait;
        else if (*orientation == "landscape")
            options.orientation = Orientation::landscape;
        else
            throw CLIError("--orientation is portrait or landscape");
    }
    if (auto fit = arguments.option("fit")) {
        if (*fit == "fill")
            options.fit = FitMode::fill;
        else if (*fit == "fit")
            options.fit = FitMode::fit;
        else
            throw CLIError("--fit is fill or fit");
    }
    // Kept as optionals until the clips are read: a typed "--start 0" must still clash with
    // --clips, which the defaulted value could not show.
    const auto start = arguments.number("start");
    const auto duration = arguments.number("duration");
    options.start = start.value_or(0);
    options.duration = duration;
    if (auto clips = arguments.option("clips")) {
        if (start || duration) throw CLIError("--clips replaces --start and --duration; use one or the other");
        options.clips = parseClips(*clips);
    }
    options.padShortClips = arguments.has("pad");
    if (arguments.has("social")) options.layout = OutputLayout::social(BatchRenderer::watermark);
    if (auto song = arguments.option("music")) {
        const double volume = arguments.number("music-volume").value_or(1);
        // Both ends are allowed: 0 and 1 pass, 1.5 is refused.
        if (!(volume >= 0 && volume <= 1)) throw CLIError("--music-volume is between 0 and 1");
        const double offset = arguments.number("music-start").value_or(0);
        options.music = MusicTrack(*song, offset, volume, MusicTrack::defaultFadeIn, MusicTrack::defaultFadeOut);
    } else if (arguments.option("music-start") || arguments.option("music-volume")) {
        // Without a song these two would have no effect, so they are refused rather than dropped
        // silently.
        throw CLIError("--music-start and --music-volume need --music <song>");
    }
    options.muteRecording = arguments.has("mute");
    options.cleanStatusBar = arguments.has("clean-status-bar");
    return options;
}

// The kept sound of the recording and the song are joined with "+" when both are there. With
// neither, the line announces a silent track, and hasSourceAudio just picks the reason given: a
// muted recording, or one that had no sound.
std::string audioLine(const ExportPlan& plan, const std::optional<MusicTrack>& music) {
    std::vector<std::string> parts;
    if (plan.keepsSourceAudio) parts.emplace_back("recording's sound");
    if (music)
        parts.push_back(shownName(platform::files::lastComponent(music->url())) + " from " + Format::timecode(music->offset()));
    if (parts.empty())
        return plan.hasSourceAudio ? "recording muted \u2192 silent stereo AAC track"
                                   : "none in the recording \u2192 silent stereo AAC track";
    return platform::text::join(parts, " + ") + " \u2192 stereo AAC 256 kbps";
}

std::vector<std::string> summaryLines(const std::string& recordingName, const std::string& outputName,
                                      const ExportPlan& plan, const std::optional<MusicTrack>& music, bool useColor) {
    std::vector<std::string> lines;
    lines.push_back(colored(shownName(recordingName), Color::bold, useColor) + " \u2192 " +
                    colored(shownName(outputName), Color::bold, useColor));
    lines.push_back("  " + plan.sourceSize.description() + " \u2192 " + plan.outputSize.description() + " \u00B7 " +
                    plan.target.name + " (" + platform::text::join(plan.target.covers, ", ") + ")");
    std::vector<std::string> clips;
    for (const auto& clip : plan.clips) clips.push_back(clipText(clip));
    std::string timing =
        "  " + platform::text::join(clips, " + ") + " \u00B7 " + Format::seconds(plan.duration) + " at 30 fps";
    // Mentioned only when the plan pads; the held time is printed beside the total length.
    if (plan.paddedSeconds > 0) timing += " \u00B7 last frame held " + Format::seconds(plan.paddedSeconds);
    lines.push_back(std::move(timing));
    // A share of 0.1% or less gets no line; 0.125 prints as "12.5%". The same fraction is
    // described as black area under fit and as trimmed picture otherwise.
    if (plan.cropFraction > 0.001)
        lines.push_back(fmt::format("  {:.1f}%", plan.cropFraction * 100) +
                        (plan.fit == FitMode::fit ? " of the frame left black to fit"
                                                  : " of the recording trimmed to fill the frame"));
    lines.push_back("  Audio: " + audioLine(plan, music));
    return lines;
}

int exportRecording(const Arguments& arguments) {
    // Read first, so a wrong word ends the command before the recording is opened. It also throws
    // when no recording is named, which the front() below relies on.
    const ExportOptions options = exportOptions(arguments);
    const fs::path recording = arguments.positional.front();

    Interruption interruption;
    return interruption.run([&] {
        const SourceSummary summary = PreviewExporter::summary(recording);
        // Needed before the output path: the default name uses the target of the plan, which is
        // there even when --target was not given.
        const ExportPlan plan = PreviewExporter::plan(summary, options);
        fs::path output;
        if (auto path = arguments.option("output")) {
            output = *path;
        } else {
            // Lands beside the recording: "takes/demo.mov" becomes "takes/demo-", the target's id
            // and ".mp4".
            output = recording.parent_path() / (recording.stem().string() + "-" + plan.target.id + ".mp4");
        }

        // Every file is looked at before the plan is printed: nothing reaches standard output on
        // the error path.
        PreviewExporter::checkBeforeExport(recording, output, options);

        for (const auto& line :
             summaryLines(platform::files::lastComponent(recording), platform::files::lastComponent(output), plan,
                          options.music, outputSettings().useColor))
            printLine(line);

        // A steady clock, so a change of the system time during a long export cannot distort the
        // figure. Planning and the file checks are not counted.
        const auto started = std::chrono::steady_clock::now();
        try {
            PreviewExporter::exportPreview(
                recording, output, options, [](double fraction) { progressBar(fraction); }, interruption.token());
        } catch (...) {
            // The bar is cleared on failure too, so that an error message does not land on a
            // half-drawn line. The bare throw passes the same exception on, and its type later
            // decides the exit code.
            clearProgressLine();
            throw;
        }
        clearProgressLine();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        printLine(fmt::format("  Exported in {:.1f} s\n", elapsed.count()));

        if (options.layout.isSocial()) {
            printLine("Social version written. It's for feeds, not App Store Connect, so it isn't checked.");
            return 0;
        }
        // Inspects the movie as it was written, not the plan. A failed check changes the exit code
        // but leaves the file in place.
        const PreflightReport report = Preflight::run(MediaInspector::inspect(output));
        printReport(report);
        return report.passed() ? 0 : 1;
    });
}

}  // namespace reelcut
