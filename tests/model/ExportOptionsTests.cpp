/*
 * Pins the value types that describe an export: their text and JSON forms, clamping, equality and
 * hashing, the music gain curve, and the step from a transform to an orientation and a display
 * size. Several tests walk a local table of cases, so a new edge case there is one more row. The
 * hash tests put near-duplicates into an unordered_set and count what remains, which exercises
 * equality and hash together. Beyond one constant the tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/ExportOptions.h"

using namespace reelcore;

namespace {
// NaN fails every ordered comparison and does not even equal itself, so code built on < and >
// needs an explicit answer for it. The rows that pass it in therefore expect an ordinary number,
// which EXPECT_EQ can compare.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST(FitMode, TextFormsAreExact) {
    EXPECT_EQ(toString(FitMode::fill), "fill");
    EXPECT_EQ(toString(FitMode::fit), "fit");
    EXPECT_EQ(fitModeFromString("fit"), FitMode::fit);
    // Matching is case-sensitive, and text that matches no mode gives nullopt instead of a default
    // mode.
    EXPECT_EQ(fitModeFromString("Fill"), std::nullopt);
    EXPECT_EQ(fitModeFromString(""), std::nullopt);
}

TEST(OutputLayout, EqualityAndHashTellAbsentWatermarkFromEmptyText) {
    const auto bare = OutputLayout::social();
    EXPECT_EQ(bare, OutputLayout::social(std::nullopt));
    EXPECT_NE(bare, OutputLayout::social(""));
    EXPECT_NE(OutputLayout::social(""), OutputLayout::social("Made with Reelsmith"));
    EXPECT_NE(bare, OutputLayout::appStore());
    EXPECT_EQ(OutputLayout(), OutputLayout::appStore());
    EXPECT_FALSE(OutputLayout::appStore().isSocial());
    EXPECT_EQ(OutputLayout::appStore().watermark(), std::nullopt);
    EXPECT_EQ(OutputLayout::social("x").watermark(), "x");

    // Four layouts go in and three stay, because the last one equals bare. The set can drop it
    // only if equal layouts also hash alike.
    std::unordered_set<OutputLayout> set{OutputLayout::appStore(), bare, OutputLayout::social(""),
                                         OutputLayout::social()};
    EXPECT_EQ(set.size(), 3u);
}

TEST(ClipRange, JsonRoundTripAndRefusals) {
    nlohmann::json j = ClipRange{1.5, 20};
    EXPECT_EQ(j, nlohmann::json::parse(R"({"start":1.5,"end":20.0})"));
    EXPECT_EQ(j.get<ClipRange>(), (ClipRange{1.5, 20}));
    // Whole numbers are numbers too.
    EXPECT_EQ(nlohmann::json::parse(R"({"start":2,"end":7})").get<ClipRange>(), (ClipRange{2, 7}));
    EXPECT_DOUBLE_EQ((ClipRange{2, 7.5}.length()), 5.5);

    // Each text breaks one rule: an absent end, an absent start, a string, a null, and a list
    // where an object belongs. All of them must be valid JSON, since a syntax error would throw
    // the JSON library's own exception type and fail the check.
    for (const char* text : {R"({"start":1})", R"({"end":1})", R"({"start":"1","end":2})", R"({"start":1,"end":null})",
                             R"([1,2])"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<ClipRange>(), JsonCoding::DecodeError) << text;
    }
    // JSON has no way to write infinity or NaN, and nlohmann would quietly dump them as null, so
    // the refusal has to come while the value is being converted.
    const auto write = [](ClipRange c) { return nlohmann::json(c); };
    EXPECT_THROW(write({0, std::numeric_limits<double>::infinity()}), JsonCoding::EncodeError);
    EXPECT_THROW(write({notANumber, 1}), JsonCoding::EncodeError);
}

TEST(MusicTrack, ConstructorClampsIncludingNaN) {
    struct Case {
        double offset, volume, fadeIn, fadeOut;
        double wantOffset, wantVolume, wantFadeIn, wantFadeOut;
    };
    // Volume is held to 0...1 and the other three numbers only to 0 or more, so 1.7 becomes 1
    // while a fade of 4 stays 4. NaN turns into 0 for the offset and fades but into 1, full
    // volume, for the volume.
    for (auto c : {Case{-2, 1.7, 0.5, -1, 0, 1, 0.5, 0}, Case{3, -0.5, 2, 4, 3, 0, 2, 4},
                   Case{1, 0.25, 0, 0, 1, 0.25, 0, 0}, Case{notANumber, notANumber, notANumber, notANumber, 0, 1, 0, 0}}) {
        MusicTrack m("/songs/a.m4a", c.offset, c.volume, c.fadeIn, c.fadeOut);
        EXPECT_EQ(m.offset(), c.wantOffset);
        EXPECT_EQ(m.volume(), c.wantVolume);
        EXPECT_EQ(m.fadeIn(), c.wantFadeIn);
        EXPECT_EQ(m.fadeOut(), c.wantFadeOut);
    }
}

TEST(MusicTrack, EqualityAndHashCoverEveryField) {
    const MusicTrack base("/songs/a.m4a", 1, 0.8, 0.5, 1.5);
    EXPECT_EQ(base, MusicTrack("/songs/a.m4a", 1, 0.8, 0.5, 1.5));
    // Equal after clamping.
    EXPECT_EQ(MusicTrack("/s.m4a", -1, 2, 0, 0), MusicTrack("/s.m4a", 0, 1, 0, 0));
    // The first and last entries are equal and the five between them each change one field, so
    // seven go in and six stay. A field left out of equality would merge a variant with base only
    // if the hash ignored it too, so both must take in a new field, and this list needs a variant
    // for it.
    std::unordered_set<MusicTrack> set{base,
                                       MusicTrack("/songs/b.m4a", 1, 0.8, 0.5, 1.5),
                                       MusicTrack("/songs/a.m4a", 2, 0.8, 0.5, 1.5),
                                       MusicTrack("/songs/a.m4a", 1, 0.7, 0.5, 1.5),
                                       MusicTrack("/songs/a.m4a", 1, 0.8, 0.6, 1.5),
                                       MusicTrack("/songs/a.m4a", 1, 0.8, 0.5, 1.6),
                                       MusicTrack("/songs/a.m4a", 1, 0.8, 0.5, 1.5)};
    EXPECT_EQ(set.size(), 6u);
}

TEST(MusicTrack, GainCurve) {
    // Halfway through a fade the gain is sin(pi/4), about 0.707, and not 0.5: the curve is a
    // quarter sine wave, not a straight line.
    const double quarter = std::sin(std::numbers::pi / 4);
    const MusicTrack m("/s.m4a", 0, 1, MusicTrack::defaultFadeIn, MusicTrack::defaultFadeOut);
    struct Case {
        double t, gain;
    };
    // The rows fit a fade-in of 0.5 and a fade-out of 1.5: 0.25 is halfway into the first, and
    // 19.25 lies 0.75 before the end at 20, halfway through the second. Changing either default
    // moves these rows. Before the start, from the end onwards and at NaN the gain is 0.
    for (auto c : {Case{-0.1, 0}, Case{0, 0}, Case{0.25, quarter}, Case{10, 1}, Case{19.25, quarter}, Case{20, 0},
                   Case{25, 0}, Case{notANumber, 0}}) {
        EXPECT_NEAR(m.gain(c.t, 20), c.gain, 1e-12) << c.t;
    }
    // No fade-in: full volume from the first moment; no fade-out: full volume to the end.
    const MusicTrack flat("/s.m4a", 0, 0.6, 0, 0);
    EXPECT_DOUBLE_EQ(flat.gain(0, 20), 0.6);
    EXPECT_DOUBLE_EQ(flat.gain(19.999, 20), 0.6);
    // Overlapping fades multiply.
    const MusicTrack overlapping("/s.m4a", 0, 1, 2, 2);
    // Time 1 is the middle of both two-second fades, so the gain is 0.707 * 0.707, about 0.5.
    EXPECT_NEAR(overlapping.gain(1, 2), quarter * quarter, 1e-12);
    // Found by fuzzing: an endless fade-out over a huge end gave a gain that was not a number.
    const MusicTrack endless("/s.m4a", 0, 0.5, 0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(endless.gain(1e-300, std::numeric_limits<double>::max()), 0);
}

TEST(MusicError, Message) {
    const auto e = MusicError::noAudio("Silence.m4a");
    EXPECT_STREQ(e.what(), "Silence.m4a has no sound to use as music.");
    EXPECT_EQ(e.kind(), MusicError::Case::noAudio);
    EXPECT_EQ(e, MusicError::noAudio("Silence.m4a"));
    // The name takes part in equality, so two errors of the same kind about different files
    // differ.
    EXPECT_FALSE(e == MusicError::noAudio("Other.m4a"));
}

TEST(SourceSummary, EqualityAndHash) {
    const SourceSummary a{PixelSize(1179, 2556), 20, true};
    // The second entry repeats a, so five go in and four stay. The last one swaps width and height
    // and must still count as a different size.
    std::unordered_set<SourceSummary> set{a, SourceSummary{PixelSize(1179, 2556), 20, true},
                                          SourceSummary{PixelSize(1179, 2556), 20, false},
                                          SourceSummary{PixelSize(1179, 2556), 21, true},
                                          SourceSummary{PixelSize(2556, 1179), 20, true}};
    EXPECT_EQ(set.size(), 4u);
}

TEST(ImageOrientation, TransformTable) {
    struct Case {
        AffineTransform t;
        ImageOrientation want;
    };
    // The first four numbers are a, b, c and d, followed by the translation. The row starting with
    // 0.4 rounds to 0, 1, -1, 0 and gives right, as the first row does with another translation.
    // The row of 0.49s rounds to all zeros, which matches no turn and falls back to up, as NaN
    // does.
    for (auto c : {
             Case{{0, 1, -1, 0, 1080, 0}, ImageOrientation::right},
             Case{{0, -1, 1, 0, 0, 1920}, ImageOrientation::left},
             Case{{-1, 0, 0, -1, 1920, 1080}, ImageOrientation::down},
             Case{{-1, 0, 0, 1, 1920, 0}, ImageOrientation::upMirrored},
             Case{{1, 0, 0, -1, 0, 1080}, ImageOrientation::downMirrored},
             Case{{1, 0, 0, 1, 0, 0}, ImageOrientation::up},
             // Coefficients are rounded half away from zero before the lookup.
             Case{{0.4, 0.5, -0.5, -0.4, 0, 0}, ImageOrientation::right},
             Case{{0.49, 0.49, -0.49, 0.49, 0, 0}, ImageOrientation::up},
             // The mirrored quarter turns are never produced.
             Case{{0, 1, 1, 0, 0, 0}, ImageOrientation::up},
             Case{{notANumber, 0, 0, 1, 0, 0}, ImageOrientation::up},
         }) {
        EXPECT_EQ(imageOrientation(c.t), c.want) << c.t.a << " " << c.t.b << " " << c.t.c << " " << c.t.d;
    }
}

TEST(ImageOrientation, DisplaySizeThroughTransform) {
    // Sides are magnitudes without the translation: the new width is |-1 * 1080| = 1080 and the
    // new height |1 * 1920| = 1920. A half turn likewise gives positive sides.
    EXPECT_EQ(displaySize(PixelSize(1920, 1080), {0, 1, -1, 0, 1080, 0}), PixelSize(1080, 1920));
    EXPECT_EQ(displaySize(PixelSize(1920, 1080), {-1, 0, 0, -1, 1920, 1080}), PixelSize(1920, 1080));
    EXPECT_EQ(displaySize(PixelSize(1179, 2556), AffineTransform::identity()), PixelSize(1179, 2556));
    // Scaled by a half: 442.5 rounds away from zero.
    EXPECT_EQ(displaySize(PixelSize(885, 1921), {0.5, 0, 0, 0.5, 0, 0}), PixelSize(443, 961));
}

// Found by fuzzing: sides beyond 64 bits or not a number were converted to integers unchecked.
TEST(ImageOrientation, DisplaySizeOfHostileValuesIsZero) {
    // The magnitude of this value is 2^63, one more than the largest int64_t, so even the identity
    // transform has no valid result for it.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(displaySize(PixelSize(lowest, lowest), AffineTransform::identity()), PixelSize(0, 0));
    // Each side is judged by itself: the width falls to 0 while the height keeps its 1080.
    EXPECT_EQ(displaySize(PixelSize(1920, 1080), {1e300, 0, 0, 1, 0, 0}), PixelSize(0, 1080));
    EXPECT_EQ(displaySize(PixelSize(1920, 1080), {notANumber, 0, 0, 1, 0, 0}), PixelSize(0, 1080));
}
