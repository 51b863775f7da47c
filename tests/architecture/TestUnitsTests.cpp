#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/TestFiles.h"

// The sources of a test program are compiled a few at a time as one unit, so what one file keeps
// in its anonymous namespace is seen by the files after it. Two helpers of one name would then
// overload each other without a word, and a call could reach the other file's helper. These
// tests read every test source and name each free function that two sources of one program
// define.
namespace {

namespace fs = std::filesystem;

// The test program a source below tests/ belongs to; empty for one outside every program.
std::string programOf(const std::string& path) {
    if (path.starts_with("fixtures/") || path.starts_with("fuzz/")) return {};
    if (path.starts_with("Reelsmith/model/") || path == "Reelsmith/support/ModelTestMain.cpp") return "model";
    if (path.starts_with("Reelsmith/views/") || path.starts_with("Reelsmith/support/")) return "views";
    if (path.starts_with("Reelsmith/xvfb/")) return "xvfb";
    if (path.starts_with("Reelsmith/")) return {};
    return "library";
}

// "<program> <function>: <file> <file>…" for every function name defined by more than one
// source of a program. A definition starts at the line's beginning, as the sources are formatted.
std::vector<std::string> sharedNames(const fs::path& tests) {
    static const std::regex definition(
        R"(^(?:(?:static|inline|constexpr|template\s*<[^>]*>)\s+)*)"
        R"((?!(?:return|if|for|while|switch|case|namespace|using|class|struct|enum|typedef|else|do|TEST\w*)\b))"
        R"([A-Za-z_][\w:<>,*& ]*?[\s*&]+(?:\w+::)*(\w+)\()");
    std::map<std::string, std::map<std::string, std::set<std::string>>> files;  // program → name → files
    for (const auto& entry : fs::recursive_directory_iterator(tests)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
        const std::string file = entry.path().lexically_relative(tests).generic_string();
        const std::string program = programOf(file);
        if (program.empty()) continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, definition) || line.ends_with(";")) continue;
            const std::string name = match[1];
            if (name != "main" && name != "PrintTo") files[program][name].insert(file);
        }
    }
    std::vector<std::string> shared;
    for (const auto& [program, names] : files)
        for (const auto& [name, where] : names) {
            if (where.size() < 2) continue;
            std::string line = program + " " + name + ":";
            for (const auto& file : where) line += " " + file;
            shared.push_back(line);
        }
    return shared;
}

TEST(TestUnits, NoTwoSourcesOfAProgramDefineAFunctionOfOneName) {
    for (const auto& line : sharedNames(TEST_SOURCE_DIR)) ADD_FAILURE() << line;
}

TEST(TestUnits, PlantedHelpersOfOneNameAreFound) {
    const fs::path tests = testsupport::freshFolder("test-units", "tests");
    testsupport::writeFile(tests / "render/ATests.cpp",
                           "namespace {\nfs::path folderForTest() { return {}; }\nint width(int) { return 1; }\n}\n");
    testsupport::writeFile(tests / "reelcut/BTests.cpp",
                           "namespace {\nstd::vector<std::string> folderForTest(\n    int x) {\n}\n"
                           "void declared(int);\nTEST(B, Works) {\n    return width(2);\n}\n}\n");
    testsupport::writeFile(tests / "Reelsmith/model/CTests.cpp", "static inline int width(double) { return 2; }\n");
    testsupport::writeFile(tests / "Reelsmith/views/DTests.cpp", "int width(double) { return 2; }\n");
    testsupport::writeFile(tests / "fuzz/E.cpp", "fs::path folderForTest() { return {}; }\n");
    EXPECT_EQ(sharedNames(tests),
              std::vector<std::string>{"library folderForTest: reelcut/BTests.cpp render/ATests.cpp"});
}

}  // namespace
