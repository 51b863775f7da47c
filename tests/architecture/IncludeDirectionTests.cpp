#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/TestFiles.h"

// The layers of src/ include one way: platform ← model ← render and system ← reelcut and
// Reelsmith. The library never includes Qt nor either program, and neither program includes the
// other. These tests read the include lines of every source file and name each one that runs
// against that order.
namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string name;
    int rank = 0;
};

// The layer of a path below src/ ("Reelcore/render/Stills.h"); nothing for one outside every
// layer (the library's generated BuildInfo.h, say), which any file may include.
std::optional<Layer> layerOf(const std::string& path) {
    static const std::vector<std::pair<std::string, Layer>> prefixes = {
        {"Reelcore/platform/", {"Reelcore/platform", 0}}, {"Reelcore/model/", {"Reelcore/model", 1}},
        {"Reelcore/render/", {"Reelcore/render", 2}},     {"Reelcore/system/", {"Reelcore/system", 2}},
        {"reelcut/", {"reelcut", 3}},                     {"Reelsmith/", {"Reelsmith", 3}},
    };
    for (const auto& [prefix, layer] : prefixes)
        if (path.starts_with(prefix)) return layer;
    return std::nullopt;
}

bool isQt(const std::string& header) {
    static const std::regex qt("^(Qt[A-Za-z]*/.*|Q[A-Z][A-Za-z]*|qt[a-z]*\\.h)$");
    return std::regex_match(header, qt);
}

// Every include of a source file below `src` that runs upward or sideways, as
// "<file>: <include>".
std::vector<std::string> wrongIncludes(const fs::path& src) {
    static const std::regex include(R"re(^\s*#\s*include\s*([<"])([^>"]+)[>"])re");
    std::vector<std::string> wrong;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp" && extension != ".in") continue;
        const std::string file = entry.path().lexically_relative(src).generic_string();
        const std::optional<Layer> from = layerOf(file);
        if (!from) continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, include)) continue;
            const std::string header = match[2];
            bool allowed = true;
            if (match[1] == "<") {
                allowed = !(file.starts_with("Reelcore/") && isQt(header));
            } else if (const std::optional<Layer> to = layerOf(header)) {
                allowed = to->name == from->name || to->rank < from->rank;
            }
            if (!allowed) wrong.push_back(file + ": " + header);
        }
    }
    return wrong;
}

}  // namespace

TEST(IncludeDirection, EverySourceIncludesOnlyItsOwnLayerOrOnesBelow) {
    const std::vector<std::string> wrong = wrongIncludes(fs::path(TEST_SOURCE_DIR).parent_path() / "src");
    for (const auto& include : wrong) ADD_FAILURE() << include;
}

TEST(IncludeDirection, PlantedUpwardIncludesAreFound) {
    const fs::path src = fs::path(TEST_BINARY_DIR) / "include-direction" / "src";
    fs::remove_all(src);
    testsupport::writeFile(src / "Reelcore/platform/Files.cpp",
          "#include \"Reelcore/platform/Files.h\"\n#include \"Reelcore/model/Format.h\"\n#include <string>\n");
    testsupport::writeFile(src / "Reelcore/model/Planner.h",
          "#include \"Reelcore/platform/Geometry.h\"\n  #  include \"Reelcore/render/Exporter.h\"\n"
          "#include \"Reelcore/BuildInfo.h\"\n");
    testsupport::writeFile(src / "Reelcore/render/Stills.cpp", "#include \"Reelcore/system/Simulator.h\"\n#include <QImage>\n");
    testsupport::writeFile(src / "Reelcore/system/Updates.cpp", "#include \"reelcut/Output.h\"\n#include <QtCore/QString>\n");
    testsupport::writeFile(src / "Reelsmith/model/AppModel.cpp",
          "#include \"Reelcore/render/Stills.h\"\n#include \"reelcut/Arguments.h\"\n#include <QObject>\n");
    testsupport::writeFile(src / "reelcut/main.cpp", "#include \"Reelsmith/model/AppModel.h\"\n#include \"Reelcore/system/Updates.h\"\n");

    std::vector<std::string> wrong = wrongIncludes(src);
    std::sort(wrong.begin(), wrong.end());
    EXPECT_EQ(wrong, (std::vector<std::string>{
                         "Reelcore/model/Planner.h: Reelcore/render/Exporter.h",
                         "Reelcore/platform/Files.cpp: Reelcore/model/Format.h",
                         "Reelcore/render/Stills.cpp: QImage",
                         "Reelcore/render/Stills.cpp: Reelcore/system/Simulator.h",
                         "Reelcore/system/Updates.cpp: QtCore/QString",
                         "Reelcore/system/Updates.cpp: reelcut/Output.h",
                         "Reelsmith/model/AppModel.cpp: reelcut/Arguments.h",
                         "reelcut/main.cpp: Reelsmith/model/AppModel.h",
                     }));
}
