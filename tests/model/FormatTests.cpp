/*
 * Pins the exact display text for sizes, times, rates and channel counts. A table pairs finished
 * strings with the expected ones, and two further tests cover non-finite numbers and a foreign
 * locale. Only the locale test touches state shared by the whole process.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "Reelcore/model/Format.h"

using namespace reelcore;

TEST(Format, Table) {
    struct Case { std::string got; const char* expected; };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rows cluster around the points where the form changes. The unrounded value picks the form:
    // 9'990'000 bytes is below 10 MB and keeps its decimal as "10.0 MB", and 999'999 stays in kbps
    // as "1000 kbps". Timecodes round before they are split into minutes, so 59.996 gives
    // "1:00.00" and not "0:60.00".
    const Case cases[] = {
        {Format::bytes(500'000'000), "500 MB"},
        {Format::bytes(500'000'001), "500 MB"},
        {Format::bytes(9'990'000), "10.0 MB"},
        {Format::bytes(10'000'000), "10 MB"},
        {Format::bytes(4'200'000), "4.2 MB"},
        {Format::bytes(0), "0.0 MB"},
        {Format::seconds(-1), "-1.00 s"},
        {Format::seconds(14.9), "14.90 s"},
        // Seconds beyond any recording in a short form, not hundreds of digits.
        {Format::seconds(999'999.99), "999999.99 s"},
        {Format::seconds(1e308), "1e+308 s"},
        {Format::seconds(-2.5e12), "-2.5e+12 s"},
        {Format::timecode(-3), "0:00.00"},
        {Format::timecode(59.5), "0:59.50"},
        {Format::timecode(75.5), "1:15.50"},
        {Format::timecode(5.25), "0:05.25"},
        {Format::timecode(600), "10:00.00"},
        {Format::timecode(3600), "60:00.00"},
        {Format::timecode(59.996), "1:00.00"},
        {Format::timecode(nan), "0:00.00"},
        {Format::timecode(inf), "0:00.00"},
        {Format::timecode(1e300), "0:00.00"},
        {Format::fps(30), "30 fps"},
        {Format::fps(29.995), "30 fps"},
        {Format::fps(30.004), "30 fps"},
        {Format::fps(30.01), "30.01 fps"},
        {Format::fps(29.97), "29.97 fps"},
        {Format::bitRate(11'000'000), "11.0 Mbps"},
        {Format::bitRate(1'000'000), "1.0 Mbps"},
        {Format::bitRate(256'000), "256 kbps"},
        {Format::bitRate(999'999), "1000 kbps"},
        {Format::channels(0), "0 ch"},
        {Format::channels(1), "mono"},
        {Format::channels(2), "stereo"},
        {Format::channels(6), "6 ch"},
        {Format::sampleRate(48'000), "48 kHz"},
        {Format::sampleRate(44'100), "44.1 kHz"},
        {Format::sampleRate(22'050), "22.1 kHz"},
        {Format::sampleRate(0), "0 kHz"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, NonFiniteValuesDoNotCrash) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only some text is demanded here; its wording is left open.
    for (double v : {inf, -inf, nan}) {
        EXPECT_FALSE(Format::fps(v).empty());
        EXPECT_FALSE(Format::bitRate(v).empty());
        EXPECT_FALSE(Format::seconds(v).empty());
        EXPECT_FALSE(Format::sampleRate(v).empty());
    }
}

TEST(Format, IgnoresTheProcessLocale) {
    // German writes a decimal comma. When that locale is not installed, setlocale returns null and
    // changes nothing, so the test then runs under C.UTF-8 with the same expected text.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(Format::seconds(1.5), "1.50 s");
    // The locale belongs to the whole process and would leak into later tests. A failed EXPECT
    // does not leave the function, so this line still runs.
    std::setlocale(LC_ALL, "C");
}
