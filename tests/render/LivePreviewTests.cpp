#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/render/LivePreview.h"
#include "Reelcore/render/Music.h"
#include "Reelcore/render/Stills.h"
#include "support/MovieFixtures.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

constexpr int width = 96, height = 192;
constexpr double fps = 10;   // the recording's
constexpr double grid = 30;  // the preview's
constexpr double seconds = 10;

// Ten seconds at 10 fps whose frame n is a flat grey of luma 20 + 2n, with two sound tracks: a
// tone of 200 + 100 × (whole second) Hz, and a steady 5 kHz one.
fs::path liveRecording() {
    return makeOnce("live-preview.mov",
                    {"-f", "lavfi", "-i",
                     fmt::format("color=c=black:s={}x{}:r={}:d={},format=yuv420p,geq=lum=20+2*N:cb=128:cr=128", width,
                                 height, fps, seconds),
                     "-f", "lavfi", "-i",
                     fmt::format("aevalsrc=0.5*sin(2*PI*(200+100*floor(t))*t):s=44100:d={}", seconds), "-f", "lavfi",
                     "-i", fmt::format("sine=f=5000:r=44100:d={}", seconds), "-map", "0:v", "-map", "1:a", "-map",
                     "2:a", "-c:v", "libx264", "-preset", "superfast", "-g", "10", "-pix_fmt", "yuv420p", "-c:a",
                     "pcm_s16le"});
}

// A ten-second song: a steady 1 kHz tone.
fs::path song() {
    return makeOnce("live-preview-song.wav", {"-f", "lavfi", "-i", "sine=f=1000:r=44100:d=10", "-c:a", "pcm_s16le"});
}

ExportPlan playbackPlan(std::vector<ClipRange> clips, double held, bool keepsSound = true) {
    ExportPlan plan;
    plan.sourceSize = plan.outputSize = {width, height};
    plan.sourceDuration = seconds;
    plan.clips = std::move(clips);
    plan.start = plan.clips.front().start;
    plan.paddedSeconds = held;
    plan.sourceSeconds = 0;
    for (const auto& c : plan.clips) plan.sourceSeconds += c.length();
    plan.duration = plan.sourceSeconds + held;
    plan.frameCount = std::llround(plan.duration * grid);
    plan.hasSourceAudio = true;
    plan.keepsSourceAudio = keepsSound;
    return plan;
}

// The recording's frame a drawn picture shows, read from its grey level in the middle.
int frameShown(const LivePreviewPlayback::Frame& frame) {
    const uint8_t* p = frame.bgra.data() + (size_t(frame.height / 2) * size_t(frame.width) + size_t(frame.width / 2)) * 4;
    const double luma = 16 + p[1] * 219.0 / 255.0;
    return int(std::lround((luma - 20) / 2));
}

// The share of pixels that differ from the grey in the middle: something drawn over the picture.
double drawnOver(const LivePreviewPlayback::Frame& frame) {
    const uint8_t* middle = frame.bgra.data() + (size_t(frame.height / 2) * size_t(frame.width) + size_t(frame.width / 2)) * 4;
    int64_t differ = 0;
    for (size_t i = 0; i < frame.bgra.size(); i += 4)
        if (std::abs(int(frame.bgra[i + 1]) - int(middle[1])) > 24) ++differ;
    return double(differ) / double(frame.bgra.size() / 4);
}

// The frame a playback shows at a clock time, waiting for the worker to draw it.
LivePreviewPlayback::FramePtr frameAt(LivePreviewPlayback& playback, double clock) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        auto frame = playback.frame(clock);
        if (frame && frame->clock > clock - 1 / grid + 1e-6) return frame;
        if (playback.failure()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
}

// The strength of a frequency in the left channel over [from, from + 0.1 s).
double tone(const PCMAudio& sound, double from, double hz) {
    const int64_t first = std::llround(from * sound.sampleRate), n = std::llround(0.1 * sound.sampleRate);
    double re = 0, im = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double v = sound.data[size_t((first + i) * 2)] / 32768.0;
        const double phase = 2 * std::numbers::pi * hz * double(i) / sound.sampleRate;
        re += v * std::cos(phase);
        im += v * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(n);
}

double rms(const PCMAudio& sound, double from, double length) {
    const int64_t first = std::llround(from * sound.sampleRate), n = std::llround(length * sound.sampleRate);
    double sum = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double v = sound.data[size_t((first + i) * 2)];
        sum += v * v;
    }
    return std::sqrt(sum / double(n));
}

TEST(LivePreviewPicture, ShowsTheEditedTimelineWithItsOverlays) {
    const std::vector<ClipRange> cut{{2, 4}, {6, 8}};
    Caption caption;
    caption.text = "Second clip";
    caption.start = 6.2;  // recording time: inside the second clip, 0.2 s past its offset of 2 s
    caption.end = 7.0;
    caption.position = CaptionPosition::top;
    ExportOptions options;
    options.overlays.captions.push_back(caption);

    const struct {
        const char* what;
        std::vector<ClipRange> clips;
        double held;
        double loopStart, loopEnd, from, clock;
        int frame;        // the recording's frame shown
        double preview;   // the preview time of the frame drawn
        bool captioned;
    } cases[] = {
        {"the first frame is the first clip's", cut, 1, 0, 5, 0, 0, 20, 0, false},
        {"the second clip plays from its offset", cut, 1, 0, 5, 0, 2.5, 65, 2.5, true},
        {"the caption waits for its time", cut, 1, 0, 5, 0, 2.1, 61, 2.1, false},
        {"the held tail keeps the last clip's last frame", cut, 1, 0, 5, 0, 4.5, 79, 4.5, false},
        {"a loop over the recorded part never shows the held tail", cut, 1, 0, 4, 0, 4.5, 25, 0.5, false},
        {"a start off the grid begins exactly there", cut, 1, 0, 5, 1.23, 0, 32, 1.23, false},
        {"past the loop's end it plays from the loop's start", cut, 1, 1, 3, 2.5, 1.0, 35, 1.5, false},
        {"one clip loops back to its start", {{1, 3}}, 0, 0, 2, 0.5, 2.0, 15, 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ExportPlan plan = playbackPlan(c.clips, c.held);
        auto item = LivePreview::playerItem(liveRecording(), plan, options);
        LivePreviewPlayback playback(item, PlaybackLoop(c.loopStart, c.loopEnd, c.from), {});
        auto frame = frameAt(playback, c.clock);
        ASSERT_TRUE(frame) << playback.failure().value_or("no frame");
        EXPECT_NEAR(frame->previewTime, c.preview, 1e-9);
        EXPECT_EQ(frame->width, width);
        EXPECT_EQ(frame->height, height);
        EXPECT_EQ(frameShown(*frame), c.frame);
        EXPECT_EQ(drawnOver(*frame) > 0.01, c.captioned) << drawnOver(*frame);
    }
}

TEST(LivePreviewPicture, PlaysEveryGridFrameAcrossCutsAndWrapsAtTheViewSize) {
    const ExportPlan plan = playbackPlan({{2, 4}, {6, 8}}, 0);
    auto item = LivePreview::playerItem(liveRecording(), plan, ExportOptions());
    LivePreviewPlayback::Options options;
    options.viewSize = {48, 96};
    LivePreviewPlayback playback(item, PlaybackLoop(0, 4, 3.5), options);
    // From 3.5 to the end, the wrap, the whole loop (a cut at 2), and into the next pass.
    std::vector<int> shown;
    for (int k = 0; k < 15 + 120 + 10; ++k) {
        auto frame = frameAt(playback, k / grid);
        ASSERT_TRUE(frame) << k;
        ASSERT_EQ(frame->index, k);
        EXPECT_EQ(playback.indexAt(frame->clock), k);
        EXPECT_EQ(playback.indexAt(frame->clock + 0.5 / grid), k);
        EXPECT_NEAR(playback.dueClock(k), frame->clock, 1e-9);
        EXPECT_EQ(frame->width, 48);
        EXPECT_EQ(frame->height, 96);
        shown.push_back(frameShown(*frame));
    }
    EXPECT_EQ(playback.skipped(), 0);
    const auto expected = [&](int k) {
        const double preview = PlaybackLoop(0, 4, 3.5).previewTime(k / grid);
        return int(std::floor(plan.sourceTime(preview).frame * fps + 1e-6));
    };
    for (int k = 0; k < int(shown.size()); ++k) EXPECT_NEAR(shown[size_t(k)], expected(k), 1) << k;
    EXPECT_EQ(shown[15], 20);   // the wrap goes to the loop's start, recording time 2
    EXPECT_EQ(shown[15 + 60], 60);  // the cut: recording time 6
}

TEST(LivePreviewPicture, FramesKeepTheOutputsShapeInARoomOfAnotherShape) {
    // The room the view gives can have another shape than the output: after switching to another
    // device size the view still has the room it had.
    struct Case {
        PixelSize output, room, drawn;
    } cases[] = {
        {{96, 192}, {48, 96}, {48, 96}},       // the same shape
        {{96, 192}, {100, 100}, {50, 100}},    // a square room: bars at the sides
        {{96, 192}, {200, 50}, {25, 50}},      // a wide room
        {{886, 1920}, {660, 1430}, {660, 1430}},  // a room rounded from the fitted picture
        {{1200, 1600}, {660, 1430}, {660, 880}},  // a tablet's output in a phone's room
        {{96, 192}, {0, 0}, {96, 192}},        // no room told: the output size
        {{96, 192}, {1, 1000}, {1, 2}},        // never below a pixel
    };
    for (const Case& c : cases) {
        const PixelSize drawn = LivePreviewPlayback::fittedSize(c.output, c.room);
        EXPECT_EQ(drawn.width, c.drawn.width) << c.room.width << "x" << c.room.height;
        EXPECT_EQ(drawn.height, c.drawn.height) << c.room.width << "x" << c.room.height;
    }

    auto item = LivePreview::playerItem(liveRecording(), playbackPlan({{2, 4}}, 0), ExportOptions());
    LivePreviewPlayback::Options options;
    options.viewSize = {100, 100};
    LivePreviewPlayback playback(item, PlaybackLoop(0, 2, 0), options);
    auto frame = frameAt(playback, 0);
    ASSERT_TRUE(frame) << playback.failure().value_or("no frame");
    EXPECT_EQ(frame->width, 50);
    EXPECT_EQ(frame->height, 100);
}

TEST(LivePreviewPicture, TheFirstPlaybackStartsFromTheDecoderTheItemOpened) {
    // Made ready for preview time 3.5 (recording 7.5) in a view of half the size; the playback
    // from there takes that decoder, hands it the times it shows, and goes on across the wrap. The
    // renderer made ready on a black picture draws the first frame as it is.
    const ExportPlan plan = playbackPlan({{2, 4}, {6, 8}}, 0);
    auto item = LivePreview::playerItem(liveRecording(), plan, ExportOptions(), 3.5, {48, 96});
    LivePreviewPlayback::Options options;
    options.viewSize = {48, 96};
    LivePreviewPlayback playback(item, PlaybackLoop(0, 4, 3.5), options);
    for (int k : {0, 1, 14, 15, 16}) {
        auto frame = frameAt(playback, k / grid);
        ASSERT_TRUE(frame) << k;
        EXPECT_EQ(frame->width, 48);
        const double preview = PlaybackLoop(0, 4, 3.5).previewTime(k / grid);
        EXPECT_NEAR(frameShown(*frame), std::floor(plan.sourceTime(preview).frame * fps + 1e-6), 1e-9) << k;
    }
    EXPECT_FALSE(item->takeOpenedDecoder()) << "taken by the playback";

    // One made for another start stands where it was asked to.
    auto other = LivePreview::playerItem(liveRecording(), plan, ExportOptions(), 1);
    auto opened = other->takeOpenedDecoder();
    ASSERT_TRUE(opened);
    EXPECT_DOUBLE_EQ(opened->time, 3);

    // Starting on a key frame, the first frame is the first its decoder made.
    auto onKey = LivePreview::playerItem(liveRecording(), plan, ExportOptions(), 1, {48, 96});
    LivePreviewPlayback fromKey(onKey, PlaybackLoop(0, 4, 1), options);
    auto first = frameAt(fromKey, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(frameShown(*first), 30);
}

TEST(LivePreviewPicture, StartsFromTheStillsDecoderWithTheStillsPicture) {
    // The stage's still at recording time 3.35 (preview 1.35, a third of the way into a key-frame
    // interval) with a caption showing; playing from there takes over the still's decoder: its
    // first frame is the still, pixel for pixel, and no frame before the cut takes a seek.
    const ExportPlan plan = playbackPlan({{2, 4}, {6, 8}}, 0);
    ExportOptions options;
    options.overlays.captions.push_back(Caption{.text = "Tap to start", .start = 3, .end = 3.8});
    const PixelSize room{48, 96};
    const double from = 1.35;
    const double at = plan.sourceTime(from).frame;
    StillRenderer stills(liveRecording());
    const StillImage still = stills.renderForView(at, plan, options, room);
    EXPECT_FALSE(stills.handOver(at + 0.2)) << "it stands at another frame";
    stills.keepWarm(platform::CancelToken());
    auto handed = stills.handOver(at);
    ASSERT_TRUE(handed);
    const int64_t seeks = handed->decoder.restarts();

    auto item = LivePreview::playerItem(liveRecording(), plan, options, from, room, false);
    EXPECT_FALSE(item->takeOpenedDecoder());
    LivePreviewPlayback::Options given;
    given.viewSize = room;
    given.decoders.first = std::make_shared<LivePreviewItem::OpenedDecoder>(std::move(*handed));
    LivePreviewPlayback playback(item, PlaybackLoop(0, 4, from), given);
    auto first = frameAt(playback, 0);
    ASSERT_TRUE(first) << playback.failure().value_or("no frame");
    EXPECT_EQ(first->width, still.width);
    EXPECT_EQ(first->height, still.height);
    EXPECT_TRUE(first->bgra == still.rgba) << "the still's picture";
    EXPECT_EQ(first->seeks, seeks);
    // Up to the cut at preview 2: every frame read on from it.
    for (int k = 1; k < 19; ++k) {
        auto frame = frameAt(playback, k / grid);
        ASSERT_TRUE(frame) << k;
        EXPECT_EQ(frame->seeks, seeks) << k;
        EXPECT_EQ(frameShown(*frame), int(std::floor(plan.sourceTime(from + k / grid).frame * fps + 1e-6))) << k;
    }

    // Stills after the hand-over come from a decoder of the renderer's own: one at the same place
    // in another key-frame interval shows its own frame, not the one drawn before; the first still
    // again is what it was.
    const StillImage later = stills.renderForView(at + 4, plan, options, room);
    LivePreviewPlayback::Frame shown;
    shown.width = later.width;
    shown.height = later.height;
    shown.bgra = later.rgba;
    EXPECT_EQ(frameShown(shown), 73);
    EXPECT_TRUE(stills.renderForView(at, plan, options, room).rgba == still.rgba);
}

TEST(LivePreviewPicture, AClockPastAJoinShowsTheFrameDueThen) {
    // The clock jumps while the picture waits before a join: the first frame shown after it is the
    // one due at the clock's time, in the clip it lies in, not the join's first frame.
    const ExportPlan plan = playbackPlan({{2, 4}, {6, 8}}, 0);
    const struct {
        const char* what;
        double clock;
        int frame;  // the recording's frame due
    } cases[] = {
        {"past the cut", 2.51, 65},
        {"past the wrap", 4.71, 27},
        {"past the cut, the wrap and the cut", 6.51, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = LivePreview::playerItem(liveRecording(), plan, ExportOptions());
        LivePreviewPlayback playback(item, PlaybackLoop(0, 4, 0), {});
        ASSERT_TRUE(frameAt(playback, 0));
        const int64_t due = playback.indexAt(c.clock);
        LivePreviewPlayback::FramePtr after;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!after && !playback.failure() && std::chrono::steady_clock::now() < deadline) {
            auto frame = playback.frame(c.clock);
            if (frame && frame->index > 0 && frame->clock > 0.5) after = frame;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(after) << playback.failure().value_or("no frame");
        EXPECT_EQ(after->index, due);
        EXPECT_EQ(frameShown(*after), c.frame);
    }
}

TEST(LivePreviewPlayback, StartsFromDecodersStandingWhereItNeedsThem) {
    // Handed a decoder at the first frame and one at the first join, a run takes both; one standing
    // elsewhere is let go and the run finds its own.
    const ExportPlan plan = playbackPlan({{2, 4}, {6, 8}}, 0);
    const PlaybackLoop loop(0, 4, 1.5);
    const auto join = LivePreviewPlayback::firstJoin(plan, loop, grid);
    ASSERT_TRUE(join);
    EXPECT_DOUBLE_EQ(*join, 6);
    EXPECT_DOUBLE_EQ(*LivePreviewPlayback::firstJoin(plan, PlaybackLoop(0, 4, 3), grid), 2) << "the wrap";
    EXPECT_FALSE(LivePreviewPlayback::firstJoin(plan, PlaybackLoop(1, 1, 1), grid));

    for (const double standsAt : {6.0, 6.5}) {
        SCOPED_TRACE(standsAt);
        auto item = LivePreview::playerItem(liveRecording(), plan, ExportOptions(), 1.5, {}, false);
        LivePreviewPlayback::Options given;
        given.decoders.first = std::make_shared<LivePreviewItem::OpenedDecoder>(LivePreview::decoderAt(liveRecording(), 3.5));
        given.decoders.atJoin = std::make_shared<LivePreviewItem::OpenedDecoder>(LivePreview::decoderAt(liveRecording(), standsAt));
        const int64_t seeks = given.decoders.atJoin->decoder.restarts();
        LivePreviewPlayback playback(item, loop, given);
        auto first = frameAt(playback, 0);
        ASSERT_TRUE(first);
        EXPECT_EQ(frameShown(*first), 35);
        auto joined = frameAt(playback, 0.5);
        ASSERT_TRUE(joined);
        EXPECT_EQ(frameShown(*joined), 60);
        if (standsAt == 6.0)
            EXPECT_EQ(joined->seeks, seeks) << "the join's decoder, taken as it stood";
    }
}

TEST(LivePreviewPicture, BehindTheClockItPassesOverWhatIsDue) {
    auto item = LivePreview::playerItem(liveRecording(), playbackPlan({{0, 10}}, 0), ExportOptions());
    LivePreviewPlayback playback(item, PlaybackLoop(0, 10, 0), {});
    ASSERT_TRUE(frameAt(playback, 0));
    auto late = frameAt(playback, 5);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->index, 150);
    EXPECT_GT(playback.skipped(), 100);
}

TEST(LivePreviewPicture, AFailureIsReportedOnceAndNoFrameFollows) {
    const fs::path copy = fixtureDir() / "live-preview-gone.mov";
    fs::copy_file(liveRecording(), copy, fs::copy_options::overwrite_existing);
    auto item = LivePreview::playerItem(copy, playbackPlan({{0, 2}}, 0), ExportOptions());
    // The recording goes away before the playback opens it.
    (void)item->takeOpenedDecoder();
    fs::remove(copy);
    std::atomic<int> failures = 0;
    LivePreviewPlayback::Options options;
    options.onFailure = [&](const std::string&) { ++failures; };
    LivePreviewPlayback playback(item, PlaybackLoop(0, 2, 0), options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!playback.failure() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(playback.failure());
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(playback.frame(1));
}

TEST(LivePreviewSound, FollowsTheClipsAndTheSong) {
    const ExportPlan cut = playbackPlan({{2, 4}, {6, 8}}, 1);
    const PCMAudio kept = LivePreview::playerItem(liveRecording(), cut, ExportOptions())->sound();
    // Both tracks: the per-second tone and the steady 5 kHz one.
    EXPECT_GT(tone(kept, 0.5, 400), 0.2);
    EXPECT_GT(tone(kept, 0.5, 5000), 0.1);  // ffmpeg's sine is at 1/8 of full scale
    // Preview 2.5 plays recording 6.5.
    EXPECT_GT(tone(kept, 2.45, 800), 0.2);
    EXPECT_LT(tone(kept, 2.45, 400), 0.05);

    const PCMAudio muted = LivePreview::playerItem(liveRecording(), playbackPlan({{2, 4}, {6, 8}}, 1, false), ExportOptions())->sound();
    EXPECT_TRUE(std::all_of(muted.data.begin(), muted.data.end(), [](int16_t v) { return v == 0; }));

    // 0.03 s of song is left out.
    ExportOptions late;
    late.music = MusicTrack(song(), 9.97, 1, 0.5, 1.5);
    EXPECT_EQ(LivePreview::playerItem(liveRecording(), cut, late)->sound(), kept);

    // A fade-in rises from silence at 0.
    ExportOptions fading;
    fading.music = MusicTrack(song(), 0, 1, 0.5, 0);
    const PCMAudio faded = LivePreview::playerItem(liveRecording(), playbackPlan({{2, 4}}, 0, false), fading)->sound();
    const double full = rms(faded, 1.0, 0.1);
    EXPECT_GT(full, 2000);
    EXPECT_LT(rms(faded, 0, 0.005), 0.02 * full);
    EXPECT_NEAR(rms(faded, 0.24, 0.02) / full, std::sin(std::numbers::pi / 2 * 0.25 / 0.5), 0.05);
}

TEST(LivePreviewSound, ASongWithoutSoundIsRefused) {
    MovieSpec silent = smallSpec("live-preview-silent-song.mp4");
    silent.audio = FixtureAudio::none;
    ExportOptions options;
    options.music = MusicTrack(movie(silent), 0, 1, 0.5, 1.5);
    try {
        LivePreview::playerItem(liveRecording(), playbackPlan({{2, 4}}, 0), options);
        FAIL() << "no error";
    } catch (const MusicError& e) {
        EXPECT_EQ(e.kind(), MusicError::Case::noAudio);
    }
}

TEST(LivePreviewSound, LoopsAsThePictureDoes) {
    auto item = LivePreview::playerItem(liveRecording(), playbackPlan({{2, 4}, {6, 8}}, 0), ExportOptions());
    const PlaybackLoop loop(1, 3, 2.5);
    LoopedSound sound(item, loop);
    const double rate = sound.sampleRate();
    std::vector<int16_t> out(size_t(rate * 2 * 2));  // two seconds: 0.5 to the end, then 1.5 of the loop
    sound.read(out.data(), int64_t(rate));
    sound.read(out.data() + int64_t(rate) * 2, int64_t(rate));
    EXPECT_EQ(sound.played(), int64_t(2 * rate));
    for (const double clock : {0.0, 0.25, 0.5, 0.75, 1.9}) {
        const int64_t at = std::llround(loop.previewTime(clock) * rate);
        const int64_t k = std::llround(clock * rate);
        EXPECT_EQ(out[size_t(k * 2)], item->sound().data[size_t(at * 2)]) << clock;
    }
}

TEST(PlaybackLoop, MapsTheClockOntoThePreview) {
    const struct {
        double start, end, from, clock, preview;
    } cases[] = {
        {0, 10, 0, 3, 3},      {0, 10, 4, 7, 1},   {2, 4, 3.5, 0.25, 3.75}, {2, 4, 3.5, 0.5, 2},
        {2, 4, 3.5, 4.75, 2.25}, {2, 4, 7, 0, 2},  {4, 2, 3, 1.5, 2.5},     {3, 3, 3, 5, 3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PlaybackLoop(c.start, c.end, c.from).previewTime(c.clock), c.preview, 1e-9)
            << c.start << "…" << c.end << " from " << c.from << " at " << c.clock;
}

}  // namespace
