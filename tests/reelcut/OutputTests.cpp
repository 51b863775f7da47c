/*
 * Checks the helpers that shape reelcut's terminal output: the decision on colour and progress
 * display, colouring, padding to a column width and the text of the progress bar. Each takes plain
 * values and returns its result, so no real terminal is needed.
 */
#include <gtest/gtest.h>

#include "reelcut/Output.h"

using namespace reelcut;

TEST(Output, ColourNeedsATerminalOnStandardOutputAndNoNoColorAtAll) {
    struct Case {
        bool stdoutTerminal, stderrTerminal, noColorSet;
        bool useColor, showProgress;
    };
    const Case cases[] = {
        {true, true, false, true, true},
        {true, true, true, false, true},    // NO_COLOR set, whatever its value
        {false, true, false, false, true},  // stdout to a file, stderr on a terminal: bar, no colour
        {true, false, false, true, false},
        {false, false, false, false, false},
    };
    for (const auto& c : cases) {
        auto s = OutputSettings::decide(c.stdoutTerminal, c.stderrTerminal, c.noColorSet);
        EXPECT_EQ(s.useColor, c.useColor);
        EXPECT_EQ(s.showProgress, c.showProgress);
    }
}

TEST(Output, ColouredTextIsWrappedInEscapesOnlyWhenColourIsOn) {
    // The closing reset keeps the colour from running on into whatever is printed next.
    EXPECT_EQ(colored("error: ", Color::boldRed, true), "\x1b[31;1merror: \x1b[0m");
    EXPECT_EQ(colored("ok", Color::green, true), "\x1b[32mok\x1b[0m");
    EXPECT_EQ(colored("ok", Color::green, false), "ok");
}

TEST(Output, PaddingCountsCharactersNotBytes) {
    // Eight characters in nine bytes: two spaces fill the column to 10, where counting bytes would
    // add only one.
    EXPECT_EQ(padded("886×1920", 10), "886×1920  ");  // "×" is two bytes
    // Text longer than the width is cut to it, not left to overflow.
    EXPECT_EQ(padded("iphone", 4), "ipho");
    EXPECT_EQ(padded("a×b×c", 3), "a×b");
    EXPECT_EQ(padded("abc", 3), "abc");
    EXPECT_EQ(padded("", 2), "  ");
}

TEST(Output, ProgressBarHas28CellsAndATruncatedPercentage) {
    auto bar = [](int full, int empty, int percent) {
        // The leading carriage return makes each bar overwrite the one before on the same line.
        std::string s = "\r  ";
        for (int i = 0; i < full; ++i) s += "█";
        for (int i = 0; i < empty; ++i) s += "░";
        return s + " " + std::to_string(percent) + "%";
    };
    EXPECT_EQ(progressBarText(0.0), bar(0, 28, 0));
    EXPECT_EQ(progressBarText(0.5), bar(14, 14, 50));
    // Cells are rounded but the percentage is truncated: 0.999 × 28 is 27.97, so 28 cells, yet
    // 99.9 shows as 99.
    EXPECT_EQ(progressBarText(0.999), bar(28, 0, 99));
    EXPECT_EQ(progressBarText(1.0), bar(28, 0, 100));
    EXPECT_EQ(progressBarText(0.375), bar(11, 17, 37));  // 10.5 cells round away from zero
    // Out-of-range fractions stay inside the bar.
    EXPECT_EQ(progressBarText(-0.2), bar(0, 28, 0));
    EXPECT_EQ(progressBarText(1.7), bar(28, 0, 100));
}
