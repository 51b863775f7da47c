#pragma once

#include <QString>

#include <string_view>

// A caption's text as a row, a pill or a hover help shows it on one line.
namespace reelsmith::CaptionTexts {

// Bytes of a caption's text that a line shows at most: more than any row or pill has room for,
// so that a text of megabytes is never converted, measured or laid out whole.
inline constexpr size_t kShownBytes = 1024;

// The text, or its start (cut between characters) followed by "…" when it is longer than
// kShownBytes.
QString shown(std::string_view text);

}  // namespace reelsmith::CaptionTexts
