/*
 * Turns seconds into Qt strings: two functions convert text from Reelcore's formatter, the third
 * rounds to one decimal itself, 2.96 giving "3.0 s".
 */
#include "Reelsmith/editor/TimeTexts.h"

#include <fmt/format.h>

#include "Reelcore/model/Format.h"

namespace reelsmith::TimeTexts {

QString timecode(double seconds) { return QString::fromStdString(reelcore::Format::timecode(seconds)); }

QString seconds(double seconds) { return QString::fromStdString(reelcore::Format::seconds(seconds)); }

QString tenths(double seconds) { return QString::fromStdString(fmt::format("{:.1f} s", seconds)); }

}  // namespace reelsmith::TimeTexts
