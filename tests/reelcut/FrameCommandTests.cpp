/*
 * Runs the frame command on small projects and checks the picture's size, the printed lines and
 * the error messages. projectFolder writes a take and several project files into a folder for the
 * test, and each case picks one of them along with its options. The size is read from the PNG's
 * own header by pngSize, so it is compared with the real output and not just with what the tool
 * says about it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Reelcore/platform/Files.h"
#include "Reelcore/model/PreviewSpec.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

// Two projects over one 1.5 s take: plain.json without translations, and translated.json with
// French and Japanese captions (Japanese one is too long to read in its second) for two sizes.
fs::path projectFolder() {
    const fs::path folder = testsupport::folderForTest("frame-command");
    MovieSpec spec = smallSpec("frame-take.mp4");
    spec.width = 180;
    spec.height = 320;
    // Shorter than the captions and than one of the times asked for, so those rely on "pad" in the
    // projects.
    spec.duration = 1.5;
    fs::copy_file(movie(spec), folder / "take.mp4");
    std::ofstream(folder / "plain.json") << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7"]})";
    std::ofstream(folder / "strings.json")
        << R"({"fr": {"plan": "Planifiez"}, "ja": {"plan": "一週間の予定を立てて、毎日の仕事を片付けよう"}})";
    // The two pieces form a single JSON object. The caption runs from 0 to 2 s, the 2.0 s that the
    // warning quotes. Its key "plan" is what the strings file translates.
    std::ofstream(folder / "translated.json")
        << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7", "ipad-9.7"], "social": true,)"
        << R"( "strings": "strings.json", "captions": [{"key": "plan", "text": "Plan", "start": 0, "end": 2}]})";
    std::ofstream(folder / "empty-strings.json") << "{}";
    // The strings file exists but holds no language, which leads to "nothing to draw". plain.json
    // names no strings file at all and is drawn as "no translations".
    std::ofstream(folder / "nothing.json") << R"({"source": "take.mp4", "strings": "empty-strings.json"})";
    return folder;
}

// The size in a PNG file's header.
PixelSize pngSize(const fs::path& file) {
    // A PNG starts with an 8-byte signature that has "PNG" at bytes 1 to 3, then the header
    // chunk's length and type, then the width at byte 16 and the height at byte 20. Both numbers
    // end at byte 24, hence the least length. Other content gives an empty size, which matches
    // none of the expected ones.
    const std::string bytes = platform::files::readAll(file);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {};
    const auto word = [&](size_t at) {
        int value = 0;
        // The numbers are stored with the highest byte first: 750 is 0, 0, 2, 238, and 2 × 256 +
        // 238 gives 750. Without the cast, 238 would count as negative where char is signed.
        for (size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return {word(16), word(20)};
}

}  // namespace

TEST(FrameCommand, WritesThePlannedFrameAndItsCaptionWarnings) {
    const fs::path folder = projectFolder();
    struct Case {
        std::vector<std::string> args;
        std::string output;
        PixelSize size;
        std::vector<std::string> lines;
    };
    // The first case asks for 2 s of a 1.5 s take and gets a frame from the padded end, under the
    // default name frame.png. Without --locale the second uses fr, and without --target the third
    // uses iphone-4.7, the project's first target. --social also works on plain.json, which
    // doesn't ask for a social version.
    const Case cases[] = {
        {{"plain.json", "--at", "2"}, "frame.png", {750, 1334}, {"frame.png · 750×1334 · no translations · 0:02.00"}},
        {{"translated.json", "--at", "0.5", "--target", "ipad-9.7", "-o", "fr.png"},
         "fr.png",
         {900, 1200},
         {"fr.png · 900×1200 · fr · 0:00.50"}},
        {{"translated.json", "--at", "0.5", "--locale", "ja", "-o", "ja.png"},
         "ja.png",
         {750, 1334},
         {"ja.png · 750×1334 · ja · 0:00.50",
          "  ! \"一週間の予定を立てて、毎日の仕事を片付けよう\": On screen 2.0 s; this much text needs about 4.1 s to read."}},
        {{"plain.json", "--at", "1", "--social", "-o", "social.png"},
         "social.png",
         {1080, 1920},
         {"social.png · 1080×1920 · no translations · 0:01.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args{"frame"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = runReelcut(args, {"-C", folder.string()});
        // A caption that is too long to read is only a warning, so that case must succeed too.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::string expected;
        for (const auto& line : c.lines) expected += line + "\n";
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(pngSize(folder / c.output), c.size);
    }
}

TEST(FrameCommand, ErrorsEndWithTheirMessage) {
    const fs::path folder = projectFolder();
    const std::string plain = (folder / "plain.json").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Full paths are used because these runs aren't given a folder to start in. An unknown
    // language is answered with the ones the strings file has, and a missing output folder is
    // reported rather than made.
    const Case cases[] = {
        {{"frame", "--at", "1"}, "needs a project file (reelcut init <recording> makes one)"},
        {{"frame", plain}, "frame needs --at <seconds into the recording>"},
        {{"frame", plain, "--at", "one"}, "--at expects seconds, got \"one\""},
        {{"frame", plain, "--at", "1", "--target", "watch"}, "Unknown target \"watch\". Run `reelcut targets`."},
        {{"frame", (folder / "translated.json").string(), "--at", "1", "--locale", "de"},
         "\"de\" isn't in the strings file. It has: fr, ja."},
        {{"frame", (folder / "nothing.json").string(), "--at", "1"}, "nothing to draw"},
        {{"frame", plain, "--at", "1", "-o", (folder / "missing" / "f.png").string()},
         "can't write " + (folder / "missing" / "f.png").string() + ": the folder " + (folder / "missing").string() +
             " does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto result = runReelcut(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: " + c.message + "\n");
    }
}
