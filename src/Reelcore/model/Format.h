#pragma once

#include <cstdint>
#include <string>

// Short human-readable texts of measured values. Always "." as the decimal separator.
namespace reelcore::Format {

std::string bytes(int64_t count);
// "%.2f s"; from a million seconds on (no recording is that long) "%.3g s", as 1e+308 s.
std::string seconds(double value);
std::string timecode(double value);
std::string fps(double value);
std::string bitRate(double value);
std::string channels(int64_t count);
std::string sampleRate(double value);

}  // namespace reelcore::Format
