#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Reelcore/platform/Files.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Process.h"
#include "Reelcore/model/RenderJob.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/YuvImage.h"
#include "Reelcore/render/LivePreview.h"
#include "Reelcore/render/Stills.h"
#include "render/RecordingSink.h"
#include "support/MovieFixtures.h"
#include "support/Cancelling.h"
#include "support/OpenWatch.h"
#include "support/TestFiles.h"
#include "support/Captions.h"

using namespace reelcore;
using namespace reelcore::testing;

namespace {

using testsupport::caption;

constexpr int width = 180, height = 320;

// A second of moving test pattern, tagged BT.709, a key frame every ten frames.
MovieSpec stillSpec(std::string name) {
    MovieSpec spec;
    spec.name = std::move(name);
    spec.width = width;
    spec.height = height;
    spec.audio = FixtureAudio::none;
    spec.extraOutputArgs = {"-g", "10", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
    return spec;
}

std::filesystem::path uprightMovie() { return movie(stillSpec("stills.mp4")); }

// Stored 320×180, shown 180×320 through a quarter turn.
std::filesystem::path rotatedMovie() {
    MovieSpec spec = stillSpec("stills-rotated.mp4");
    std::swap(spec.width, spec.height);
    spec.rotation = 90;
    return movie(spec);
}

ExportPlan planFor(PixelSize output = {width, height}, FitMode fit = FitMode::fill) {
    ExportPlan plan;
    plan.sourceSize = {width, height};
    plan.sourceDuration = 1;
    plan.outputSize = output;
    plan.fit = fit;
    plan.clips = {{0, 1}};
    return plan;
}

// ffmpeg's own decode of frame `index` as straight RGBA, its chroma upsampled from where H.264
// sites it (left, halfway down); `turn`: the transpose that makes it upright.
platform::PixelBytes ffmpegFrame(const std::filesystem::path& movie, int index, std::string_view turn = {}) {
    std::string chain = fmt::format(
        "select=eq(n\\,{}),scale=in_color_matrix=bt709:in_h_chr_pos=0:in_v_chr_pos=128:"
        "flags=bicubic+full_chroma_int+accurate_rnd,format=rgba",
        index);
    if (!turn.empty()) chain += fmt::format(",transpose={}", turn);
    auto file = makeOnce(fmt::format("{}-{}{}-sited.rgba", movie.filename().string(), index, turn),
                         {"-noautorotate", "-i", movie.string(), "-vf", chain, "-frames:v", "1", "-f", "rawvideo"});
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mean absolute difference of the colour channels.
double difference(const platform::PixelBytes& a, const platform::PixelBytes& b) {
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        sum += std::abs(int(a[i]) - int(b[i]));
        ++count;
    }
    return sum / double(count);
}

// Each 2×2 block averaged.
platform::PixelBytes halved(const StillImage& image) {
    platform::PixelBytes out;
    for (int y = 0; y + 1 < image.height; y += 2)
        for (int x = 0; x + 1 < image.width; x += 2)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) sum += image.rgba[(size_t(y + dy) * image.width + x + dx) * 4 + c];
                out.push_back(uint8_t((sum + 2) / 4));
            }
    return out;
}

}  // namespace

TEST(StillRenderer, ShowsTheRecordingsFrameAtThatTime) {
    const auto file = uprightMovie();
    StillRenderer stills(file);
    const ExportPlan plan = planFor();
    // 0.52 s lies in frame 15 (0.500 to 0.533 s).
    const StillImage still = stills.render(0.52, plan, {});
    ASSERT_EQ(still.width, width);
    ASSERT_EQ(still.height, height);
    const double own = difference(still.rgba, ffmpegFrame(file, 15));
    EXPECT_LT(own, 1.5);
    // The pattern moves: the neighbouring frames are clearly other pictures.
    EXPECT_GT(difference(still.rgba, ffmpegFrame(file, 14)), own + 2);
    EXPECT_GT(difference(still.rgba, ffmpegFrame(file, 16)), own + 2);
    // A few pixels against ffmpeg's decode of the same frame.
    const auto reference = ffmpegFrame(file, 15);
    // Middles of the colour bars, away from the moving parts.
    for (auto [x, y] : {std::pair{105, 100}, {165, 100}, {15, 300}, {75, 300}}) {
        const size_t at = (size_t(y) * width + size_t(x)) * 4;
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(still.rgba[at + c], reference[at + c], 12) << x << "," << y << " channel " << c;
    }
}

TEST(StillRenderer, AStillForAViewIsDrawnOnceAtItsSizeAsTheLivePreviewDrawsIt) {
    // A phone-like frame twice the recording's size with a caption: the stage asks for it at the
    // size it shows it, in the form it paints, and playback's first frame must match it.
    const auto file = uprightMovie();
    StillRenderer stills(file);
    ExportPlan plan = planFor({2 * width, 2 * height});
    plan.sourceSeconds = plan.duration = 1;
    plan.frameCount = 30;
    ExportOptions options;
    options.overlays.captions = {caption("Sort your photos", 0, 1)};
    const StillImage whole = stills.render(0.5, plan, options);
    const auto swapped = [](const StillImage& view) {
        platform::PixelBytes rgba = view.rgba;
        for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
        return rgba;
    };

    // Without a room: the whole output frame, only its bytes in the view's order.
    const StillImage full = stills.renderForView(0.5, plan, options, {});
    ASSERT_EQ(full.width, whole.width);
    ASSERT_EQ(full.height, whole.height);
    EXPECT_TRUE(swapped(full) == whole.rgba);

    // In a room of another shape: the largest size of the output's shape, the same picture as the
    // whole frame halved.
    const PixelSize room{width + 40, height};
    const StillImage half = stills.renderForView(0.5, plan, options, room);
    ASSERT_EQ(half.width, width);
    ASSERT_EQ(half.height, height);
    EXPECT_LT(difference(swapped(half), halved(whole)), 2.5);

    // Playback's first frame in that room: the same bytes.
    auto item = LivePreview::playerItem(file, plan, options, 0.5, room);
    LivePreviewPlayback::Options view;
    view.viewSize = room;
    LivePreviewPlayback playback(item, PlaybackLoop(0, 1, 0.5), view);
    LivePreviewPlayback::FramePtr first;
    for (int i = 0; i < 10'000 && !first && !playback.failure(); ++i) {
        first = playback.frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(first) << playback.failure().value_or("no frame");
    ASSERT_EQ(first->width, half.width);
    ASSERT_EQ(first->height, half.height);
    EXPECT_TRUE(first->bgra == half.rgba);
}

TEST(StillRenderer, SameTimeGivesTheSameStillWhateverCameBetween) {
    StillRenderer stills(uprightMovie());
    const ExportPlan plan = planFor({90, 160}, FitMode::fit);
    const StillImage first = stills.render(0.4, plan, {});
    EXPECT_EQ(first.width, 90);
    EXPECT_EQ(first.height, 160);
    EXPECT_EQ(stills.render(0.4, plan, {}).rgba, first.rgba);
    // Forward past a key frame, then back before it.
    const StillImage later = stills.render(0.85, plan, {});
    EXPECT_NE(later.rgba, first.rgba);
    EXPECT_EQ(stills.render(0.4, plan, {}).rgba, first.rgba);
    EXPECT_EQ(stills.render(0.85, plan, {}).rgba, later.rgba);
}

TEST(StillRenderer, PastTheEndShowsTheLastFrameWithThatTimesOverlays) {
    const auto file = uprightMovie();
    StillRenderer stills(file);
    const ExportPlan plan = planFor();
    ExportOptions captioned;
    captioned.overlays.captions = {caption("Later on", 5, 7, CaptionPosition::bottom)};

    const StillImage bare = stills.render(6, plan, {});
    EXPECT_LT(difference(bare.rgba, ffmpegFrame(file, 29)), 1.5);
    EXPECT_EQ(stills.render(0.999, plan, {}).rgba, bare.rgba);

    // The caption of 6 s lies over the last frame: the top half is the bare frame, the bottom not.
    const StillImage withCaption = stills.render(6, plan, captioned);
    const size_t half = size_t(width) * height / 2 * 4;
    EXPECT_TRUE(std::equal(bare.rgba.begin(), bare.rgba.begin() + half, withCaption.rgba.begin()));
    EXPECT_NE(withCaption.rgba, bare.rgba);
    // Within the recording the caption is not on yet.
    EXPECT_EQ(stills.render(0.999, plan, captioned).rgba, bare.rgba);
}

TEST(StillRenderer, RotatedRecordingComesOutUpright) {
    const auto file = rotatedMovie();
    StillRenderer stills(file);
    const StillImage still = stills.render(0.52, planFor(), {});
    ASSERT_EQ(still.width, width);
    ASSERT_EQ(still.height, height);
    EXPECT_LT(difference(still.rgba, ffmpegFrame(file, 15, "cclock")), 1.5);

    // At half the size, the same upright picture.
    const StillImage small = stills.render(0.52, planFor({width / 2, height / 2}), {});
    ASSERT_EQ(small.width, width / 2);
    ASSERT_EQ(small.height, height / 2);
    EXPECT_LT(difference(small.rgba, halved(still)), 4);
}

TEST(StillRenderer, KeepsTheRecordingOpenBetweenStills) {
    // A copy of its own: the watch counts every open, also those of tests running beside this one.
    const auto file = fixtureDir() / "stills-watched.mp4";
    std::filesystem::copy_file(uprightMovie(), file, std::filesystem::copy_options::overwrite_existing);
    StillRenderer stills(file);
    OpenWatch watch(file);
    EXPECT_EQ(watch.opens(), 0) << "made without reading the file";
    const ExportPlan plan = planFor();
    stills.render(0.1, plan, {});
    EXPECT_GT(watch.opens(), 0);
    for (double t : {0.2, 0.9, 0.3, 3.0}) stills.render(t, plan, {});
    EXPECT_EQ(watch.opens(), 0);
}

TEST(StillRenderer, ConcurrentCallsGiveWhatSingleCallsGive) {
    StillRenderer stills(uprightMovie());
    const ExportPlan plan = planFor({90, 160});
    const double times[] = {0.1, 0.7, 0.35, 0.95};
    std::vector<platform::PixelBytes> expected;
    for (double t : times) expected.push_back(stills.render(t, plan, {}).rgba);

    std::vector<platform::PixelBytes> got[2];
    std::thread threads[2];
    for (int k = 0; k < 2; ++k)
        threads[k] = std::thread([&, k] {
            for (int i = 0; i < 4; ++i) got[k].push_back(stills.render(times[(i + k) % 4], plan, {}).rgba);
        });
    for (auto& t : threads) t.join();
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[k][i], expected[(i + k) % 4]) << k << " " << i;
}

TEST(StillRenderer, UnreadableRecordingsAndTimesFailOnRender) {
    const auto folder = testsupport::freshFolder("stills", "unreadable");
    StillRenderer missing(folder / "missing.mov");
    EXPECT_THROW(missing.render(0, planFor(), {}), platform::files::ReadError);
    StillRenderer text(textFile("not-a-movie.mov", "#EXTM3U\n"));
    EXPECT_THROW(text.render(0, planFor(), {}), ExportError);
    StillRenderer readable(uprightMovie());
    EXPECT_THROW(readable.render(std::nan(""), planFor(), {}), std::invalid_argument);
}

TEST(StillRenderer, WritesAPngThatReadsBackAsTheStill) {
    StillRenderer stills(uprightMovie());
    const StillImage still = stills.render(0.3, planFor({90, 160}), {});
    const auto png = testsupport::freshFolder("stills", "png") / "frame.png";
    ASSERT_TRUE(writePng(still, png));
    auto read = platform::Process::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", png.string(), "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    ASSERT_TRUE(read.succeeded()) << read.err;
    EXPECT_EQ(platform::PixelBytes(read.out.begin(), read.out.end()), still.rgba);

    EXPECT_FALSE(writePng(still, png.parent_path() / "no-such-folder" / "frame.png"));
    EXPECT_FALSE(writePng(StillImage{}, png));
}

TEST(StillRenderer, ShowsThePictureTheEncoderIsHanded) {
    // The export's own route and the still's, frame for frame on small phone-like recordings: the
    // still is the encoder's picture in RGBA, or the encoder's picture is the still in Y′CbCr,
    // byte for byte, whichever way the frame is drawn. The held tail is compared too, where a tap
    // plays over the last frame.
    MovieSpec phone = stillSpec("stills-phone.mp4");
    phone.width = 640;
    phone.height = 1390;
    phone.duration = 1.2;
    MovieSpec turned = stillSpec("stills-phone-turned.mp4");
    turned.width = 694;
    turned.height = 320;
    turned.duration = 1.2;
    turned.rotation = 90;
    Overlays overlays;
    overlays.captions = {caption("Sort your photos", 0.1, 0.9, CaptionPosition::bottom), caption("In one tap", 0.5, 4, CaptionPosition::bottom)};
    overlays.captions[0].position = CaptionPosition::top;
    overlays.taps = {TapMarker{Uuid::random(), 0.6, 0.5, 0.4}, TapMarker{Uuid::random(), 3.0, 0.3, 0.7}};
    struct Case {
        const char* name;
        std::filesystem::path recording;
        bool overlays = false, clean = false, social = false;
    };
    const Case cases[] = {
        {"plain", movie(phone)},
        {"overlays", movie(phone), true},
        {"cleaned status bar", movie(phone), true, true},
        {"turned", movie(turned), true},
        {"social", movie(phone), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportOptions options;
        options.padShortClips = true;
        options.cleanStatusBar = c.clean;
        if (c.overlays) options.overlays = overlays;
        if (c.social) options.layout = OutputLayout::social(BatchRenderer::watermark);
        StillRenderer still(c.recording);
        platform::Scaler scaler(1);
        ExportPlan plan;
        int compared = 0;
        RecordingSink sink;
        sink.onPicture = [&](const platform::YuvPlanes& picture, size_t i) {
            // Every other frame of the recording's, of the tap in the held tail, and the last.
            const bool shown = (i < 36 || (i >= 85 && i < 95)) && i % 2 == 0;
            if (!shown && int64_t(i) + 1 != plan.frameCount) return;
            const StillImage image = still.render(plan.sourceTime(double(i) / 30).overlay, plan, options);
            ASSERT_EQ(image.width, picture.width);
            ASSERT_EQ(image.height, picture.height);
            const size_t bytes = size_t(image.width) * size_t(image.height) * 4;
            platform::PixelBytes rgba(bytes);
            platform::toRgba(picture, rgba.data(), ptrdiff_t(image.width) * 4, 4);
            if (rgba != image.rgba) {
                platform::RgbaImage drawn(image.width, image.height);
                for (int y = 0; y < image.height; ++y)  // straight RGBA to BGRA, opaque
                    for (int x = 0; x < image.width; ++x) {
                        const uint8_t* p = image.rgba.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
                        drawn.row(y)[x] = platform::pixel::make(p[0], p[1], p[2], p[3]);
                    }
                platform::YuvImage encoded(image.width, image.height);
                ASSERT_TRUE(scaler.toYuv(drawn, encoded.planes()));
                ASSERT_TRUE(packed(encoded.planes()) == packed(picture)) << "frame " << i;
            }
            ++compared;
        };
        plan = PreviewExporter::plan(c.recording, options);
        EXPECT_EQ(renderInto(sink, c.recording, options), plan);
        EXPECT_EQ(compared, 24);
    }
}

TEST(StillRenderer, ACancelledStillStopsAndTheRendererStaysUsable) {
    // The last frames of this recording lie hundreds of frames from their key frame.
    MovieSpec spec = stillSpec("stills-long-gop.mp4");
    spec.width = 480;
    spec.height = 1040;
    spec.duration = 12;
    spec.extraOutputArgs = {"-g", "400", "-bf", "0"};
    const std::filesystem::path file = movie(spec);
    ExportPlan plan = planFor(PixelSize(480, 1040));
    plan.sourceSize = PixelSize(480, 1040);
    plan.sourceDuration = 12;
    plan.clips = {{0, 12}};
    const size_t threads = testsupport::threadCount();
    {
        StillRenderer renderer(file);
        platform::CancelToken cancelled;
        cancelled.cancel();
        EXPECT_EQ(testsupport::messageOf<ExportError>([&] { renderer.render(11.9, plan, {}, cancelled); }),
                  "Export cancelled.");
        testsupport::cancelledPromptly([&](platform::CancelToken token) { renderer.render(11.9, plan, {}, token); },
                                       std::chrono::milliseconds(10));
        // After a still stopped half-way, the next is the one a fresh renderer gives.
        const StillImage again = renderer.render(11.9, plan, {});
        StillRenderer fresh(file);
        EXPECT_TRUE(again.rgba == fresh.render(11.9, plan, {}).rgba);
    }
    EXPECT_EQ(testsupport::threadCount(), threads) << "no thread is left behind";
}
