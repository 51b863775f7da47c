// The project file as README.md documents it: every key it lists is one the reader knows and every
// key the writer writes is listed, its translation examples read as it says, and its complete
// project renders. The examples are taken from README.md itself, so the two cannot drift apart.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "Reelcore/model/Project.h"
#include "Reelcore/model/Translations.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

using namespace reelcore;
namespace fs = std::filesystem;

namespace {

std::string readme() {
    std::ifstream in(fs::path(TEST_SOURCE_DIR).parent_path() / "README.md");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The section of README.md from the heading `title` to the next heading of its level or above.
std::string section(const std::string& title) {
    const std::string text = readme();
    const size_t start = text.find("\n" + title + "\n");
    if (start == std::string::npos) return "";
    const std::string level = title.substr(0, title.find(' ') + 1);
    size_t end = start + 1;
    for (;;) {
        end = text.find("\n#", end + 1);
        if (end == std::string::npos) break;
        const std::string heading = text.substr(end + 1, text.find(' ', end + 1) - end);
        if (heading.size() <= level.size()) break;
    }
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

// The first fenced code block after `marker` in the project file's section.
std::string exampleAfter(const std::string& marker) {
    const std::string text = section("## The project file");
    const size_t at = text.find(marker);
    if (at == std::string::npos) return "";
    const size_t open = text.find("```", at);
    const size_t body = text.find('\n', open) + 1;
    const size_t close = text.find("\n```", body);
    if (open == std::string::npos || close == std::string::npos) return "";
    return text.substr(body, close - body + 1);
}

// The names in backticks in the first cell of each row of the table that follows `marker`.
std::set<std::string> tableKeys(const std::string& marker) {
    const std::string text = section("## The project file");
    std::set<std::string> keys;
    size_t at = text.find(marker);
    if (at == std::string::npos) return keys;
    at = text.find("\n|", at);
    for (size_t line = at + 1; line < text.size() && text[line] == '|';) {
        const size_t end = text.find('\n', line);
        const std::string row = text.substr(line, end - line);
        const std::string cell = row.substr(1, row.find('|', 1) - 1);
        for (size_t tick = cell.find('`'); tick != std::string::npos; tick = cell.find('`', tick + 1)) {
            const size_t closing = cell.find('`', tick + 1);
            keys.insert(cell.substr(tick + 1, closing - tick - 1));
            tick = closing;
        }
        line = end + 1;
    }
    keys.erase("Key");
    return keys;
}

// The message of reading `document` as a project, or "read" when it reads.
std::string readingError(const nlohmann::json& document) {
    try {
        PreviewProject::parse(document.dump(), "p.json");
    } catch (const ProjectError& error) {
        return error.what();
    }
    return "read";
}

}  // namespace

// Each key in the tables is one the reader reads (a value of the wrong type for it is refused),
// and each key the writer writes is in the tables.
TEST(ReadmeProject, TheTablesListExactlyTheKeysOfTheFile) {
    const auto projectKeys = tableKeys("| Key | Type | Default | Meaning |");
    const auto musicKeys = tableKeys("A music object:");
    const auto captionKeys = tableKeys("A caption object:");
    ASSERT_FALSE(projectKeys.empty());

    const nlohmann::json complete = nlohmann::json::parse(exampleAfter("this project, `take1.preview.json`"));
    for (const auto& key : projectKeys) {
        nlohmann::json document = complete;
        document[key] = key == "storeLocales" || key == "music" ? nlohmann::json(7) : nlohmann::json::object();
        EXPECT_EQ(readingError(document).rfind("p.json isn't a valid project: " + key, 0), 0u) << key;
    }
    for (const auto& [keys, list] : {std::pair{musicKeys, "music"}, std::pair{captionKeys, "captions"}}) {
        ASSERT_FALSE(keys.empty()) << list;
        for (const auto& key : keys) {
            nlohmann::json document = complete;
            nlohmann::json& object = std::string(list) == "music" ? document["music"] : document["captions"][0];
            object[key] = nlohmann::json::object();
            EXPECT_NE(readingError(document).find(key), std::string::npos) << list << "." << key;
        }
    }

    // Everything set: the complete project (whose clips stand in for start and duration) and those two.
    PreviewProject everything = PreviewProject::parse(complete.dump(), "p.json");
    everything.start = 2;
    everything.duration = 20;
    const auto written = nlohmann::json::parse(everything.encoded());
    std::set<std::string> writtenKeys;
    for (const auto& [key, value] : written.items()) writtenKeys.insert(key);
    EXPECT_EQ(writtenKeys, projectKeys);
    std::set<std::string> writtenMusic;
    for (const auto& [key, value] : written["music"].items()) writtenMusic.insert(key);
    EXPECT_EQ(writtenMusic, musicKeys);
    std::set<std::string> writtenCaption;
    for (const auto& [key, value] : written["captions"][0].items()) writtenCaption.insert(key);
    EXPECT_EQ(writtenCaption, captionKeys);
}

// The four forms of translations, each written from its example, read as the text says.
TEST(ReadmeProject, TheTranslationExamplesReadAsDescribed) {
    const fs::path folder = testsupport::freshFolder("readme-project", "translations");

    testsupport::writeFile(folder / "Previews.xcstrings", exampleAfter("An Xcode String Catalog, `Previews.xcstrings`"));
    const CaptionStrings catalog = CaptionStrings::load(folder / "Previews.xcstrings");
    EXPECT_EQ(catalog.sourceLanguage, "en");
    EXPECT_EQ(catalog.locales(), (std::vector<std::string>{"en", "de", "pt"}));
    EXPECT_EQ(catalog.text("preview.plan", "de"), "Plane deine Woche in Sekunden");

    const std::string strings = exampleAfter("`Resources/de.lproj/Localizable.strings`:");
    testsupport::writeFile(folder / "Resources" / "de.lproj" / "Localizable.strings", strings);
    const CaptionStrings lproj = CaptionStrings::load(folder / "Resources");
    EXPECT_EQ(lproj.locales(), std::vector<std::string>{"de"});
    EXPECT_EQ(lproj.text("preview.add", "de"), "Ein Tippen fügt eine Aufgabe hinzu");
    const CaptionStrings single = CaptionStrings::load(folder / "Resources" / "de.lproj" / "Localizable.strings");
    EXPECT_EQ(single.table, lproj.table);

    testsupport::writeFile(folder / "captions.json", exampleAfter("A JSON table, `captions.json`"));
    const CaptionStrings table = CaptionStrings::load(folder / "captions.json");
    EXPECT_FALSE(table.sourceLanguage);
    EXPECT_EQ(table.locales(), (std::vector<std::string>{"de", "ja"}));
    EXPECT_EQ(table.text("preview.plan", "ja"), "一週間の予定を数秒で");
}

// The complete project, in a folder laid out as README.md says, with a short recording and song:
// one language rendered and checked, and one frame of another drawn.
TEST(ReadmeProject, EndToEndTheCompleteProjectRenders) {
    const fs::path folder = testsupport::freshFolder("readme-project", "complete");
    reelcore::testing::MovieSpec take = reelcore::testing::smallSpec("readme-take1.mov");
    take.width = 180;
    take.height = 320;
    take.duration = 20.5;
    fs::copy_file(reelcore::testing::movie(take), folder / "take1.mov");
    fs::create_directories(folder / "music");
    fs::copy_file(reelcore::testing::makeOnce("readme-theme.m4a", {"-f", "lavfi", "-i", "sine=frequency=330:duration=30",
                                                          "-c:a", "aac"}),
                  folder / "music" / "theme.m4a");
    testsupport::writeFile(folder / "Previews.xcstrings", exampleAfter("An Xcode String Catalog, `Previews.xcstrings`"));
    const std::string project = exampleAfter("this project, `take1.preview.json`");
    ASSERT_FALSE(project.empty());
    testsupport::writeFile(folder / "take1.preview.json", project);

    const auto render = runReelcut({"render", "take1.preview.json", "--locale", "de"}, {"-C", folder.string()});
    ASSERT_EQ(render.exitCode, 0) << render.out << render.err;
    EXPECT_EQ(render.out.substr(0, render.out.find('\n')), "take1.preview.json: 1 file \u00B7 1 language \u00D7 1 size");
    EXPECT_NE(render.out.find("  \u2713 app-previews/de-DE/take1-iphone.mp4\n"), std::string::npos) << render.out;
    EXPECT_EQ(render.out.find("caption warning"), std::string::npos) << render.out;
    EXPECT_TRUE(fs::is_regular_file(folder / "app-previews" / "de-DE" / "take1-iphone.mp4"));

    const auto frame = runReelcut({"frame", "take1.preview.json", "--at", "7.2", "--locale", "pt"}, {"-C", folder.string()});
    ASSERT_EQ(frame.exitCode, 0) << frame.out << frame.err;
    EXPECT_EQ(frame.out, "frame.png \u00B7 886\u00D71920 \u00B7 pt \u00B7 0:07.20\n");
}
