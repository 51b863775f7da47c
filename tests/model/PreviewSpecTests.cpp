/*
 * Pins down the fixed facts and small conversions that previews rest on: pixel sizes, enum
 * spellings, the table of targets, encoder defaults and the reading of whole numbers from JSON.
 * The target checks build on one another: the order of the table is fixed first, then lookup by
 * name, by exact size and by nearest fit are compared by id against it. The tests share no state
 * and touch no files, so they can run in any order. A changed table row usually shows up in
 * several of them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/PreviewSpec.h"

using namespace reelcore;

TEST(PixelSize, DescriptionOrientationAndAspect) {
    EXPECT_EQ(PixelSize(886, 1920).description(), "886\u00D71920");
    // A square counts as landscape, so portrait needs a height strictly greater than the width.
    EXPECT_EQ(PixelSize(1000, 1000).orientation(), Orientation::landscape);
    EXPECT_FALSE(PixelSize(1000, 1000).isPortrait());
    EXPECT_TRUE(PixelSize(886, 1920).isPortrait());
    // A zero height gives 0.0 instead of the infinity that 5 / 0 would produce.
    EXPECT_EQ(PixelSize(5, 0).aspect(), 0.0);
    EXPECT_EQ(PixelSize(886, 1920).rotated(), PixelSize(1920, 886));
    nlohmann::json j = PixelSize(886, 1920);
    EXPECT_EQ(j.dump(), R"({"height":1920,"width":886})");
    EXPECT_EQ(j.get<PixelSize>(), PixelSize(886, 1920));
}

TEST(PixelSize, MalformedJsonIsRefused) {
    // A size beyond the signed range must not come back negative.
    for (const char* text : {R"({"width":18446744073709551615,"height":1920})", R"({"width":886,"height":1.5})",
                             R"({"width":"886","height":1920})", R"({"width":886})", "[886,1920]"})
        EXPECT_THROW(nlohmann::json::parse(text).get<PixelSize>(), JsonCoding::DecodeError) << text;
    // The largest signed value still passes, and so does a zero side; the reader checks type and
    // range, not whether the size is usable.
    EXPECT_EQ(nlohmann::json::parse(R"({"width":9223372036854775807,"height":0})").get<PixelSize>(),
              PixelSize(INT64_MAX, 0));
}

TEST(Enums, TextFormsAreExact) {
    EXPECT_EQ(orientationFromString("portrait"), Orientation::portrait);
    EXPECT_EQ(orientationFromString("Portrait"), std::nullopt);
    EXPECT_EQ(deviceFamilyFromString("iPad"), DeviceFamily::iPad);
    EXPECT_EQ(deviceFamilyFromString("ipad"), std::nullopt);
    EXPECT_EQ(toString(DeviceFamily::social), "social");
}

TEST(PreviewTarget, TableOrderAndFields) {
    std::vector<std::string> ids;
    // social is missing from this list although PreviewTarget::social exists, so code that walks
    // all() doesn't see it.
    for (const auto& t : PreviewTarget::all()) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"iphone", "iphone-5.5", "iphone-4.7", "ipad-13", "ipad-9.7", "mac"}));
    EXPECT_EQ(PreviewTarget::iPhone.coversLabel(), "6.9\", 6.5\", 6.3\", 6.1\", 5.8\", 5.4\", iPhone Duo");
    EXPECT_EQ(PreviewTarget::iPad97.coversLabel(), "9.7\", 12.9\" 2nd gen");
    EXPECT_EQ(PreviewTarget::iPhone55.name, "iPhone 5.5\"");
    EXPECT_EQ(PreviewTarget::social.coversLabel(), "");
    // The landscape size here is taller than wide, so callers can't take width > height for
    // granted.
    EXPECT_EQ(PreviewTarget::social.landscape, PixelSize(1080, 1920));
    EXPECT_EQ(PreviewTarget::social.storePreviewType(), std::nullopt);
    EXPECT_EQ(PreviewTarget::iPad13.storePreviewType(), "IPAD_PRO_3GEN_129");
    EXPECT_EQ(PreviewTarget::mac.size(Orientation::portrait), std::nullopt);
    EXPECT_EQ(PreviewTarget::mac.acceptedSizes(), std::vector<PixelSize>{PixelSize(1920, 1080)});
    EXPECT_EQ(PreviewTarget::iPhone.acceptedSizes(), (std::vector<PixelSize>{{886, 1920}, {1920, 886}}));
}

TEST(PreviewTarget, Named) {
    // A null id means the name must find nothing.
    struct Case { const char* name; const char* id; };
    for (auto c : {Case{"iPhone-6.7", "iphone"}, Case{"IPHONE", "iphone"}, Case{"ipad-9.7", "ipad-9.7"},
                   Case{"Mac", "mac"}, Case{"social", nullptr}, Case{"iphone-6.8", nullptr}, Case{"", nullptr}}) {
        auto t = PreviewTarget::named(c.name);
        if (c.id) {
            // Stops the test on an empty result, which the next line would otherwise dereference.
            ASSERT_TRUE(t) << c.name;
            EXPECT_EQ(t->id, c.id) << c.name;
        } else {
            EXPECT_FALSE(t) << c.name;
        }
    }
}

// A size has to equal an accepted one exactly, and hits keep table order. 1080x1920 finds
// iphone-5.5 but not mac, which has no portrait size.
TEST(PreviewTarget, Matching) {
    auto ids = [](PixelSize s) {
        std::vector<std::string> r;
        for (const auto& t : PreviewTarget::matching(s)) r.push_back(t.id);
        return r;
    };
    EXPECT_EQ(ids({1920, 1080}), (std::vector<std::string>{"iphone-5.5", "mac"}));
    EXPECT_EQ(ids({1080, 1920}), (std::vector<std::string>{"iphone-5.5"}));
    EXPECT_TRUE(ids({1080, 1080}).empty());
}

TEST(PreviewTarget, Suggested) {
    struct Case { PixelSize source; const char* id; };
    // Sources needn't be an accepted size: 750 / 1334 is about 0.562, next to 0.5625 for 1080x1920
    // and 0.461 for 886x1920, hence iphone-5.5. A zero side still yields a target, ipad-13, so
    // callers have no empty case to handle.
    for (auto c : {Case{{750, 1334}, "iphone-5.5"}, Case{{1920, 1080}, "iphone-5.5"}, Case{{1206, 2622}, "iphone"},
                   Case{{2048, 2732}, "ipad-13"}, Case{{1179, 2556}, "iphone"}, Case{{0, 0}, "ipad-13"},
                   Case{{100, 0}, "ipad-13"}, Case{{2732, 2048}, "ipad-13"}}) {
        EXPECT_EQ(PreviewTarget::suggested(c.source).id, c.id) << c.source.description();
    }
}

TEST(EncodingSettings, DefaultIsAppStore) {
    EncodingSettings s;
    EXPECT_EQ(s, EncodingSettings::appStore);
    EXPECT_EQ(s.audioSampleRate, 44'100);
    EXPECT_EQ(s.frameRate, 30);
}

TEST(EncodingSettings, RateCapKeepsLevel40) {
    // 16 Mbit/s over a 22 Mbit buffer at the App Store's average; an average above the cap raises it.
    EXPECT_EQ(EncodingSettings::appStore.maxVideoBitRate(), 16'000'000);
    EXPECT_EQ(EncodingSettings::appStore.videoBufferSize(), 22'000'000);
    EncodingSettings high;
    high.videoBitRate = 18'000'000;
    EXPECT_EQ(high.maxVideoBitRate(), 18'000'000);
}

TEST(JsonCoding, WholeNumbersAreWholeValuesWithinRange) {
    const auto read = [](const char* text, int64_t min = INT64_MIN, int64_t max = INT64_MAX) {
        return JsonCoding::requiredInteger(nlohmann::json::parse(text), "n", min, max);
    };
    EXPECT_EQ(read(R"({"n": 42})"), 42);
    EXPECT_EQ(read(R"({"n": 42.0})"), 42);  // the same number, however it is written
    EXPECT_EQ(read(R"({"n": -7})"), -7);
    // 9223372036854775808 is one above INT64_MAX and would wrap to a negative number if merely
    // cast; true is refused although C++ would convert it to 1.
    for (const char* text : {R"({"n": 42.5})", R"({"n": 9223372036854775808})", R"({"n": 1e30})", R"({"n": "42"})",
                             R"({"n": true})", R"({"n": null})", R"({})"})
        EXPECT_THROW(read(text), JsonCoding::DecodeError) << text;
    EXPECT_THROW(read(R"({"n": 256})", 0, 255), JsonCoding::DecodeError);
    try {
        read(R"({"n": 2.5})");
    } catch (const JsonCoding::DecodeError& error) {
        EXPECT_EQ(error.reason(), "n: expected a whole number");
    }
}
