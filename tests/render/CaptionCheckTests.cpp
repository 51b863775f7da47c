/*
 * Checks which problems are reported for captions laid over clips of a recording, and how those
 * reports are named and stored as JSON. The main test runs a table of cases: each one's captions
 * and clip ranges go through CaptionCheck::check, and the issues that come back are compared one
 * by one, in order, with the expected kind, status and message. Smaller tests cover the reading
 * time behind the "too fast" warning, a check without a locale, and cancellation. The last ones
 * take kinds to and from their names, and issues to and from JSON, including input that must be
 * refused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/render/CaptionCheck.h"

using namespace reelcore;

namespace {

using Kind = CaptionIssue::Kind;
using Status = CheckResult::Status;

// The line counts noted for the texts below depend on this output size and layout, so changing
// either can turn a shrunk caption into one that fits or overflows.
const FrameGeometry frame({1179, 2556}, {886, 1920}, FitMode::fit, OutputLayout::appStore());

// Ten letters: needs the shortest reading time, 1.5 s.
const std::string shortText = "Hello world";
// Four lines at full size, three at 0.92 in the 886×1920 frame.
const std::string shrunkText = "Plan trips with friends and share every moment of the journey with the whole family";
// Five lines even at the smallest size.
const std::string overflowText =
    "Plan trips with friends and share every moment of the journey with everyone you love, all in one place, "
    "every single day of the year, wherever you go";

// Takes the times as given, so a case can pass an end before its start. The id is left to
// Caption's default; tests read it back from the caption rather than spell it out.
Caption checkedCaption(std::string text, double start, double end, CaptionPosition position = CaptionPosition::bottom) {
    return {.text = std::move(text), .start = start, .end = end, .position = position};
}

// An issue names its caption by id, which a table can't know in advance, so a case gives an index
// and the loop looks the id up.
struct Expected {
    size_t caption;  // index into the case's captions
    Kind kind;
    Status status;
    std::string message;
};

}  // namespace

TEST(CaptionCheck, ReadingTimeWeighsScriptsAndIgnoresWhiteSpace) {
    struct Case {
        std::string text;
        double seconds;
    };
    // Appended in a loop because the character takes several bytes in UTF-8, and std::string's
    // repeat constructor repeats a single char.
    std::string kanji12, kanji60;
    for (int i = 0; i < 12; ++i) kanji12 += "字";
    for (int i = 0; i < 60; ++i) kanji60 += "字";
    // The rule behind these numbers is weight / 15 + 0.5 s, but at least 1.5 s. "Hello world"
    // would get 10 / 15 + 0.5 = 1.17 s and is raised to 1.5; 60 kanji get 60 × 2.5 / 15 + 0.5 =
    // 10.5 s.
    const Case cases[] = {
        {"Hello world", 1.5},                                    // 10 letters: the minimum
        {std::string(30, 'a'), 2.5},                             // 30 / 15 + 0.5
        {"aaaaa aaaaa\n\taaaaa  " + std::string(15, 'a'), 2.5},  // white space weighs nothing
        {kanji12, 2.5},                                          // 12 × 2.5 / 15 + 0.5
        {kanji60, 10.5},
        {"ひらがなカタカナ한국어입니다" + std::string(3, 'x'), (14 * 2.5 + 3) / 15 + 0.5},  // kana and Hangul weigh 2.5
        {"", 1.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(CaptionCheck::readingTime(c.text), c.seconds) << c.text;
}

TEST(CaptionCheck, EachKindWithItsStatusAndMessage) {
    struct Case {
        const char* name;
        std::vector<Caption> captions;
        // On the same timeline as the caption times. Time in several ranges adds up: a caption
        // from 1 to 5 s over {0, 2} and {4, 10} is shown for 1 + 1 = 2.0 s.
        std::vector<TimeRange> ranges;
        std::vector<size_t> missing;  // indices of untranslated captions
        std::vector<Expected> expected;
    };
    // Long enough to cut nothing, so the cases about text size raise no timing issue as well:
    // shrunkText has 69 letters, needs 5.1 s and gets 10.
    const std::vector<TimeRange> whole{{0, 40}};
    // Shown time decides between the timing kinds. With 2 s left of 4 the text can still be read,
    // so it is only cut off; with 1 s left it is too fast, and cutOff is not added. A remainder of
    // 0.3 s counts as outside the clip, which silences the other kinds. Overlaps come last, found
    // by going through the captions in list order: in the final case caption 0 meets 3, then
    // caption 1 meets 2 and 4, hence 3, 2, 4.
    const Case cases[] = {
        {"in time", {checkedCaption(shortText, 2, 4)}, {{0, 10}}, {}, {}},
        {"untranslated",
         {checkedCaption(shortText, 2, 4)},
         {{0, 10}},
         {0},
         {{0, Kind::untranslated, Status::warn, "No de translation; shows the original text."}}},
        {"overflow",
         {checkedCaption(overflowText, 0, 30)},
         whole,
         {},
         {{0, Kind::overflow, Status::warn, "Needs 5 lines even at the smallest size. Shorten it to fit 3."}}},
        {"shrunk",
         {checkedCaption(shrunkText, 0, 10)},
         whole,
         {},
         {{0, Kind::shrunk, Status::note, "Set smaller to fit 3 lines."}}},
        {"too fast",
         {checkedCaption(shortText, 2, 4)},
         {{0, 3}},
         {},
         {{0, Kind::tooFast, Status::warn, "On screen 1.0 s; this much text needs about 1.5 s to read."}}},
        {"cut off",
         {checkedCaption(shortText, 2, 6)},
         {{0, 4}},
         {},
         {{0, Kind::cutOff, Status::note, "The clip cuts it to 2.0 s."}}},
        {"cut off by a gap between clips",
         {checkedCaption(shortText, 1, 5)},
         {{0, 2}, {4, 10}},
         {},
         {{0, Kind::cutOff, Status::note, "The clip cuts it to 2.0 s."}}},
        {"outside the clip, nothing else even when untranslated and too long",
         {checkedCaption(overflowText, 5, 30)},
         {{0, 5.3}},
         {0},
         {{0, Kind::outsideClip, Status::note, "Outside the clip, so it isn't shown."}}},
        {"outside every clip with no ranges",
         {checkedCaption(shortText, 2, 4)},
         {},
         {},
         {{0, Kind::outsideClip, Status::note, "Outside the clip, so it isn't shown."}}},
        {"end before start",
         {checkedCaption(shortText, 4, 2)},
         {{0, 10}},
         {},
         {{0, Kind::outsideClip, Status::note, "Outside the clip, so it isn't shown."}}},
        {"overlap",
         {checkedCaption(shortText, 0, 3), checkedCaption(shortText, 2.9, 5)},
         {{0, 10}},
         {},
         {{1, Kind::overlap, Status::warn, "Overlaps another bottom caption."}}},
        {"top overlap, reported on the later caption whatever the list order",
         {checkedCaption(shortText, 2.9, 5, CaptionPosition::top), checkedCaption(shortText, 0, 3, CaptionPosition::top)},
         {{0, 10}},
         {},
         {{0, Kind::overlap, Status::warn, "Overlaps another top caption."}}},
        {"starting within 0.05 s of the end is no overlap",
         {checkedCaption(shortText, 0, 3), checkedCaption(shortText, 2.96, 5)},
         {{0, 10}},
         {},
         {}},
        {"top and bottom never overlap",
         {checkedCaption(shortText, 0, 3, CaptionPosition::top), checkedCaption(shortText, 1, 4)},
         {{0, 10}},
         {},
         {}},
        {"a blank caption raises nothing itself but counts for overlaps",
         {checkedCaption(" \n ", 0, 3), checkedCaption(shortText, 1, 4)},
         {{0, 10}},
         {0},
         {{1, Kind::overlap, Status::warn, "Overlaps another bottom caption."}}},
        {"an overlapping caption that is never shown is no overlap",
         {checkedCaption(shortText, 0, 30), checkedCaption(shortText, 20, 25)},
         {{0, 10}},
         {},
         {{0, Kind::cutOff, Status::note, "The clip cuts it to 10.0 s."},
          {1, Kind::outsideClip, Status::note, "Outside the clip, so it isn't shown."}}},
        {"one overlap per caption however many it overlaps, after every per-caption issue",
         {checkedCaption(shortText, 0, 4), checkedCaption(shortText, 1, 4), checkedCaption(shortText, 2, 4)},
         {{0, 10}},
         {2},
         {{2, Kind::untranslated, Status::warn, "No de translation; shows the original text."},
          {1, Kind::overlap, Status::warn, "Overlaps another bottom caption."},
          {2, Kind::overlap, Status::warn, "Overlaps another bottom caption."}}},
        {"overlaps in the order of the first caption each one overlaps",
         {checkedCaption(shortText, 0, 3, CaptionPosition::top), checkedCaption(shortText, 1, 8), checkedCaption(shortText, 1.5, 4),
          checkedCaption(shortText, 2, 9, CaptionPosition::top), checkedCaption(shortText, 5, 9)},
         {{0, 10}},
         {},
         {{3, Kind::overlap, Status::warn, "Overlaps another top caption."},
          {2, Kind::overlap, Status::warn, "Overlaps another bottom caption."},
          {4, Kind::overlap, Status::warn, "Overlaps another bottom caption."}}},
    };
    for (const auto& c : cases) {
        Overlays overlays;
        overlays.captions = c.captions;
        overlays.language = "de";
        std::vector<Caption> missing;
        // Copies keep their ids, so these are the same captions that the overlays hold.
        for (size_t i : c.missing) missing.push_back(c.captions[i]);
        auto issues = CaptionCheck::check(overlays, frame, c.ranges, std::string("de"), missing);
        // Must stop the test on a mismatch, since the loop below indexes c.expected by the
        // position of each issue.
        ASSERT_EQ(issues.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < issues.size(); ++i) {
            const auto& e = c.expected[i];
            // Compared by position, so the order of the issues is part of what is checked. The
            // extra parentheses keep the macro from splitting the braces at their commas.
            EXPECT_EQ(issues[i], (CaptionIssue{c.captions[e.caption].id, "de", e.kind, e.status, e.message})) << c.name;
        }
    }
}

TEST(CaptionCheck, WithoutALocaleNothingIsUntranslated) {
    Overlays overlays;
    overlays.captions = {checkedCaption(shortText, 2, 4)};
    // Every caption is listed as missing, yet without a locale that raises nothing. The one issue
    // left comes from the range, which shows 1 s of a text that needs 1.5.
    auto issues = CaptionCheck::check(overlays, frame, TimeRange{0, 3}, std::nullopt, overlays.captions);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].kind, Kind::tooFast);
    EXPECT_EQ(issues[0].locale, std::nullopt);
    // The dash stands in for the absent locale.
    EXPECT_EQ(issues[0].id(), "-/" + overlays.captions[0].id.string() + "/tooFast");

    // The id starts with the locale exactly as passed, region included, so the same problem in two
    // languages gets two ids.
    auto german = CaptionCheck::check(overlays, frame, TimeRange{0, 3}, std::string("de-CH"), {});
    ASSERT_EQ(german.size(), 1u);
    EXPECT_EQ(german[0].id(), "de-CH/" + overlays.captions[0].id.string() + "/tooFast");
}

// The caption fits its clip and would raise no issue, so the exception can only come from the
// token, cancelled before the call.
TEST(CaptionCheck, StopsWhenCancelled) {
    Overlays overlays;
    overlays.captions = {checkedCaption(shortText, 2, 4)};
    platform::CancelToken cancel;
    cancel.cancel();
    EXPECT_THROW(CaptionCheck::check(overlays, frame, TimeRange{0, 10}, std::nullopt, {}, cancel),
                 platform::Cancelled);
}

// Ties each name to the enum's numeric value, so a kind inserted or moved fails here. One appended
// after overlap needs its name added and the loop's 7 raised to be covered.
TEST(CaptionCheck, KindNamesInOrder) {
    const char* names[] = {"untranslated", "overflow", "shrunk", "tooFast", "cutOff", "outsideClip", "overlap"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(toString(Kind(i)), names[i]);
        EXPECT_EQ(captionIssueKindFromString(names[i]), Kind(i));
    }
    // Names match by exact case, and an unknown one gives nullopt instead of throwing.
    EXPECT_EQ(captionIssueKindFromString("TooFast"), std::nullopt);
}

TEST(CaptionIssueJson, RoundTripLeavesOutAnAbsentLocale) {
    auto id = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    CaptionIssue issue{id, std::nullopt, Kind::cutOff, Status::note, "The clip cuts it to 2.0 s."};
    nlohmann::json j = issue;
    // Comparing whole objects also shows that no "locale" key is written, not even as null. The id
    // was parsed from lower case and is written in upper case.
    EXPECT_EQ(j, nlohmann::json::parse(R"({"captionID": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "kind": "cutOff",
                                           "status": "note", "message": "The clip cuts it to 2.0 s."})"));
    EXPECT_EQ(j.get<CaptionIssue>(), issue);

    issue.locale = "pt-BR";
    // The JSON is a snapshot, so it has to be made again after the locale is set.
    j = issue;
    EXPECT_EQ(j["locale"], "pt-BR");
    EXPECT_EQ(j.get<CaptionIssue>(), issue);
    // Equal issues must hash alike, or unordered containers would miss them.
    EXPECT_EQ(std::hash<CaptionIssue>()(j.get<CaptionIssue>()), std::hash<CaptionIssue>()(issue));
}

TEST(CaptionIssueJson, EveryKeyButLocaleIsRequired) {
    const auto full = nlohmann::json::parse(R"({"captionID": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "kind": "overlap",
                                                "status": "warn", "message": "m", "locale": "de"})");
    for (const char* key : {"captionID", "kind", "status", "message"}) {
        // Each round starts from a fresh copy, so just one key is missing at a time.
        auto j = full;
        j.erase(key);
        EXPECT_THROW(j.get<CaptionIssue>(), JsonCoding::DecodeError) << key;
    }
    // Strings of the right JSON type whose content names no id, kind or status. Only the first
    // pair spells out its type; the others take it over.
    for (auto [key, value] : {std::pair{"captionID", "nope"}, {"kind", "late"}, {"status", "bad"}}) {
        auto j = full;
        j[key] = value;
        EXPECT_THROW(j.get<CaptionIssue>(), JsonCoding::DecodeError) << key;
    }
    auto j = full;
    // A wrong JSON type surfaces as the same DecodeError as a missing key, so callers need to
    // catch just one type for both.
    j["message"] = 3;
    EXPECT_THROW(j.get<CaptionIssue>(), JsonCoding::DecodeError);
}
