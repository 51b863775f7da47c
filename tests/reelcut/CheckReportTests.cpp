/*
 * Checks how a preflight report reaches the user, both as text lines and as JSON. Hand-made rows
 * go through row and reportWith into a PreflightReport, which reelcut::reportLines turns into a
 * file name, a block for each row and a closing verdict. The tests compare those lines exactly, so
 * a change in spacing, marks or wording shows up here. The JSON test instead takes its report from
 * Preflight::run and checks that the text reads back as the same data.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Reelcore/model/Preflight.h"
#include "reelcut/CheckCommand.h"
#include "support/SampleReports.h"

using reelcore::CheckResult;
using reelcore::PreflightReport;
using Status = CheckResult::Status;
using Basis = CheckResult::Basis;

namespace {

const std::string m1 = "Your file couldn\u2019t be saved. Try again. If the problem persists, contact us.";

// The defaults leave out the fix and Apple's words and use Basis::appleSpec, for which a fix is
// printed without a remark on where it comes from. The rows share one id, so the expected lines
// can't depend on it.
CheckResult row(std::string title, Status status, std::string value, std::string expected,
                std::optional<std::string> fix = std::nullopt, Basis basis = Basis::appleSpec,
                std::optional<std::string> appleSays = std::nullopt) {
    return {"id", std::move(title), status, std::move(value), std::move(expected), std::move(fix), basis,
            std::move(appleSays)};
}

PreflightReport reportWith(std::vector<CheckResult> results, std::vector<std::string> matched = {}) {
    return {reelcore::testing::uploadReadyReport(), std::move(results), std::move(matched)};
}

// The verdict comes last, after the rows and an empty line. The string is copied out before the
// temporary vector goes away.
std::string lastLine(const PreflightReport& report, bool useColor = false) {
    return reelcut::reportLines(report, useColor).back();
}

}  // namespace

TEST(CheckReport, PrintsEveryRowWithItsExpectationFixAndAppleWords) {
    // Titles are padded to the longest one plus two spaces: "Video bit rate" has 14 characters, so
    // each value starts 16 characters after its title does. Passing rows show neither expectation
    // nor fix, yet Duration still shows Apple's words. The remark on the basis follows the fix, so
    // a row without a fix has none.
    auto report = reportWith({
        row("Container", Status::pass, ".mp4", ".mov, .m4v or .mp4", "Export again as .mp4 or .mov."),
        row("Duration", Status::pass, "20.00 s", "15–30 s", "Trim to 30 seconds or less.", Basis::tested,
            "Some words"),
        row("Video bit rate", Status::note, "1.6 Mbps", "target 10–12 Mbps", "Mostly still screens.", Basis::tested),
        row("Audio track", Status::warn, "2 tracks", "one track", "Export mixes them into one stereo track.",
            Basis::reported),
        row("Frame rate", Status::fail, "60 fps", "up to 30 fps", "Export resamples to a constant 30 fps.",
            Basis::tested, m1),
        row("Video track", Status::fail, "none", "one video track"),
    });
    const std::vector<std::string> expected{
        "Preview.mp4",
        "  ✓ Container       .mp4",
        "  ✓ Duration        20.00 s",
        "      App Store Connect says: Some words",
        "  · Video bit rate  1.6 Mbps  — expected target 10–12 Mbps",
        "      Mostly still screens. (confirmed with a test upload, 15 Nov 2026)",
        "  ! Audio track     2 tracks  — expected one track",
        "      Export mixes them into one stereo track. (reported by developers, not in Apple's spec)",
        "  ✗ Frame rate      60 fps  — expected up to 30 fps",
        "      Export resamples to a constant 30 fps. (confirmed with a test upload, 15 Nov 2026)",
        "      App Store Connect says: " + m1,
        "  ✗ Video track     none  — expected one video track",
        "",
        "2 problems App Store Connect will reject",
    };
    EXPECT_EQ(reelcut::reportLines(report, false), expected);
}

TEST(CheckReport, VerdictCountsProblemsAndWarningsAndNamesTheMatchedTargets) {
    const auto pass = row("A", Status::pass, "v", "e");
    const auto note = row("B", Status::note, "v", "e");
    const auto warn = row("C", Status::warn, "v", "e");
    const auto fail = row("D", Status::fail, "v", "e");
    struct Case {
        std::vector<CheckResult> results;
        std::vector<std::string> matched;
        std::string verdict;
    };
    // A failure outranks the rest: the first case has a warning and a matched target, but its
    // verdict mentions neither. Notes aren't counted, an id that belongs to no target is dropped
    // from the names, and a report without rows counts as ready.
    const Case cases[] = {
        {{pass, fail, warn}, {"iphone"}, "1 problem App Store Connect will reject"},
        {{fail, fail, fail}, {}, "3 problems App Store Connect will reject"},
        {{pass, warn, note}, {"iphone"}, "Ready to upload with 1 warning · iPhone"},
        {{warn, warn}, {"ipad-13", "unknown-id", "mac"}, "Ready to upload with 2 warnings · iPad 13\", Mac"},
        {{pass, note}, {}, "Ready to upload"},
        {{}, {}, "Ready to upload"},
    };
    for (const auto& c : cases) EXPECT_EQ(lastLine(reportWith(c.results, c.matched)), c.verdict);
}

TEST(CheckReport, ColourWrapsMarksDimPartsAndVerdicts) {
    auto failing = reportWith({row("Frame rate", Status::fail, "60 fps", "up to 30 fps", "Resample.")});
    const std::vector<std::string> expected{
        "\x1b[1mPreview.mp4\x1b[0m",
        "  \x1b[31m✗\x1b[0m Frame rate  60 fps\x1b[2m  — expected up to 30 fps\x1b[0m",
        "\x1b[2m      Resample.\x1b[0m",
        "",
        "\x1b[31;1m1 problem App Store Connect will reject\x1b[0m",
    };
    EXPECT_EQ(reelcut::reportLines(failing, true), expected);

    auto passing = reportWith({row("Frame rate", Status::pass, "30 fps", "up to 30 fps")}, {"iphone"});
    // Index 1 is the first row, after the file name. A passing row has no dim part, because its
    // expectation isn't printed.
    EXPECT_EQ(reelcut::reportLines(passing, true)[1], "  \x1b[32m✓\x1b[0m Frame rate  30 fps");
    EXPECT_EQ(lastLine(passing, true), "\x1b[32;1mReady to upload\x1b[0m · iPhone");
}

TEST(CheckReport, JsonEscapesEverySlashAndReadsBackAsTheReport) {
    auto report = reelcore::Preflight::run(reelcore::testing::uploadReadyReport());
    const std::string text = reelcut::reportJSON(report);
    // Looks at the character before each slash; i > 0 keeps that look inside the string, and a
    // slash at the very front fails.
    for (size_t i = text.find('/'); i != std::string::npos; i = text.find('/', i + 1))
        ASSERT_TRUE(i > 0 && text[i - 1] == '\\') << text;
    // The loop above would also pass on a text without slashes, so this proves that there were
    // some to escape.
    EXPECT_NE(text.find("file:\\/\\/\\/tmp\\/Preview.mp4"), std::string::npos) << text;
    // JSON lets a slash be written with a backslash before it, so parsing has to give the same
    // values as converting the report directly.
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json(report));
}
