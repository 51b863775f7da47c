/*
 * Checks three path helpers by comparing their results with fixed strings: expanding a leading
 * tilde, tidying a path by its text alone, and refusing names that can't stand for one folder. The
 * expansion takes $HOME first and the password database after it. In the tables a failing row
 * prints its input, so one bad row is told from the others.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "Reelcore/platform/Paths.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcore::platform;
namespace fs = std::filesystem;

TEST(Paths, ExpandTilde) {
    {
        testsupport::EnvironmentOverride home("HOME", "/home/tester");
        // The tilde counts when it is the first character and is alone or followed by "/".
        // "~tester/a.mov" would need another user's home and comes back unchanged, as does a tilde
        // further into the path.
        for (auto [given, expected] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"~", "/home/tester"},
                 {"~/", "/home/tester/"},
                 {"~/Movies/a.mov", "/home/tester/Movies/a.mov"},
                 {"~tester/a.mov", "~tester/a.mov"},
                 {"a/~/b", "a/~/b"},
                 {"/~/b", "/~/b"},
                 {"", ""},
             })
            EXPECT_EQ(platform::paths::expandTilde(given), expected) << given;
    }
    {
        testsupport::EnvironmentOverride home("HOME", "/");
        // Plain joining of "/" and "/a.mov" would give "//a.mov"; one slash is expected.
        EXPECT_EQ(platform::paths::expandTilde("~/a.mov"), "/a.mov");
    }
    // Without $HOME (or with an empty one) the password database tells.
    const passwd* entry = ::getpwuid(::getuid());
    // A user id may have no entry, and pw_dir is read below, so the test must stop here on null.
    ASSERT_NE(entry, nullptr);
    // The cast gives both elements one type; a bare nullptr beside "" would not compile in this
    // list.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        testsupport::EnvironmentOverride home("HOME", value);
        EXPECT_EQ(platform::paths::expandTilde("~/a.mov"), std::string(entry->pw_dir) + "/a.mov");
    }
}

TEST(Paths, StandardizedIsLexical) {
    // ".." cancels the name before it, so "/a/./b/../c" becomes "/a/c" though no such folder need
    // exist. At the root it has nothing to cancel: "/../x" is "/x".
    for (auto [given, expected] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/a/./b/../c", "/a/c"},
             {"/a/b/", "/a/b"},
             {"//a//b", "/a/b"},
             {"/../x", "/x"},
             {"/a/b/..", "/a"},
             {"/", "/"},
         })
        EXPECT_EQ(platform::paths::standardized(given), expected) << given;
    const auto cwd = fs::current_path();
    // Relative input is placed under the current folder before ".." is resolved.
    EXPECT_EQ(platform::paths::standardized("x/../y.mov"), cwd / "y.mov");
    EXPECT_EQ(platform::paths::standardized(""), cwd);
    EXPECT_EQ(platform::paths::standardized("."), cwd);
}

TEST(Paths, FolderNames) {
    for (const char* name : {"de-DE", "zh-Hans", "Base", "x.y", "...", "Größe", "日本語", " a "})
        EXPECT_NO_THROW(platform::paths::requireFolderName(name, "Locale")) << name;
    // The names are std::string so that the one with a NUL can carry its length of 4. Messages
    // show control characters byte by byte: U+009B is two bytes in UTF-8 and appears as \xC2\x9B.
    const std::pair<std::string, const char*> refused[] = {
        {"", "Locale \"\" can't be used as a folder name: it is empty."},
        {".", "Locale \".\" can't be used as a folder name: it stands for the folder itself."},
        {"..", "Locale \"..\" can't be used as a folder name: it stands for the folder above."},
        {"../../x", "Locale \"../../x\" can't be used as a folder name: it contains \"/\"."},
        {"/etc", "Locale \"/etc\" can't be used as a folder name: it contains \"/\"."},
        {"..\\x", "Locale \"..\\x\" can't be used as a folder name: it contains \"\\\"."},
        {std::string("de\0x", 4), "Locale \"de\\x00x\" can't be used as a folder name: it contains a control character."},
        {"a\nb", "Locale \"a\\x0Ab\" can't be used as a folder name: it contains a control character."},
        {"a\x7f", "Locale \"a\\x7F\" can't be used as a folder name: it contains a control character."},
        {"a\u009b", "Locale \"a\\xC2\\x9B\" can't be used as a folder name: it contains a control character."},
    };
    for (const auto& [name, message] : refused)
        EXPECT_EQ(testsupport::messageOf<platform::paths::FolderNameError>(
                      [&] { platform::paths::requireFolderName(name, "Locale"); }),
                  message);
}
