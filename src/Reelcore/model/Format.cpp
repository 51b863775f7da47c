#include "Reelcore/model/Format.h"

#include <cmath>
#include <fmt/format.h>

namespace reelcore::Format {

std::string bytes(int64_t count) {
    double m = double(count) / 1'000'000.0;
    return m >= 10 ? fmt::format("{:.0f} MB", m) : fmt::format("{:.1f} MB", m);
}

std::string seconds(double value) {
    // Beyond any recording (a hostile 1e308 would otherwise print 309 digits): three significant
    // digits and the power of ten.
    if (!(std::fabs(value) < 1e6)) return fmt::format("{:.3g} s", value);
    return fmt::format("{:.2f} s", value);
}

std::string timecode(double value) {
    double t = (std::isfinite(value) && value > 0) ? value : 0.0;
    // Round to hundredths first, so 59.996 reads 1:00.00 rather than 0:60.00.
    t = std::round(t * 100.0) / 100.0;
    if (t >= 9.2e18) t = 0;  // beyond any 64-bit whole number: no meaningful timecode
    int64_t minutes = int64_t(t) / 60;
    double rest = t - double(minutes) * 60.0;
    return fmt::format("{}:{:05.2f}", minutes, rest);
}

std::string fps(double value) {
    double r = std::round(value);  // half away from zero
    if (std::fabs(r - value) < 0.01) return fmt::format("{:.0f} fps", r);
    return fmt::format("{:.2f} fps", value);
}

std::string bitRate(double value) {
    if (value >= 1'000'000) return fmt::format("{:.1f} Mbps", value / 1'000'000.0);
    return fmt::format("{:.0f} kbps", value / 1000.0);
}

std::string channels(int64_t count) {
    if (count == 1) return "mono";
    if (count == 2) return "stereo";
    return fmt::format("{} ch", count);
}

std::string sampleRate(double value) {
    if (std::fmod(value, 1000.0) == 0) return fmt::format("{:.0f} kHz", value / 1000.0);
    return fmt::format("{:.1f} kHz", value / 1000.0);
}

}  // namespace reelcore::Format
