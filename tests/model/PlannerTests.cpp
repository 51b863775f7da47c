/*
 * Pins down how PreviewExporter::plan turns a recording's summary and a set of options into an
 * ExportPlan, or into the ExportError it throws. Most tests are tables: each row feeds the planner
 * through summaryOf and an options object, and SCOPED_TRACE or a streamed value names the row that
 * fails. Successful plans are checked number by number, refusals through planError, which also
 * settles which error wins when several apply. The later tests cover the time mappings of
 * ClipTimeline and the plan members built on the same clips, offsets and padding.
 */
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <unordered_set>

#include "Reelcore/model/Planner.h"

using namespace reelcore;

namespace reelcore {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// ExportError. With it, a failed comparison of two errors prints their messages instead of raw
// bytes.
void PrintTo(const ExportError& e, std::ostream* os) { *os << e.what(); }
}  // namespace reelcore

namespace {

// NaN is unequal to everything, itself included, and every ordered comparison with it is false.
// The refusal tests use it to show that range checks don't let it slip through.
constexpr double quietNaN = std::numeric_limits<double>::quiet_NaN();
// Portrait and a little taller than 2:1 (2556 / 1179 is about 2.17), which makes it eligible for
// status bar cleaning as well as the default source size.
const PixelSize phone(1179, 2556);

// Most tests vary only the length; size and sound matter to the orientation, crop and flag tests,
// which pass their own.
SourceSummary summaryOf(double duration, PixelSize size = phone, bool hasAudio = true) {
    return SourceSummary{size, duration, hasAudio};
}

// A plan without clips: a recording's length and where and how long the preview runs.
struct StartCase {
    // Goes to SCOPED_TRACE, so that a failing assertion inside the loop tells which row it came
    // from.
    const char* name;
    double recording;
    double start;
    std::optional<double> duration;
    bool pad;

    // Leaves clips empty, which makes the planner work from start and duration. The recording's
    // length isn't an option: it reaches the planner through summaryOf.
    ExportOptions options() const {
        ExportOptions o;
        o.start = start;
        o.duration = duration;
        o.padShortClips = pad;
        return o;
    }
};

// Runs the planner and returns the error it throws; fails the test when it throws none.
ExportError planError(const SourceSummary& s, const ExportOptions& o) {
    // Only ExportError is caught. Another exception type would leave this function and fail the
    // running test by itself.
    try {
        PreviewExporter::plan(s, o);
    } catch (const ExportError& e) {
        return e;
    }
    // ADD_FAILURE records the failure and carries on. A fatal FAIL() contains a bare return, which
    // doesn't compile in a function that returns a value.
    ADD_FAILURE() << "planned without an error";
    // A filler to satisfy the return type; the test has already failed at this point.
    return ExportError::cancelled();
}

}  // namespace

// Clip indexes are counted from 0 in the payload and from 1 in the text: clipsOutOfOrder(1) speaks
// of clip 2 and clip 1. Seconds get two decimals, so 30.00001 reads 30.00, while a huge value such
// as 1e308 switches to exponent form instead of filling the message with hundreds of digits.
TEST(ExportError, MessagesAreExact) {
    struct Case {
        ExportError error;
        const char* message;
    };
    const Case cases[] = {
        {ExportError::startOutOfRange(44.96, 45), "Start 44.96 s is past the end of the recording (45.00 s)."},
        {ExportError::tooShort(12),
         "Only 12.00 s of recording after the start point; App Store previews need at least 15 s. Record a longer "
         "take, move the start earlier, or pad the end (--pad)."},
        {ExportError::durationOutOfRange(14.9), "Duration 14.90 s is outside 15\u201330 s."},
        {ExportError::durationOutOfRange(1e308), "Duration 1e+308 s is outside 15\u201330 s."},
        {ExportError::startOutOfRange(1e308, 45), "Start 1e+308 s is past the end of the recording (45.00 s)."},
        {ExportError::clipOutOfRange(0, 60), "Clip 1 starts after the recording ends (60.00 s)."},
        {ExportError::clipTooShort(0), "Clip 1 is shorter than 0.2 s."},
        {ExportError::clipsOutOfOrder(1),
         "Clip 2 starts before clip 1 ends. Clips play in recording order and can't overlap."},
        {ExportError::clipsTooLong(30.00001),
         "The clips add up to 30.00 s; App Store previews are 15\u201330 s. Shorten or drop a clip."},
        {ExportError::clipsTooShort(9.5),
         "The clips add up to 9.50 s; App Store previews need at least 15 s. Add a clip, lengthen one, or pad the "
         "end (--pad)."},
        {ExportError::orientationNotAccepted("Mac", Orientation::portrait), "Mac previews can't be portrait."},
        {ExportError::orientationNotAccepted("iPad 13\"", Orientation::landscape),
         "iPad 13\" previews can't be landscape."},
        {ExportError::unsupportedOutputType("mkv"), "Can't write .mkv. Use .mp4, .mov or .m4v."},
        {ExportError::readerFailed("not a playable movie"), "Couldn't read the recording: not a playable movie"},
        {ExportError::writerFailed("disk full"), "Couldn't write the preview: disk full"},
        {ExportError::noVideoTrack(), "The file has no video track."},
        {ExportError::cancelled(), "Export cancelled."},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    for (const auto& c : cases) EXPECT_STREQ(c.error.what(), c.message);
}

// Equality needs the same case and the same payload. The pairs differ in one payload number, in
// the case, in the case with identical text, and in the orientation alone.
TEST(ExportError, EqualWhenCaseAndPayloadAreEqual) {
    EXPECT_EQ(ExportError::clipOutOfRange(2, 60), ExportError::clipOutOfRange(2, 60));
    EXPECT_FALSE(ExportError::clipOutOfRange(2, 60) == ExportError::clipOutOfRange(2, 61));
    EXPECT_FALSE(ExportError::clipTooShort(1) == ExportError::clipsOutOfOrder(1));
    // Both carry "x", so only the case can tell them apart.
    EXPECT_FALSE(ExportError::readerFailed("x") == ExportError::writerFailed("x"));
    EXPECT_FALSE(ExportError::orientationNotAccepted("Mac", Orientation::portrait) ==
                 ExportError::orientationNotAccepted("Mac", Orientation::landscape));
    EXPECT_EQ(ExportError::cancelled(), ExportError::cancelled());
    // Usable as a standard exception.
    try {
        throw ExportError::noVideoTrack();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The file has no video track.");
    }
}

// Without a requested duration the plan takes what follows the start, at most 30 s, and padding
// fills it up to 15 s. So 45 s from 20 gives 25 s, and 12 s with padding gives 12 + 3. Frames are
// the duration times 30: 17.5 s makes 525.
TEST(Planner, WithoutClips) {
    struct Case {
        StartCase in;
        // In each row wantSource and wantPadded add up to wantDuration, for example 12 + 8 = 20
        // when 20 s are asked of a 12 s take.
        double wantStart, wantDuration, wantSource, wantPadded;
        int64_t wantFrames;
    };
    const Case cases[] = {
        {{"12 s padded to 15", 12, 0, std::nullopt, true}, 0, 15, 12, 3, 450},
        {{"long take capped at 30", 60, 0, std::nullopt, false}, 0, 30, 30, 0, 900},
        {{"what is left after the start", 45, 20, std::nullopt, false}, 20, 25, 25, 0, 750},
        {{"negative start counts as 0", 20, -5, std::nullopt, false}, 0, 20, 20, 0, 600},
        {{"17.5 s gives 525 frames", 60, 0, 17.5, false}, 0, 17.5, 17.5, 0, 525},
        {{"within a millisecond is enough", 19.9995, 0, 20, false}, 0, 20, 20, 0, 600},
        {{"padding fills to the duration asked", 12, 0, 20, true}, 0, 20, 12, 8, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.name);
        const auto plan = PreviewExporter::plan(summaryOf(c.in.recording), c.in.options());
        EXPECT_DOUBLE_EQ(plan.start, c.wantStart);
        EXPECT_NEAR(plan.duration, c.wantDuration, 1e-9);
        EXPECT_NEAR(plan.sourceSeconds, c.wantSource, 1e-9);
        EXPECT_NEAR(plan.paddedSeconds, c.wantPadded, 1e-9);
        EXPECT_EQ(plan.frameCount, c.wantFrames);
        // Fatal on purpose: the next lines index clips[0], which would be undefined behaviour on
        // an empty vector.
        ASSERT_EQ(plan.clips.size(), 1u);
        EXPECT_DOUBLE_EQ(plan.clips[0].start, c.wantStart);
        // The clip ends where recorded material ends, without the padding: 12, not 15, in the
        // first row. In the row with 19.9995 s the end is 20, half a millisecond past the
        // recording, and nothing counts as padded.
        EXPECT_NEAR(plan.clips[0].end, c.wantStart + c.wantSource, 1e-9);
        EXPECT_FALSE(plan.isCut());
        // Stays the whole recording's length, even where only part is used: 60 for the take capped
        // at 30.
        EXPECT_EQ(plan.sourceDuration, c.in.recording);
    }
}

// The start is judged first, then the requested duration, then the available material. Starting at
// 44.96 of 45 leaves only 0.04 s and is refused although padding is on. Asking 20 s of a 12 s take
// without padding reports the 12 s that exist, not the 20 s asked.
TEST(Planner, WithoutClipsRefusals) {
    struct Case {
        StartCase in;
        ExportError want;
    };
    const Case cases[] = {
        {{"12 s unpadded", 12, 0, std::nullopt, false}, ExportError::tooShort(12)},
        {{"5 s after the start", 45, 40, std::nullopt, false}, ExportError::tooShort(5)},
        {{"start at the very end", 45, 44.96, std::nullopt, true}, ExportError::startOutOfRange(44.96, 45)},
        {{"start past the end", 45, 50, 20, true}, ExportError::startOutOfRange(50, 45)},
        {{"duration too short", 45, 0, 14.9, false}, ExportError::durationOutOfRange(14.9)},
        {{"duration too long", 45, 0, 30.5, false}, ExportError::durationOutOfRange(30.5)},
        {{"start checked before duration", 45, 44.96, 14.9, false}, ExportError::startOutOfRange(44.96, 45)},
        {{"duration longer than the material", 12, 0, 20, false}, ExportError::tooShort(12)},
        {{"duration not a number", 45, 0, quietNaN, true}, ExportError::durationOutOfRange(quietNaN)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.name);
        const auto e = planError(summaryOf(c.in.recording), c.in.options());
        // Kind and message are compared rather than the errors themselves, because of the row
        // whose payload is NaN: two NaN payloads don't compare equal as numbers, but their texts
        // do.
        EXPECT_EQ(e.kind(), c.want.kind());
        EXPECT_EQ(e.message(), c.want.message());
    }
    // A start that is not a number is refused, not planned.
    EXPECT_EQ(planError(summaryOf(45), StartCase{"", 45, quietNaN, std::nullopt, true}.options()).kind(),
              ExportError::Case::startOutOfRange);
}

// Clips are cut to the recording's 40 s, summed, and rounded down to whole frames at 30 fps. 10 +
// 6.9999 s is 509.997 frames, so 509 are kept and the duration becomes 509 / 30. 10 + 6.99999998 s
// is 509.9999994 frames, close enough to count as 510. {-3, 4} and {30, 100} become {0, 4} and
// {30, 40}: 14 s, plus 1 s of padding.
TEST(Planner, ClipFramesAndLimits) {
    struct Case {
        const char* name;
        std::vector<ClipRange> clips;
        bool pad;
        // Clips are limited to the recording but not snapped to frames: an end of 26.9999 stays as
        // it is, even though its last partial frame is dropped from the count.
        std::vector<ClipRange> wantClips;
        int64_t wantFrames;
        double wantDuration, wantSource, wantPadded;
    };
    const Case cases[] = {
        {"16.9999 s loses its last partial frame", {{0, 10}, {20, 26.9999}}, false, {{0, 10}, {20, 26.9999}}, 509,
         509.0 / 30, 509.0 / 30, 0},
        {"a millionth below a whole frame keeps it", {{0, 10}, {20, 26.99999998}}, false,
         {{0, 10}, {20, 26.99999998}}, 510, 17, 17, 0},
        {"overlap within a millisecond is in order", {{10, 20}, {19.9995, 25}}, false, {{10, 20}, {19.9995, 25}}, 450,
         15, 15, 0},
        {"limited to the recording", {{-3, 4}, {30, 100}}, true, {{0, 4}, {30, 40}}, 450, 15, 14, 1},
        {"padded clip", {{-3, 4}}, true, {{0, 4}}, 450, 15, 4, 11},
        {"30.0000005 s is accepted", {{0, 15}, {20, 35.0000005}}, false, {{0, 15}, {20, 35.0000005}}, 900, 30, 30, 0},
        // 2.1 + 12.9 is 14.999999999999998 in binary: as 15 s as the upper bound's 30.
        {"15 s in decimals is accepted", {{0.1, 2.2}, {2.2, 15.1}}, false, {{0.1, 2.2}, {2.2, 15.1}}, 450, 15, 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportOptions o;
        o.clips = c.clips;
        o.padShortClips = c.pad;
        o.start = 7;  // not consulted when clips are given
        // 14 s is below the 15 s minimum, so a planner that looked at it here would throw and fail
        // the row.
        o.duration = 14;
        const auto plan = PreviewExporter::plan(summaryOf(40), o);
        EXPECT_EQ(plan.clips, c.wantClips);
        EXPECT_EQ(plan.start, c.wantClips[0].start);
        EXPECT_EQ(plan.frameCount, c.wantFrames);
        EXPECT_NEAR(plan.duration, c.wantDuration, 1e-9);
        EXPECT_NEAR(plan.sourceSeconds, c.wantSource, 1e-9);
        EXPECT_NEAR(plan.paddedSeconds, c.wantPadded, 1e-9);
        // A single clip doesn't make a cut, even when it is trimmed or padded.
        EXPECT_EQ(plan.isCut(), c.wantClips.size() > 1);
    }
}

// Each clip is checked for range, then length, then order against the one before, and only after
// the last clip is the total judged. {59.99, 59.995} is both out of range and too short and
// reports the range. {0, 20}, {20, 40}, {1, 2} adds up to too much but reports the third clip's
// order. A NaN start counts as out of range, a NaN end as too short.
TEST(Planner, ClipRefusalsInOrder) {
    struct Case {
        const char* name;
        std::vector<ClipRange> clips;
        // The expected total for 30.00001 s is written as 15 + (35.00001 - 20) so that it carries
        // the rounding of a real sum of clip lengths.
        ExportError want;
    };
    const Case cases[] = {
        {"too short", {{5, 5.1}}, ExportError::clipTooShort(0)},
        {"starts at the end", {{59.96, 70}}, ExportError::clipOutOfRange(0, 60)},
        {"overlaps the clip before", {{10, 20}, {19.9, 25}}, ExportError::clipsOutOfOrder(1)},
        {"range before length", {{0, 10}, {59.99, 59.995}}, ExportError::clipOutOfRange(1, 60)},
        {"length before order", {{10, 20}, {5, 5.1}}, ExportError::clipTooShort(1)},
        {"clips in list order", {{10, 20}, {5, 9}, {59.99, 70}}, ExportError::clipsOutOfOrder(1)},
        {"each clip before the total", {{0, 20}, {20, 40}, {1, 2}}, ExportError::clipsOutOfOrder(2)},
        {"30.00001 s is too long", {{0, 15}, {20, 35.00001}}, ExportError::clipsTooLong(15 + (35.00001 - 20))},
        {"short total without padding", {{0, 4.5}, {10, 15}}, ExportError::clipsTooShort(9.5)},
        {"a clip that is not a number", {{0, 10}, {quietNaN, 20}}, ExportError::clipOutOfRange(1, 60)},
        {"an end that is not a number", {{0, quietNaN}}, ExportError::clipTooShort(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportOptions o;
        // Padding stays at its default, off; the 9.5 s row depends on that, since padding would
        // turn it into a valid plan.
        o.clips = c.clips;
        const auto e = planError(summaryOf(60), o);
        // Whole errors can be compared here, because the rows with NaN expect payloads of an index
        // and a length, not NaN.
        EXPECT_EQ(e, c.want) << e.what();
        EXPECT_EQ(e.message(), c.want.message());
    }
}

// An orientation that isn't given comes from the source's shape, with equal sides counting as
// landscape. For Mac an implied portrait gives way to landscape, but an explicit one is an error.
TEST(Planner, TargetOrientationAndSize) {
    struct Case {
        const char* name;
        PixelSize source;
        std::optional<PreviewTarget> target;
        std::optional<Orientation> orientation;
        const char* wantTarget;
        PixelSize wantOutput;
    };
    const Case cases[] = {
        {"suggested from a phone recording", phone, std::nullopt, std::nullopt, "iphone", {886, 1920}},
        {"landscape from the shape", {2556, 1179}, PreviewTarget::iPhone, std::nullopt, "iphone", {1920, 886}},
        {"a square is landscape", {1000, 1000}, PreviewTarget::iPad13, std::nullopt, "ipad-13", {1600, 1200}},
        {"explicit landscape of a portrait recording", phone, PreviewTarget::iPhone, Orientation::landscape, "iphone",
         {1920, 886}},
        {"mac turns an implied portrait into landscape", phone, PreviewTarget::mac, std::nullopt, "mac", {1920, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportOptions o;
        o.target = c.target;
        o.orientation = c.orientation;
        const auto plan = PreviewExporter::plan(summaryOf(20, c.source), o);
        EXPECT_EQ(plan.target.id, c.wantTarget);
        EXPECT_EQ(plan.outputSize, c.wantOutput);
        EXPECT_EQ(plan.sourceSize, c.source);
    }

    // An explicit portrait on Mac is refused, before any clip is looked at.
    ExportOptions o;
    o.target = PreviewTarget::mac;
    o.orientation = Orientation::portrait;
    // At 0.1 s this clip alone would bring clipTooShort(0), so the orientation error below proves
    // which check runs first.
    o.clips = {{5, 5.1}};
    const auto e = planError(summaryOf(20), o);
    EXPECT_EQ(e, ExportError::orientationNotAccepted("Mac", Orientation::portrait));
    EXPECT_STREQ(e.what(), "Mac previews can't be portrait.");
}

// Mac with portrait is refused in the preview layout, so a plan that comes back at all shows that
// the social layout passes over both settings.
TEST(Planner, SocialLayoutIgnoresTargetAndOrientation) {
    ExportOptions o;
    o.layout = OutputLayout::social("Made with Reelsmith");
    o.target = PreviewTarget::mac;
    o.orientation = Orientation::portrait;
    o.fit = FitMode::fit;
    const auto plan = PreviewExporter::plan(summaryOf(20, {1920, 1080}), o);
    EXPECT_EQ(plan.target, PreviewTarget::social);
    EXPECT_EQ(plan.outputSize, PixelSize(1080, 1920));
    // Zero even though a 16:9 source goes into a 9:16 output with fit, where the preview layout
    // would report a large fraction.
    EXPECT_EQ(plan.cropFraction, 0);
    EXPECT_EQ(plan.fit, FitMode::fit);
}

// With fill, the value is the share of the scaled source that is cut off: 1179×2556 scaled to 886
// wide is about 1920.79 high, so 0.79 / 1920.79 is 0.000413. With fit, it is the share of the
// output left empty: 1920×1080 becomes 886×498.4, and 1 - 498.4 / 1920 is about 0.7404. A 0×0
// source gives 0 instead of a division by zero.
TEST(Planner, CropFraction) {
    struct Case {
        PixelSize source;
        FitMode fit;
        double want;
    };
    for (auto c : {Case{phone, FitMode::fill, 0.000413}, Case{{1920, 1080}, FitMode::fit, 0.740430},
                   Case{{886, 1920}, FitMode::fill, 0}, Case{{886, 1920}, FitMode::fit, 0},
                   Case{{0, 0}, FitMode::fill, 0}, Case{{0, 0}, FitMode::fit, 0}}) {
        ExportOptions o;
        o.target = PreviewTarget::iPhone;
        o.orientation = Orientation::portrait;
        o.fit = c.fit;
        const auto plan = PreviewExporter::plan(summaryOf(20, c.source), o);
        EXPECT_NEAR(plan.cropFraction, c.want, 1e-6) << c.source.description() << " " << toString(c.fit);
        // The tolerance above would accept a tiny negative from rounding; this doesn't.
        EXPECT_GE(plan.cropFraction, 0);
    }
}

// The recording's sound is kept when it exists and isn't muted, while hasSourceAudio reports it
// regardless of muting. Cleaning needs both the option and a suitable size: 800×1600 asks for it
// and doesn't get it.
TEST(Planner, SoundMusicAndStatusBarFlags) {
    struct Case {
        PixelSize source;
        bool hasAudio, mute, music, clean;
        bool wantKeeps, wantMusic, wantCleans;
    };
    for (auto c : {Case{phone, true, false, false, true, true, false, true},
                   Case{phone, true, true, true, false, false, true, false},
                   Case{phone, false, false, true, true, false, true, true},
                   Case{{800, 1600}, true, false, false, true, true, false, false}}) {
        ExportOptions o;
        o.muteRecording = c.mute;
        o.cleanStatusBar = c.clean;
        if (c.music) o.music = MusicTrack("/songs/a.m4a", 0, 1, 0.5, 1.5);
        const auto plan = PreviewExporter::plan(summaryOf(20, c.source, c.hasAudio), o);
        EXPECT_EQ(plan.hasSourceAudio, c.hasAudio);
        EXPECT_EQ(plan.keepsSourceAudio, c.wantKeeps);
        EXPECT_EQ(plan.hasMusic, c.wantMusic);
        EXPECT_EQ(plan.cleansStatusBar, c.wantCleans);
    }
}

// Zero and negative rates are reported as writer errors before frames are counted with them. A
// valid rate replaces the usual 30 in the count: 20 s at 24 fps is 480 frames.
TEST(Planner, FrameRateMustBePositive) {
    for (int32_t rate : {0, -30}) {
        ExportOptions o;
        o.encoding.frameRate = rate;
        const auto e = planError(summaryOf(20), o);
        EXPECT_EQ(e.kind(), ExportError::Case::writerFailed);
        EXPECT_EQ(e.message(), "Couldn't write the preview: can't encode at " + std::to_string(rate) + " fps");
    }
    ExportOptions o;
    o.encoding.frameRate = 24;
    EXPECT_EQ(PreviewExporter::plan(summaryOf(20), o).frameCount, 480);
}

// The cases fix the limits: width from 640 to 1600, and height more than twice the width. 800×1600
// is exactly double and fails, 1600×3201 is one pixel more and passes.
TEST(PreviewExporter, CanCleanStatusBar) {
    struct Case {
        PixelSize size;
        bool want;
    };
    for (auto c : {Case{phone, true}, Case{{1600, 3201}, true}, Case{{640, 1281}, true}, Case{{1601, 3300}, false},
                   Case{{639, 1400}, false}, Case{{800, 1600}, false}, Case{{0, 0}, false}}) {
        EXPECT_EQ(PreviewExporter::canCleanStatusBar(c.size), c.want) << c.size.description();
    }
}

// Only the start of the last path component counts, with exact upper and lower case. A folder
// called RPReplay or a name with the word further in doesn't match, and the extension plays no
// part.
TEST(PreviewExporter, IsPhoneScreenRecording) {
    struct Case {
        const char* path;
        bool want;
    };
    for (auto c : {Case{"/tmp/RPReplay_Final1700000000.mp4", true}, Case{"ScreenRecording 2026-01-01.mov", true},
                   Case{"/a/ScreenRecordingX", true}, Case{"/a/screenrecording.mov", false},
                   Case{"/a/rpreplay.mp4", false}, Case{"/RPReplay/take.mov", false}, Case{"/a/My RPReplay.mp4", false}}) {
        EXPECT_EQ(PreviewExporter::isPhoneScreenRecording(c.path), c.want) << c.path;
    }
}

// The timeline has clips of 3 s and 4 s and holds the end for 1 s, which makes 8 s. Going to
// recording time, 6.5 is 3.5 s into the second clip, so 10 + 3.5 = 13.5. Going back, 12 is 3 + 2 =
// 5, and results stay between 0 and 8.
TEST(ClipTimeline, Mappings) {
    const ClipTimeline t{{{2, 5}, {10, 14}}, 1};
    EXPECT_DOUBLE_EQ(t.duration(), 8);
    EXPECT_EQ(t.offsets(), (std::vector<double>{0, 3}));

    struct Case {
        double time, want;
    };
    // Preview time to recording time; past the last clip it runs on.
    for (auto c : {Case{0, 2}, Case{1, 3}, Case{3, 10}, Case{6.5, 13.5}, Case{7.5, 14.5}, Case{100, 107}, Case{-1, 1}})
        EXPECT_DOUBLE_EQ(t.recordingTime(c.time), c.want) << c.time;
    // Recording time to preview time; a gap snaps to the next clip's start.
    for (auto c : {Case{0, 0}, Case{3, 1}, Case{5, 3}, Case{7, 3}, Case{12, 5}, Case{14.5, 7.5}, Case{15, 8},
                   Case{15.5, 8}})
        EXPECT_DOUBLE_EQ(t.previewTime(c.time), c.want) << c.time;

    // A clip includes its start but not its end, so 5 belongs to none. The last clip is extended
    // by the held second and includes that final instant: 15 is inside, 15.01 is not.
    struct IndexCase {
        double time;
        std::optional<size_t> want;
    };
    for (auto c : {IndexCase{1.9, std::nullopt}, IndexCase{2, 0}, IndexCase{5, std::nullopt}, IndexCase{10, 1},
                   IndexCase{14, 1}, IndexCase{15, 1}, IndexCase{15.01, std::nullopt}}) {
        EXPECT_EQ(t.clipIndex(c.time), c.want) << c.time;
        EXPECT_EQ(t.contains(c.time), c.want.has_value()) << c.time;
    }
    // One second after the end belongs to the last clip only when that much is held.
    EXPECT_EQ((ClipTimeline{{{2, 5}, {10, 14}}, 0.5}.clipIndex(15)), std::nullopt);

    // With no clips, recordingTime returns its input unchanged, and previewTime is limited to the
    // held 2 s.
    const ClipTimeline empty{{}, 2};
    EXPECT_DOUBLE_EQ(empty.recordingTime(4.25), 4.25);
    EXPECT_DOUBLE_EQ(empty.previewTime(4.25), 2);
    EXPECT_EQ(empty.clipIndex(0), std::nullopt);
    EXPECT_DOUBLE_EQ(empty.duration(), 2);
}

// Equality and hash both have to work for the set to drop the repeated timeline: five go in, four
// remain, as a change of clips or of held time makes a different key.
TEST(ClipTimeline, EqualityAndHash) {
    std::unordered_set<ClipTimeline> set{ClipTimeline{{{0, 5}}, 1}, ClipTimeline{{{0, 5}}, 1},
                                         ClipTimeline{{{0, 5}}, 2}, ClipTimeline{{{0, 6}}, 1}, ClipTimeline{{}, 1}};
    EXPECT_EQ(set.size(), 4u);
}

// A 5 s clip padded to 15 s. During the padding the picture stays 2 ms before the clip's end, 10 -
// 0.002 = 9.998, while the overlay's time runs on: preview second 7 gives 12. The shown range
// grows by the padding as well, from 10 to 20.
TEST(ExportPlan, SourceTimeAndShownRangesOfAPaddedPlan) {
    ExportOptions o;
    o.clips = {{5, 10}};
    o.padShortClips = true;
    const auto plan = PreviewExporter::plan(summaryOf(20), o);
    EXPECT_DOUBLE_EQ(plan.paddedSeconds, 10);
    EXPECT_EQ(plan.timeline(), (ClipTimeline{{{5, 10}}, 10}));
    EXPECT_EQ(plan.clipOffsets(), std::vector<double>{0});

    struct Case {
        double t, frame, overlay;
    };
    for (auto c : {Case{2, 7, 7}, Case{5, 9.998, 10}, Case{7, 9.998, 12}}) {
        const auto st = plan.sourceTime(c.t);
        EXPECT_NEAR(st.frame, c.frame, 1e-12) << c.t;
        EXPECT_NEAR(st.overlay, c.overlay, 1e-12) << c.t;
    }
    ASSERT_EQ(plan.shownRanges().size(), 1u);
    EXPECT_EQ(plan.shownRanges()[0], (TimeRange{5, 20}));
}

// Padding is on but unused, because 8 + 5 + 5 = 18 s is already long enough. The offsets are the
// running sums of the clip lengths.
TEST(ExportPlan, CutPlanMembers) {
    ExportOptions o;
    o.clips = {{2, 10}, {12, 17}, {30, 35}};
    o.padShortClips = true;
    const auto plan = PreviewExporter::plan(summaryOf(40), o);
    EXPECT_TRUE(plan.isCut());
    EXPECT_DOUBLE_EQ(plan.paddedSeconds, 0);
    EXPECT_EQ(plan.clipOffsets(), (std::vector<double>{0, 8, 13}));
    EXPECT_EQ(plan.shownRanges(), (std::vector<TimeRange>{{2, 10}, {12, 17}, {30, 35}}));
    // The frame stops on the last clip's last frame; earlier clip ends run straight into the next clip.
    EXPECT_DOUBLE_EQ(plan.sourceTime(8).frame, 12);
    EXPECT_DOUBLE_EQ(plan.sourceTime(4).frame, 6);
    // Preview second 18 is the very end: 30 + 5 = 35, held back by 2 ms for the picture but not
    // for the overlay.
    EXPECT_DOUBLE_EQ(plan.sourceTime(18).frame, 34.998);
    EXPECT_DOUBLE_EQ(plan.sourceTime(18).overlay, 35);
}

// defaultClip may end past the recording: 10 s are left from 40 of 50, so the end is 40 + 15 = 55.
// Its length has to match the duration the planner picks for the same start.
TEST(PreviewExporter, DefaultClipIsWhatThePlannerTakesWithoutADuration) {
    struct Case {
        double recording, start, end;
    };
    // A short take holds its end to 15 s; a long one stops at 30 s; one in between plays whole.
    for (const Case& c : {Case{9, 0, 15}, Case{22.5, 0, 22.5}, Case{50, 0, 30}, Case{50, 30, 50}, Case{50, 40, 55}}) {
        const ClipRange clip = PreviewExporter::defaultClip(c.recording, c.start);
        EXPECT_EQ(clip, (ClipRange{c.start, c.end})) << c.recording << " from " << c.start;
        ExportOptions options;
        options.start = c.start;
        // Needed for the 9 s and 10 s rows, which the planner would otherwise refuse as too short.
        options.padShortClips = true;
        const ExportPlan plan = PreviewExporter::plan(SourceSummary{{886, 1920}, c.recording, false}, options);
        EXPECT_DOUBLE_EQ(plan.duration, clip.length());
    }
}
