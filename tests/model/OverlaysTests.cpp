/*
 * Checks captions and tap markers: their text forms, which of them a time range keeps, how texts
 * are swapped for another language, and the JSON form. Small helpers build items with fresh random
 * ids and reduce results to texts or times, so one comparison covers content and order. Because of
 * those ids, tests that compare whole values keep the original object instead of building it
 * again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/Translations.h"

using namespace reelcore;
using nlohmann::json;

namespace {

// Every call draws a new id, so two captions with the same text are still unequal. The position is
// bottom while JSON defaults to top, so a position lost in a round trip would show.
Caption bottomCaption(std::string text, double start, double end, std::optional<std::string> key = std::nullopt) {
    return Caption{Uuid::random(), std::move(key), std::move(text), start, end, CaptionPosition::bottom};
}

// The two coordinates differ so that a swap of x and y can't go unnoticed.
TapMarker tap(double time) { return TapMarker{Uuid::random(), time, 0.25, 0.75}; }

std::vector<double> tapTimes(const Overlays& o) {
    std::vector<double> times;
    for (const auto& t : o.taps) times.push_back(t.time);
    return times;
}

std::vector<std::string> captionTexts(const std::vector<Caption>& captions) {
    std::vector<std::string> texts;
    for (const auto& c : captions) texts.push_back(c.text);
    return texts;
}

}  // namespace

TEST(Overlays, EnumTextForms) {
    EXPECT_EQ(toString(CaptionPosition::bottom), "bottom");
    EXPECT_EQ(captionPositionFromString("top"), CaptionPosition::top);
    EXPECT_EQ(captionPositionFromString("Top"), std::nullopt);
    EXPECT_EQ(toString(CaptionStyle::dark), "dark");
    EXPECT_EQ(captionStyleFromString("light"), CaptionStyle::light);
    EXPECT_EQ(captionStyleFromString(""), std::nullopt);
}

TEST(Overlays, DerivedCaptionMembers) {
    // A caption that ends before it starts is neither refused nor clamped: 3 - 5 gives -2.
    EXPECT_DOUBLE_EQ(bottomCaption("a", 5, 3).length(), -2);
    // Translations are looked up by the key if there is one, otherwise by the text itself.
    EXPECT_EQ(bottomCaption("Hello", 0, 1).lookupKey(), "Hello");
    EXPECT_EQ(bottomCaption("Hello", 0, 1, "greeting").lookupKey(), "greeting");
}

TEST(Overlays, IsEmptyIgnoresStyleAndLanguage) {
    // Style and language only say how to show items; with no captions and no taps there is nothing
    // to show.
    EXPECT_TRUE((Overlays{{}, {}, CaptionStyle::dark, "de"}.isEmpty()));
    EXPECT_FALSE((Overlays{{}, {tap(1)}, CaptionStyle::light, {}}.isEmpty()));
    EXPECT_FALSE((Overlays{{bottomCaption("a", 0, 1)}, {}, CaptionStyle::light, {}}.isEmpty()));
}

TEST(Overlays, VisibleKeepsStrictOverlapsAndTapsFromJustBeforeARange) {
    const Overlays all{{bottomCaption("late", 4.9, 7), bottomCaption("after", 5, 7), bottomCaption("before", 0, 2),
                        bottomCaption("inside", 3, 4)},
                       {tap(5.0), tap(1.9), tap(1.89), tap(5.01), tap(3)},
                       CaptionStyle::dark,
                       "fr"};
    // A caption must share some time with the range: "late" starts at 4.9 and stays, while "after"
    // starts at 5 and "before" ends at 2, so both merely touch it. Taps are kept up to and
    // including 5 and from a little before 2: 1.9 stays and 1.89 goes. The given order is
    // preserved.
    const auto shown = all.visible(2, 5);
    EXPECT_EQ(captionTexts(shown.captions), (std::vector<std::string>{"late", "inside"}));
    EXPECT_EQ(tapTimes(shown), (std::vector<double>{5.0, 1.9, 3}));
    EXPECT_EQ(shown.style, CaptionStyle::dark);
    EXPECT_EQ(shown.language, "fr");
    EXPECT_EQ(shown.captions[0], all.captions[0]);

    // Several ranges: kept when any one matches, still in the given order and each once.
    const auto two = all.visible(std::vector<TimeRange>{{0, 1}, {6, 8}});
    // "before" meets the first range, and "late" and "after" run on into the second. "inside",
    // from 3 to 4, falls in the gap, and so do the taps.
    EXPECT_EQ(captionTexts(two.captions), (std::vector<std::string>{"late", "after", "before"}));
    EXPECT_TRUE(two.taps.empty());

    // An empty list of ranges keeps nothing; it does not mean the whole movie.
    const auto none = all.visible(std::vector<TimeRange>{});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.language, "fr");
}

TEST(Overlays, LocalizedReplacesTextsAndListsMissingCaptions) {
    // English is the source language here. "Hello" is looked up by its text and "Save" by its key,
    // and "Empty" has a translation that is present but blank.
    const CaptionStrings strings{"en",
                                 {{"de", {{"Hello", "Hallo"}, {"k.save", "Sichern"}, {"Empty", ""}}},
                                  {"en", {{"k.save", "Save it"}}}},
                                 std::nullopt};
    const Overlays overlays{{bottomCaption("Hello", 0, 1), bottomCaption("Save", 1, 2, "k.save"), bottomCaption("Empty", 2, 3),
                             bottomCaption("Other", 3, 4)},
                            {tap(1)},
                            CaptionStyle::dark,
                            "en"};

    struct Case {
        const CaptionStrings* strings;
        std::optional<std::string> locale;
        std::vector<std::string> texts;
        std::vector<std::string> missing;
        std::optional<std::string> language;
    };
    // Without strings or a locale nothing changes, not even the language. A blank or absent
    // translation leaves the original text and lists the caption as missing, except in the source
    // language, where the original is already right. Locales match exactly, so "DE" finds no
    // table, yet the result still carries the requested language.
    const Case cases[] = {
        {nullptr, "de", {"Hello", "Save", "Empty", "Other"}, {}, "en"},
        {&strings, std::nullopt, {"Hello", "Save", "Empty", "Other"}, {}, "en"},
        {&strings, "de", {"Hallo", "Sichern", "Empty", "Other"}, {"Empty", "Other"}, "de"},
        {&strings, "en", {"Hello", "Save it", "Empty", "Other"}, {}, "en"},
        {&strings, "ja", {"Hello", "Save", "Empty", "Other"}, {"Hello", "Save", "Empty", "Other"}, "ja"},
        {&strings, "DE", {"Hello", "Save", "Empty", "Other"}, {"Hello", "Save", "Empty", "Other"}, "DE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.value_or("(none)"));
        const auto result = overlays.localized(c.strings, c.locale);
        EXPECT_EQ(captionTexts(result.overlays.captions), c.texts);
        EXPECT_EQ(captionTexts(result.missing), c.missing);
        EXPECT_EQ(result.overlays.language, c.language);
        EXPECT_EQ(result.overlays.taps, overlays.taps);
        EXPECT_EQ(result.overlays.style, CaptionStyle::dark);
        // Only texts may change: each caption stays in its place with its id and key, so it can be
        // matched to its original.
        for (size_t i = 0; i < overlays.captions.size(); ++i) {
            EXPECT_EQ(result.overlays.captions[i].id, overlays.captions[i].id);
            EXPECT_EQ(result.overlays.captions[i].key, overlays.captions[i].key);
        }
    }
}

TEST(OverlaysJson, CaptionRoundTripWritesKeyOnlyWhenPresent) {
    const auto withKey = bottomCaption("Tap here", 1.5, 3.25, "k.tap");
    const auto withoutKey = bottomCaption("Done", 4, 5);
    const json a = withKey, b = withoutKey;
    EXPECT_EQ(a.at("key"), "k.tap");
    EXPECT_FALSE(b.contains("key"));
    EXPECT_EQ(b.at("position"), "bottom");
    EXPECT_EQ(b.at("id"), withoutKey.id.string());
    EXPECT_EQ(a.get<Caption>(), withKey);
    // Going through dump as well checks that the written text, not just the value in memory,
    // brings back the same caption.
    EXPECT_EQ(json::parse(b.dump()).get<Caption>(), withoutKey);

    // Coordinates outside 0...1 are kept as they are, not clamped.
    const TapMarker t{Uuid::random(), 2.5, -0.25, 1.5};
    const json tj = t;
    EXPECT_EQ(tj.size(), 4u);
    EXPECT_EQ(tj.get<TapMarker>(), t);
}

TEST(OverlaysJson, CaptionDefaultsForAbsentMembers) {
    const auto id = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    // Lower-case ids are accepted but written in upper case, and the unknown member "extra" is
    // ignored. With no text the key stands in for it.
    const auto c = json::parse(std::string(R"({"id":")") + id + R"(","key":"k.hi","start":1,"end":2,"extra":true})")
                       .get<Caption>();
    EXPECT_EQ(c.id.string(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(c.text, "k.hi");
    EXPECT_EQ(c.position, CaptionPosition::top);

    // A null position counts as absent. Since the id is absent too, each reading draws a new one,
    // and the same document read twice gives unequal captions.
    const auto bare = json::parse(R"({"start":1,"end":2,"position":null})");
    const auto first = bare.get<Caption>(), second = bare.get<Caption>();
    EXPECT_EQ(first.text, "");
    EXPECT_EQ(first.key, std::nullopt);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first, second);
}

TEST(OverlaysJson, MalformedDocumentsFailWithWhereAndWhy) {
    // The reason starts with the path to the bad value, counting list items from 0, so "taps.1.y"
    // is the second tap. An absent "end" is named without a path, and an error in the outermost
    // value has none to give. Null is refused for a required number, although an optional position
    // accepts it.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"captions":[{"id":"not-a-uuid","start":1,"end":2}]})", "captions.0.id: \"not-a-uuid\" is not a valid UUID"},
        {R"({"captions":[{"start":1,"end":2},{"start":1}]})", "missing \"end\""},
        {R"({"captions":[{"start":"1","end":2}]})", "captions.0.start: expected a number, found string"},
        {R"({"captions":[{"start":null,"end":2}]})", "captions.0.start: expected a number, found null"},
        {R"({"captions":[{"start":1,"end":2,"position":"middle"}]})", "captions.0.position: unknown position \"middle\""},
        {R"({"captions":[{"start":1,"end":2,"text":7}]})", "captions.0.text: expected a string, found number"},
        {R"({"captions":{}})", "captions: expected a list, found object"},
        {R"({"taps":[{"time":1,"x":0,"y":0},{"time":1,"x":0,"y":true}]})", "taps.1.y: expected a number, found boolean"},
        {R"({"taps":[3]})", "taps.0: expected an object, found number"},
        {R"({"style":"sepia"})", "style: unknown style \"sepia\""},
        {R"([])", "expected an object, found array"},
    };
    for (const auto& [document, reason] : cases) {
        SCOPED_TRACE(document);
        try {
            (void)json::parse(document).get<Overlays>();
            ADD_FAILURE() << "decoded";
        } catch (const JsonCoding::DecodeError& error) {
            EXPECT_EQ(error.reason(), reason);
            EXPECT_STREQ(error.what(), reason);
        }
    }
}

TEST(OverlaysJson, OverlaysFormLeavesOutTheLanguage) {
    const Overlays overlays{{bottomCaption("a", 0, 1, "k")}, {tap(0.5)}, CaptionStyle::dark, "de"};
    const json j = overlays;
    EXPECT_EQ(j.at("style"), "dark");
    EXPECT_FALSE(j.contains("language"));
    auto back = j.get<Overlays>();
    EXPECT_EQ(back.language, std::nullopt);
    // Putting the language back by hand makes the values equal, which shows that it is the only
    // thing the written form loses.
    back.language = "de";
    EXPECT_EQ(back, overlays);

    // An empty object is a valid document: no captions, no taps and the light style.
    const auto empty = json::object().get<Overlays>();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.style, CaptionStyle::light);
}

TEST(OverlaysJson, NonFiniteNumbersAreNotWritten) {
    // Written as null, this end could not be read back as a number, so the error has to come at
    // writing time.
    auto c = bottomCaption("a", 0, std::numeric_limits<double>::infinity());
    EXPECT_THROW((void)json(c), JsonCoding::EncodeError);
    EXPECT_THROW((void)json(TapMarker{Uuid::random(), std::nan(""), 0, 0}), JsonCoding::EncodeError);
    // One bad caption after a good one fails the whole conversion, so no partial list is produced.
    EXPECT_THROW((void)json(Overlays{{bottomCaption("ok", 0, 1), c}, {}, CaptionStyle::light, {}}), JsonCoding::EncodeError);
}
