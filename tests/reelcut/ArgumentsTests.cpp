#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "reelcut/Arguments.h"
#include "reelcut/Commands.h"
#include "reelcut/Usage.h"

using reelcut::Arguments;
using reelcut::CLIError;
using reelcut::parseNumber;
using reelcut::Vocabulary;

namespace {

const Vocabulary words{"test", {"start", "duration", "device", "output", "clips", "locale", "target", "music-volume", "at", "seconds", "x"},
                       {"json", "pad", "mute"}};

Arguments parse(std::vector<std::string> list, const Vocabulary& vocabulary = words) {
    return Arguments(list, vocabulary);
}

std::string parseError(std::vector<std::string> list, const Vocabulary& vocabulary = words) {
    try {
        parse(list, vocabulary);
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
        // Every command knows --help, and -h is its short form.
        {{"--help", "x", "-h=1"}, {"x"}, {}, {"help"}},
        // The later value wins.
        {{"--target", "ipad-13", "--target=mac"}, {}, {{"target", "mac"}}, {}},
        // "-inf" is no number: as a value it is taken unchanged.
        {{"--start", "-inf"}, {}, {{"start", "-inf"}}, {}},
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

// A word the command does not know ends the run, with the known name it is spelt close to.
TEST(Arguments, UnknownOptionsAreRefusedWithTheirClosestKnownName) {
    const Vocabulary& exportWords = reelcut::commandNamed("export")->vocabulary;
    const Vocabulary& checkWords = reelcut::commandNamed("check")->vocabulary;
    struct Case {
        std::vector<std::string> words;
        const Vocabulary& vocabulary;
        std::string message;
    };
    const Case cases[] = {
        {{"r.mov", "--strat", "5", "--duraton", "15"}, exportWords,
         "Unknown option --strat for export. Did you mean --start?"},  // the first one is reported
        {{"r.mov", "--duraton=15"}, exportWords, "Unknown option --duraton for export. Did you mean --duration?"},
        {{"--Music", "song.m4a"}, exportWords, "Unknown option --Music for export. Did you mean --music?"},
        {{"-pda"}, exportWords, "Unknown option --pda for export. Did you mean --pad?"},
        {{"--music-vol", "0.5"}, exportWords, "Unknown option --music-vol for export. Did you mean --music-volume?"},
        {{"--clean"}, exportWords, "Unknown option --clean for export. Did you mean --clean-status-bar?"},
        // Nothing close, or two names equally close: no guess.
        {{"--bogus", "r.mov"}, exportWords, "Unknown option --bogus for export."},
        {{"--mus"}, exportWords, "Unknown option --mus for export."},
        {{"--json"}, exportWords, "Unknown option --json for export."},
        // A short form is named as written.
        {{"-x", "1"}, exportWords, "Unknown option -x for export."},
        {{"v.mp4", "-o", "out.txt"}, checkWords, "Unknown option -o for check."},
        {{"--jsno"}, checkWords, "Unknown option --jsno for check. Did you mean --json?"},
        // An unknown word takes no value, so a later missing value is not what is reported.
        {{"--bogus", "--start"}, words, "Unknown option --bogus for test."},
        {{"-inf", "1"}, words, "Unknown option --inf for test."},
    };
    for (const auto& c : cases) EXPECT_EQ(parseError(c.words, c.vocabulary), c.message) << ::testing::PrintToString(c.words);

    // The name after an unknown one is read on its own.
    EXPECT_EQ(parseError({"--bogus", "r.mov"}, exportWords), "Unknown option --bogus for export.");
}

TEST(Arguments, HelpAnywhereIsReadWhateverElseIsWrong) {
    for (const auto& list : std::vector<std::vector<std::string>>{
             {"--bogus", "r.mov", "--help"}, {"-h", "--start"}, {"r.mov", "--strat", "5", "-h"}, {"---help=no"}}) {
        Arguments a = parse(list);
        EXPECT_TRUE(a.has("help")) << ::testing::PrintToString(list);
    }
    // As the value of an option it is that value.
    EXPECT_EQ(parseError({"--seconds", "--help"}), "(no error)");
    EXPECT_FALSE(parse({"--seconds", "--help"}).has("help"));
}

TEST(Arguments, ClosestNameNeedsOneClearlyMeantName) {
    const std::set<std::string> names{"start", "state", "duration", "music", "music-start", "music-volume", "at"};
    struct Case {
        const char* typed;
        std::optional<std::string> meant;
    };
    const Case cases[] = {
        {"strat", "start"},       {"durration", "duration"}, {"duratoin", "duration"}, {"dur", "duration"},
        {"music-vol", "music-volume"}, {"musci", "music"},    {"att", "at"},              {"a", "at"},
        {"starte", {}},  // start and state are one edit away each
        {"stat", "state"},  // the beginning of one name
        {"musi", "music"},  // begins three names, and is one edit from music
        {"music-s", "music-start"},
        {"xyz", {}},      {"du", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(reelcut::closestName(c.typed, names), c.meant) << c.typed;
}

// Each command takes exactly the options and flags that its lines of the usage text name.
TEST(Arguments, EachCommandKnowsTheWordsItsUsageLinesName) {
    for (const auto& command : reelcut::commands()) {
        const auto lines = reelcut::commandUsage(command.verb);
        ASSERT_TRUE(lines) << command.verb;
        std::set<std::string> named;
        for (size_t at = lines->find('-'); at != std::string::npos; at = lines->find('-', at + 1)) {
            if (at > 0 && (*lines)[at - 1] != ' ' && (*lines)[at - 1] != '[') continue;  // inside a word
            size_t end = at;
            while (end < lines->size() && (std::isalnum(static_cast<unsigned char>((*lines)[end])) || (*lines)[end] == '-'))
                ++end;
            const std::string word = lines->substr(at, end - at);
            if (word == "-o") named.insert("output");
            else if (word.starts_with("--")) named.insert(word.substr(2));
            at = end;
        }
        std::set<std::string> known = command.vocabulary.options;
        known.insert(command.vocabulary.flags.begin(), command.vocabulary.flags.end());
        EXPECT_EQ(known, named) << command.verb;
        EXPECT_EQ(command.vocabulary.command, command.verb);
        // Flags are those written without a value.
        for (const auto& flag : command.vocabulary.flags)
            EXPECT_NE(lines->find("[--" + flag + "]"), std::string::npos) << command.verb << " --" << flag;
    }
}
