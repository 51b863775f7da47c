/*
 * Assembles the command line's help from a table of command synopses, the App Store targets and a
 * fixed tail. The full text and the excerpt for a single command read the same table, so a wording
 * changed there changes in both. The full text is put together on the first request and then kept.
 * The label for a target's sizes is also used by the targets listing, which keeps the two in step.
 */
#include "reelcut/Usage.h"

#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/platform/TextUtil.h"
#include "reelcut/Output.h"

namespace reelcut {

namespace {

// Each command's lines of the usage text, in the order the text lists them.
struct Synopsis {
    std::string_view verb;
    std::string_view lines;
};
// The views point at string literals and so stay valid for the whole run. Entries end without a
// line feed, because buildUsage joins them with one; a trailing feed here would leave an empty
// line in the list.
constexpr Synopsis synopses[] = {
    {"record", "  reelcut record  [-o raw.mov] [--device <udid>|booted] [--seconds <n>] [--clean-status-bar]"},
    {"export", R"usage(  reelcut export  <recording> [-o preview.mp4] [--target <id>] [--start <s>]
                  [--duration <s>] [--clips <from-to,from-to…>] [--fit fill|fit]
                  [--orientation portrait|landscape] [--pad] [--social] [--clean-status-bar]
                  [--music <song>] [--music-start <s>] [--music-volume <0-1>] [--mute])usage"},
    {"check", "  reelcut check   <video> [--json]"},
    {"init", "  reelcut init    <recording> [-o project.json]     starter project with captions and taps"},
    {"render", R"usage(  reelcut render  <project.json> [--locale <code>] [--fastlane] [--json]
                  every language × size from one project (for CI))usage"},
    {"frame",
     "  reelcut frame   <project.json> --at <s> [--locale <code>] [--target <id>] [--social] [-o frame.png]"},
    {"targets", "  reelcut targets"},
    {"devices", "  reelcut devices"},
};

// From the line feed that ends the last target line; no line feed after the last line.
constexpr const char* usageTail = R"usage(

EXAMPLES
  reelcut record -o take1.mov            # Ctrl-C to stop
  reelcut export take1.mov --start 2     # picks the target from the recording's shape
  reelcut export phone.mp4 --clips 23-46.5,55-61
                                         # two stretches of a long take, back to back
  reelcut export take1.mov --music song.m4a --music-start 12
                                         # song from 0:12, fading in and out
  reelcut check take1-iphone.mp4
  reelcut init take1.mov                 # writes take1.preview.json; edit captions, add "strings"
  reelcut render take1.preview.json      # app-previews/en-US/take1-iphone.mp4 …
  reelcut render take1.preview.json --fastlane
                                         # app-previews/en-US/take1-IPHONE_61.mp4, then:
                                         # fastlane deliver --app_previews_path app-previews …

LANGUAGES
  Folders use App Store Connect's codes: "en" in a String Catalog becomes en-US,
  "de" de-DE, "pt" pt-BR. Set "storeLocales": { "en": "en-GB" } to change one.)usage";

std::string buildUsage() {
    // The head runs down to the "TARGETS" line; the target lines follow directly.
    std::vector<std::string> commandLines;
    for (const auto& synopsis : synopses) commandLines.emplace_back(synopsis.lines);
    const std::string head = "reelcut — App Store preview videos from Simulator recordings\n\nUSAGE\n" +
                             reelcore::platform::text::join(commandLines, "\n") + "\n\nTARGETS\n";
    std::vector<std::string> targetLines;
    // A line is two spaces, the id padded to 12, the sizes and the covered devices in brackets.
    // Unlike in the targets listing the sizes are not padded, so the brackets do not line up.
    for (const auto& target : reelcore::PreviewTarget::all())
        targetLines.push_back("  " + padded(target.id, 12) + acceptedSizesLabel(target) + "   (" +
                              target.coversLabel() + ")");
    return head + reelcore::platform::text::join(targetLines, "\n") + usageTail;
}

}  // namespace

std::string acceptedSizesLabel(const reelcore::PreviewTarget& target) {
    std::vector<std::string> texts;
    for (const auto& size : target.acceptedSizes()) texts.push_back(size.description());
    return reelcore::platform::text::join(texts, ", ");
}

// The match is exact and case-sensitive: "render" finds its lines, "Render" gives nothing. The
// result is a copy the caller owns.
std::optional<std::string> commandUsage(std::string_view verb) {
    for (const auto& synopsis : synopses)
        if (synopsis.verb == verb) return std::string(synopsis.lines);
    return std::nullopt;
}

const std::string& usage() {
    // A function-local static is initialized once, even when several threads call at the same
    // moment, and the returned reference stays valid until the program's statics are destroyed.
    static const std::string text = buildUsage();
    return text;
}

}  // namespace reelcut
