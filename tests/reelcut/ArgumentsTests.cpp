#include <gtest/gtest.h>

#include <cmath>

#include "reelcut/Arguments.h"

using reelcut::Arguments;
using reelcut::CLIError;
using reelcut::parseNumber;

namespace {

Arguments parse(std::vector<std::string> words) { return Arguments(words, Arguments::knownFlags()); }

std::string parseError(std::vector<std::string> words) {
    try {
        parse(words);
    } catch (const CLIError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ParseNumber, ReadsTheWholeTextInTheCLocaleAndOnlyFiniteValues) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"2", 2.0},       {"-3", -3.0},     {"+4.5", 4.5},    {"0.25", 0.25},     {".5", 0.5},   {"7.", 7.0},
        {"1e3", 1000.0},  {"-1.5E-1", -0.15},
        {"", {}},         {"-", {}},        {"+", {}},        {"+-1", {}},        {"++1", {}},   {"1,5", {}},
        {" 1", {}},       {"1 ", {}},       {"1s", {}},       {"abc", {}},        {"inf", {}},   {"-inf", {}},
        {"infinity", {}}, {"nan", {}},      {"NaN", {}},      {"0x10", {}},       {"0x1p3", {}}, {"1e400", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Arguments, SortsWordsIntoPositionalsOptionsAndFlags) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> positional;
        std::map<std::string, std::string> options;
        std::set<std::string> flags;
    };
    const Case cases[] = {
        // A start written with "=" and a negative number, or as a separate negative word.
        {{"take.mov", "--start=-2"}, {"take.mov"}, {{"start", "-2"}}, {}},
        {{"take.mov", "--start", "-2"}, {"take.mov"}, {{"start", "-2"}}, {}},
        // The value word is taken unchanged even when it looks like an option.
        {{"--device", "--pad"}, {}, {{"device", "--pad"}}, {}},
        // A negative number where a path is expected, and a lone hyphen, are positional.
        {{"-5", "-", "-0.5e1"}, {"-5", "-", "-0.5e1"}, {}, {}},
        // -o with a separate value and --output with "=" both set output; one to three hyphens.
        {{"-o", "a.mp4"}, {}, {{"output", "a.mp4"}}, {}},
        {{"--output=b.mp4"}, {}, {{"output", "b.mp4"}}, {}},
        {{"---o=c.mp4"}, {}, {{"output", "c.mp4"}}, {}},
        // Only the first "=" splits; an empty inline value is a value.
        {{"--clips=1-2=3", "--locale="}, {}, {{"clips", "1-2=3"}, {"locale", ""}}, {}},
        // A flag with "=" is set and its value ignored; a flag never takes the next word.
        {{"--json=no", "--pad", "take.mov", "-mute"}, {"take.mov"}, {}, {"json", "pad", "mute"}},
        {{"--help", "x"}, {"x"}, {}, {"help"}},
        // The later value wins.
        {{"--target", "ipad-13", "--target=mac"}, {}, {{"target", "mac"}}, {}},
        // "-inf" is not a number, so it is an option that takes the next word.
        {{"-inf", "1"}, {}, {{"inf", "1"}}, {}},
    };
    for (const auto& c : cases) {
        Arguments a = parse(c.words);
        EXPECT_EQ(a.positional, c.positional) << ::testing::PrintToString(c.words);
        EXPECT_EQ(a.options, c.options) << ::testing::PrintToString(c.words);
        EXPECT_EQ(a.flags, c.flags) << ::testing::PrintToString(c.words);
    }
}

TEST(Arguments, AnOptionWithoutAValueNamesItself) {
    EXPECT_EQ(parseError({"take.mov", "--start"}), "--start needs a value");
    EXPECT_EQ(parseError({"--music-volume"}), "--music-volume needs a value");
    EXPECT_EQ(parseError({"-o"}), "--output needs a value");
    EXPECT_EQ(parseError({"--pad", "--json", "--seconds"}), "--seconds needs a value");
}

TEST(Arguments, NumberReadsSecondsOrNamesTheOptionAndTheText) {
    Arguments a = parse({"--start", "-1.5", "--duration=abc", "--at", "inf", "--music-volume", "0x1", "--x", "1,5"});
    EXPECT_EQ(a.number("start"), -1.5);
    EXPECT_EQ(a.number("missing"), std::nullopt);
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"duration", "--duration expects seconds, got \"abc\""},
        {"at", "--at expects seconds, got \"inf\""},
        {"music-volume", "--music-volume expects seconds, got \"0x1\""},
        {"x", "--x expects seconds, got \"1,5\""},
    };
    for (const auto& c : cases) {
        try {
            a.number(c.name);
            ADD_FAILURE() << c.name << " was read as a number";
        } catch (const CLIError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
