#include "reelcut/Usage.h"

#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/platform/TextUtil.h"
#include "reelcut/Output.h"

namespace reelcut {

namespace {

// Everything down to the "TARGETS" line; the target lines follow directly.
constexpr const char* usageHead = R"usage(reelcut — App Store preview videos from Simulator recordings

USAGE
  reelcut record  [-o raw.mov] [--device <udid>|booted] [--seconds <n>] [--clean-status-bar]
  reelcut export  <recording> [-o preview.mp4] [--target <id>] [--start <s>]
                  [--duration <s>] [--clips <from-to,from-to…>] [--fit fill|fit]
                  [--orientation portrait|landscape] [--pad] [--social] [--clean-status-bar]
                  [--music <song>] [--music-start <s>] [--music-volume <0-1>] [--mute]
  reelcut check   <video> [--json]
  reelcut init    <recording> [-o project.json]     starter project with captions and taps
  reelcut render  <project.json> [--locale <code>] [--fastlane] [--json]
                  every language × size from one project (for CI)
  reelcut frame   <project.json> --at <s> [--locale <code>] [--target <id>] [--social] [-o frame.png]
  reelcut targets
  reelcut devices

TARGETS
)usage";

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
    std::vector<std::string> targetLines;
    for (const auto& target : reelcore::PreviewTarget::all())
        targetLines.push_back("  " + padded(target.id, 12) + acceptedSizesLabel(target) + "   (" +
                              target.coversLabel() + ")");
    return usageHead + reelcore::platform::text::join(targetLines, "\n") + usageTail;
}

}  // namespace

std::string acceptedSizesLabel(const reelcore::PreviewTarget& target) {
    std::vector<std::string> texts;
    for (const auto& size : target.acceptedSizes()) texts.push_back(size.description());
    return reelcore::platform::text::join(texts, ", ");
}

const std::string& usage() {
    static const std::string text = buildUsage();
    return text;
}

}  // namespace reelcut
