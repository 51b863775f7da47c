/*
 * Checks quoting twice, against fixed strings and by letting a real sh read the word back.
 */
#include <gtest/gtest.h>

#include "Reelcore/platform/Process.h"
#include "Reelcore/platform/ShellQuote.h"

using namespace reelcore;
using namespace reelcore::platform;

TEST(ShellQuote, PlainWordsStayAndOthersAreQuoted) {
    // A single quote can't appear inside single quotes, so "it's" closes them, adds \' and opens
    // them again: 'it'\''s'. An empty word needs '' or it would vanish from the command.
    const std::pair<const char*, const char*> cases[] = {
        {"a-Z_0./+,:@%", "a-Z_0./+,:@%"},
        {"", "''"},
        {"~/x", "'~/x'"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"$HOME", "'$HOME'"},
        {"a`b`;c|d&e>f*g?h[i]{j}!k#l\\m\"n", "'a`b`;c|d&e>f*g?h[i]{j}!k#l\\m\"n'"},
        {"a\nb", "'a\nb'"},
        {"Größe", "'Größe'"},
        {"=x", "'=x'"},
    };
    for (const auto& [word, quoted] : cases) EXPECT_EQ(platform::shell::quoted(word), quoted) << word;
}

TEST(ShellQuote, TheShellReadsBackTheSameWord) {
    for (const char* word : {"plain", "", "a b", "it's", "'", "$(echo no)", "`echo no`", "a\nb\tc", "~", "*", "\\"}) {
        // printf %s adds no newline, so the output must equal the word byte for byte.
        const auto result = platform::Process::run({"sh", "-c", "printf %s " + platform::shell::quoted(word)});
        ASSERT_TRUE(result.succeeded()) << result.err;
        EXPECT_EQ(result.out, word);
    }
}
