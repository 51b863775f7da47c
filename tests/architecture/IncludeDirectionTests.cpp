#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/TestFiles.h"

// The layers of src/ include one way: platform ← model ← render and system ← reelcut and
// Reelsmith. The library never includes Qt nor either program, and neither program includes the
// other. Within the windowed application the folders run one way too: model ← theme ← shell and
// editor ← snapshot ← app (the composition root, which nothing includes); the shell and the
// editor do not include each other. These tests read the include lines of every source file and
// name each one that runs against that order.
namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string prefix;  // below src/
    // The layers right below it; those below them may be included too.
    std::vector<std::string> below;
};

const std::vector<Layer>& layers() {
    static const std::vector<Layer> all = {
        {"Reelcore/platform/", {}},
        {"Reelcore/model/", {"Reelcore/platform/"}},
        {"Reelcore/render/", {"Reelcore/model/"}},
        {"Reelcore/system/", {"Reelcore/model/"}},
        {"reelcut/", {"Reelcore/render/", "Reelcore/system/"}},
        {"Reelsmith/model/", {"Reelcore/render/", "Reelcore/system/"}},
        {"Reelsmith/theme/", {"Reelsmith/model/"}},
        {"Reelsmith/shell/", {"Reelsmith/theme/"}},
        {"Reelsmith/editor/", {"Reelsmith/theme/"}},
        {"Reelsmith/snapshot/", {"Reelsmith/shell/", "Reelsmith/editor/"}},
        {"Reelsmith/app/", {"Reelsmith/snapshot/"}},
    };
    return all;
}

// The layer of a path below src/ ("Reelcore/render/Stills.h"); nothing for one outside every
// layer (the library's generated BuildInfo.h, say), which any file may include.
const Layer* layerOf(const std::string& path) {
    for (const Layer& layer : layers())
        if (path.starts_with(layer.prefix)) return &layer;
    return nullptr;
}

// Whether a file of layer `from` may include one of layer `to`: its own, or one below it.
bool mayInclude(const Layer& from, const Layer& to) {
    if (from.prefix == to.prefix) return true;
    for (const std::string& below : from.below)
        if (const Layer* lower = layerOf(below); lower && mayInclude(*lower, to)) return true;
    return false;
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
        const Layer* from = layerOf(file);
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
            } else if (const Layer* to = layerOf(header)) {
                allowed = mayInclude(*from, *to);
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
    const fs::path src = testsupport::freshFolder("include-direction", "src");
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
    // The application's folders.
    testsupport::writeFile(src / "Reelsmith/model/Tasks.h", "#include \"Reelsmith/theme/Theme.h\"\n#include \"Reelcore/platform/Concurrency.h\"\n");
    testsupport::writeFile(src / "Reelsmith/theme/Spinner.cpp",
          "#include \"Reelsmith/model/AppModel.h\"\n#include \"Reelsmith/shell/RootView.h\"\n#include \"reelcut/Output.h\"\n");
    testsupport::writeFile(src / "Reelsmith/editor/PreviewStage.cpp",
          "#include \"Reelsmith/theme/Backdrop.h\"\n#include \"Reelsmith/shell/Backdrop.h\"\n#include \"Reelcore/render/Stills.h\"\n");
    testsupport::writeFile(src / "Reelsmith/shell/RootView.cpp", "#include \"Reelsmith/editor/EditorView.h\"\n#include \"Reelsmith/theme/Spinner.h\"\n");
    testsupport::writeFile(src / "Reelsmith/snapshot/Snapshot.cpp",
          "#include \"Reelsmith/shell/RootView.h\"\n#include \"Reelsmith/editor/PreviewStage.h\"\n#include \"Reelsmith/app/Screens.h\"\n");
    testsupport::writeFile(src / "Reelsmith/app/Main.cpp", "#include \"Reelsmith/snapshot/Snapshot.h\"\n#include \"Reelsmith/model/AppModel.h\"\n");

    std::vector<std::string> wrong = wrongIncludes(src);
    std::sort(wrong.begin(), wrong.end());
    EXPECT_EQ(wrong, (std::vector<std::string>{
                         "Reelcore/model/Planner.h: Reelcore/render/Exporter.h",
                         "Reelcore/platform/Files.cpp: Reelcore/model/Format.h",
                         "Reelcore/render/Stills.cpp: QImage",
                         "Reelcore/render/Stills.cpp: Reelcore/system/Simulator.h",
                         "Reelcore/system/Updates.cpp: QtCore/QString",
                         "Reelcore/system/Updates.cpp: reelcut/Output.h",
                         "Reelsmith/editor/PreviewStage.cpp: Reelsmith/shell/Backdrop.h",
                         "Reelsmith/model/AppModel.cpp: reelcut/Arguments.h",
                         "Reelsmith/model/Tasks.h: Reelsmith/theme/Theme.h",
                         "Reelsmith/shell/RootView.cpp: Reelsmith/editor/EditorView.h",
                         "Reelsmith/snapshot/Snapshot.cpp: Reelsmith/app/Screens.h",
                         "Reelsmith/theme/Spinner.cpp: Reelsmith/shell/RootView.h",
                         "Reelsmith/theme/Spinner.cpp: reelcut/Output.h",
                         "reelcut/main.cpp: Reelsmith/model/AppModel.h",
                     }));
}
