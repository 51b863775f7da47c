#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "reelcut/Arguments.h"

namespace reelcut {

// `reelcut export <recording>`: one recording into one preview movie, then its preflight check.
// 0 when the written file passes (or is the social version), 1 when it fails the check.
int exportRecording(const Arguments& arguments);

// The export options of the command's words, checked in the order the user reads them in the
// help. Throws CLIError. Opens nothing.
reelcore::ExportOptions exportOptions(const Arguments& arguments);

// "23-46.5,55-61" as clips in recording seconds, in the order given; an empty text gives none.
// Throws CLIError quoting the piece that is not a from-to pair with the end after the start.
std::vector<reelcore::ClipRange> parseClips(std::string_view text);

// One line on the sound of the output.
std::string audioLine(const reelcore::ExportPlan& plan, const std::optional<reelcore::MusicTrack>& music);

// The lines printed before the export: names, sizes and target, clips and length, crop, sound.
std::vector<std::string> summaryLines(const std::string& recordingName, const std::string& outputName,
                                      const reelcore::ExportPlan& plan,
                                      const std::optional<reelcore::MusicTrack>& music, bool useColor);

}  // namespace reelcut
