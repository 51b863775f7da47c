#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "Reelcore/platform/Paths.h"
#include "support/TestFiles.h"

using namespace reelcore;
namespace fs = std::filesystem;

TEST(Paths, ExpandTilde) {
    {
        testsupport::EnvironmentOverride home("HOME", "/home/tester");
        for (auto [given, expected] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"~", "/home/tester"},
                 {"~/", "/home/tester/"},
                 {"~/Movies/a.mov", "/home/tester/Movies/a.mov"},
                 {"~tester/a.mov", "~tester/a.mov"},
                 {"a/~/b", "a/~/b"},
                 {"/~/b", "/~/b"},
                 {"", ""},
             })
            EXPECT_EQ(paths::expandTilde(given), expected) << given;
    }
    {
        testsupport::EnvironmentOverride home("HOME", "/");
        EXPECT_EQ(paths::expandTilde("~/a.mov"), "/a.mov");
    }
    // Without $HOME (or with an empty one) the password database tells.
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        testsupport::EnvironmentOverride home("HOME", value);
        EXPECT_EQ(paths::expandTilde("~/a.mov"), std::string(entry->pw_dir) + "/a.mov");
    }
}

TEST(Paths, StandardizedIsLexical) {
    for (auto [given, expected] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/a/./b/../c", "/a/c"},
             {"/a/b/", "/a/b"},
             {"//a//b", "/a/b"},
             {"/../x", "/x"},
             {"/a/b/..", "/a"},
             {"/", "/"},
         })
        EXPECT_EQ(paths::standardized(given), expected) << given;
    const auto cwd = fs::current_path();
    EXPECT_EQ(paths::standardized("x/../y.mov"), cwd / "y.mov");
    EXPECT_EQ(paths::standardized(""), cwd);
    EXPECT_EQ(paths::standardized("."), cwd);
}
