#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/MovieWriter.h"
#include "Reelcore/platform/Process.h"
#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/render/Music.h"
#include "Reelcore/render/ExportJob.h"
#include "Reelcore/render/FrameSink.h"
#include "Reelcore/render/Exporter.h"
#include "Reelcore/render/FrameGeometry.h"
#include "Reelcore/render/OverlayRenderer.h"
#include "render/RecordingSink.h"
#include "support/Ffprobe.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"
#include "support/QuickExport.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

using testsupport::quick;

// The smallest App Store size: 750×1334.
const PreviewTarget& smallTarget() { return PreviewTarget::iPhone47; }

// 30 s at 30 fps whose grey level tells the second: Y = 16 + 7 × second, with a tone.
fs::path secondsMovie() {
    MovieSpec spec;
    spec.name = "seconds.mp4";
    spec.width = 180;
    spec.height = 320;
    spec.duration = 30;
    spec.extraOutputArgs = {"-vf", "geq=lum='16+7*floor(T)':cb=128:cr=128"};
    return movie(spec);
}

// 2 s with sound, for padded exports.
fs::path shortMovie() {
    MovieSpec spec = smallSpec("short-take.mp4");
    spec.width = 180;
    spec.height = 320;
    spec.duration = 2;
    return movie(spec);
}

ExportOptions smallOptions() {
    ExportOptions options;
    options.target = smallTarget();
    options.orientation = Orientation::portrait;
    options.padShortClips = true;
    return options;
}

// The picture shown at a time, as BGRA at its stored size.
platform::RgbaImage pictureAt(const fs::path& file, double seconds) {
    auto decoder = platform::VideoDecoder::open(file);
    auto frame = decoder.frameAt(seconds);
    EXPECT_TRUE(frame.has_value());
    if (!frame) return platform::RgbaImage();
    platform::RgbaImage image(frame->width(), frame->height());
    frame->convertTo(image.data(), int(image.stride()), image.width(), image.height());
    return image;
}

int grey(uint32_t p) { return platform::pixel::green(p); }

// The picture at 1 s of a 1 s recording of one colour (an ffmpeg colour source), exported to `name`.
platform::RgbaImage exportedFlat(const char* name, int width, int height, const char* colour,
                                 const ExportOptions& options) {
    MovieSpec spec = smallSpec(std::string(name) + ".mp4");
    spec.width = width;
    spec.height = height;
    spec.duration = 1;
    spec.videoSource = std::string("color=c=") + colour;
    const fs::path file = testsupport::folderForTest("exports") / (std::string(name) + "-export.mp4");
    PreviewExporter::exportPreview(movie(spec), file, options, {}, {}, quick());
    return pictureAt(file, 1.0);
}

// The centre's grey level of a movie's picture at a time.
int centreGrey(const fs::path& file, double seconds) {
    const platform::RgbaImage image = pictureAt(file, seconds);
    return image.empty() ? -1 : grey(image.at(image.width() / 2, image.height() / 2));
}

// The second of secondsMovie() that a movie shows at a time: the one whose grey is nearest.
int shownSecond(const fs::path& file, double seconds) {
    static const std::vector<int> levels = [] {
        std::vector<int> levels;
        auto decoder = platform::VideoDecoder::open(secondsMovie());
        for (int s = 0; s < 30; ++s) {
            auto frame = decoder.frameAt(s + 0.5);
            platform::RgbaImage image(frame->width(), frame->height());
            frame->convertTo(image.data(), int(image.stride()), image.width(), image.height());
            levels.push_back(grey(image.at(image.width() / 2, image.height() / 2)));
        }
        return levels;
    }();
    const int g = centreGrey(file, seconds);
    auto nearest = std::min_element(levels.begin(), levels.end(),
                                    [&](int a, int b) { return std::abs(a - g) < std::abs(b - g); });
    return int(nearest - levels.begin());
}

}  // namespace

// MARK: - The movie

TEST(ExportEndToEnd, WritesTheDeliveryFormatInEachContainer) {
    struct Case {
        const char* name;
        const char* brand;
    } cases[] = {{"preview.mp4", "isom"}, {"Preview.MOV", "qt  "}, {"preview.m4v", "M4V "}};
    const fs::path dir = testsupport::folderForTest("exports");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        std::ofstream(file) << "an older preview";  // replaced
        ExportOptions options = smallOptions();
        options.clips = {{2, 8}, {20, 29}};
        const ExportPlan plan = PreviewExporter::exportPreview(secondsMovie(), file, options, {}, {}, quick());
        ASSERT_EQ(plan.frameCount, 450);

        auto info = ffprobe({"-count_packets", "-show_streams", "-show_format"}, file);
        ASSERT_EQ(info["streams"].size(), 2u);
        const auto& v = info["streams"][0];
        EXPECT_EQ(v["codec_name"], "h264");
        EXPECT_EQ(v["profile"], "High");
        EXPECT_EQ(v["level"], 40);
        EXPECT_EQ(v["width"], 750);
        EXPECT_EQ(v["height"], 1334);
        EXPECT_EQ(v["pix_fmt"], "yuv420p");
        EXPECT_EQ(v["r_frame_rate"], "30/1");
        EXPECT_EQ(v["avg_frame_rate"], "30/1");
        EXPECT_EQ(v["nb_read_packets"], "450");
        EXPECT_EQ(v["color_range"], "tv");
        EXPECT_EQ(v["color_space"], "bt709");
        EXPECT_EQ(v["color_transfer"], "bt709");
        EXPECT_EQ(v["color_primaries"], "bt709");
        EXPECT_EQ(v["field_order"], "progressive");
        EXPECT_NEAR(number(v["duration"]), 15.0, 1e-9);

        const auto& a = info["streams"][1];
        EXPECT_EQ(a["codec_name"], "aac");
        EXPECT_EQ(a["profile"], "LC");
        EXPECT_EQ(a["channels"], 2);
        EXPECT_EQ(a["sample_rate"], "44100");
        EXPECT_NEAR(number(a["duration"]), 15.0, 1024.0 / 44100);

        EXPECT_EQ(info["format"]["tags"]["major_brand"], c.brand);
        auto boxes = topLevelBoxes(file);
        auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(mdat, boxes.end());
        EXPECT_LT(moov, mdat);

        auto frames = ffprobe({"-show_entries", "frame=key_frame", "-select_streams", "v"}, file);
        int sinceKey = 0;
        for (const auto& f : frames["frames"]) {
            if (f["key_frame"] == 1) sinceKey = 0;
            EXPECT_LT(sinceKey++, 30);
        }
    }
    // Nothing left beside the movies.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST(Export, ShowsTheRecordingTimeOfEachPreviewTime) {
    const fs::path file = testsupport::folderForTest("exports") / "cut.mp4";
    ExportOptions options = smallOptions();
    options.clips = {{2, 8}, {20, 29}};
    PreviewExporter::exportPreview(secondsMovie(), file, options, {}, {}, quick());
    struct Case {
        double preview;
        int second;
    } cases[] = {{0.0, 2}, {5.5, 7}, {5.97, 7}, {6.0, 20}, {7.0, 21}, {14.97, 28}};
    for (const Case& c : cases) EXPECT_EQ(shownSecond(file, c.preview), c.second) << c.preview;
}

TEST(Export, PaddedPreviewHoldsTheLastFrameOfTheLastClip) {
    const fs::path file = testsupport::folderForTest("exports") / "padded.mp4";
    ExportOptions options = smallOptions();
    options.clips = {{3, 5}, {25, 28}};
    const ExportPlan plan = PreviewExporter::exportPreview(secondsMovie(), file, options, {}, {}, quick());
    EXPECT_EQ(plan.frameCount, 450);
    EXPECT_NEAR(plan.paddedSeconds, 10, 1e-9);
    for (double t : {4.9, 6.0, 10.0, 14.97}) EXPECT_EQ(shownSecond(file, t), 27) << t;
}

TEST(Export, FitLeavesBlackBars) {
    ExportOptions options = smallOptions();
    options.fit = FitMode::fit;
    const platform::RgbaImage image = exportedFlat("square-grey", 320, 320, "0x808080", options);
    ASSERT_EQ(image.width(), 750);
    EXPECT_LT(grey(image.at(375, 20)), 4);    // above the picture
    EXPECT_LT(grey(image.at(375, 1314)), 4);  // below it
    EXPECT_NEAR(grey(image.at(375, 667)), 128, 6);
    EXPECT_NEAR(grey(image.at(4, 667)), 128, 6);  // the picture spans the width
}

// Rows converted by different threads meet at slice boundaries; a conversion that spills past the
// end of a row must not mark the next one. A flat picture must come out flat everywhere.
TEST(Export, FlatPictureStaysFlatAcrossTheWholeFrame) {
    ExportOptions options = smallOptions();
    options.target = PreviewTarget::iPhone;
    const platform::RgbaImage image = exportedFlat("flat-blue", 443, 960, "0x336699", options);
    ASSERT_EQ(image.width(), 886);
    const uint32_t centre = image.at(443, 960);
    int marked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t p = image.at(x, y);
            if (std::abs(platform::pixel::green(p) - platform::pixel::green(centre)) > 8 ||
                std::abs(platform::pixel::red(p) - platform::pixel::red(centre)) > 8)
                ++marked;
        }
    EXPECT_EQ(marked, 0);
}

// MARK: - Progress, cancellation, sound

TEST(Export, ReportsEachWholePercentageThenOne) {
    std::mutex mutex;
    std::vector<double> reports;
    PreviewExporter::exportPreview(
        shortMovie(), testsupport::folderForTest("exports") / "progress.mp4", smallOptions(),
        [&](double p) {
            std::lock_guard lock(mutex);
            reports.push_back(p);
        },
        {}, quick());
    ASSERT_EQ(reports.size(), 102u);
    EXPECT_DOUBLE_EQ(reports[0], 1.0 / 450);
    EXPECT_DOUBLE_EQ(reports[1], 5.0 / 450);  // frame 5 is the first at 1 %
    EXPECT_DOUBLE_EQ(reports[2], 9.0 / 450);
    EXPECT_DOUBLE_EQ(reports[100], 0.99);
    EXPECT_EQ(reports[101], 1.0);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

TEST(Export, CancellingKeepsTheOlderFileAndLeavesNoOther) {
    const fs::path dir = testsupport::folderForTest("exports");
    const fs::path file = dir / "cancelled.mp4";
    std::ofstream(file) << "an older preview";

    platform::CancelToken token;
    std::atomic<double> last{0};
    auto cancelled = [&] {
        try {
            PreviewExporter::exportPreview(
                shortMovie(), file, smallOptions(),
                [&](double p) {
                    last = p;
                    if (p >= 0.3) token.cancel();
                },
                token, quick());
        } catch (const ExportError& e) {
            return e.kind() == ExportError::Case::cancelled;
        }
        return false;
    };
    const auto olderKept = [&] {
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an older preview");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    };
    EXPECT_TRUE(cancelled());
    EXPECT_LT(last.load(), 0.5);
    olderKept();

    // Cancelled before it starts: the export still opens everything and then stops.
    EXPECT_TRUE(cancelled());
    olderKept();
}

TEST(Export, MutedExportHasASilentTrackOfExactLength) {
    const fs::path file = testsupport::folderForTest("exports") / "muted.mov";
    ExportOptions options = smallOptions();
    options.muteRecording = true;
    const ExportPlan plan = PreviewExporter::exportPreview(shortMovie(), file, options, {}, {}, quick());
    EXPECT_TRUE(plan.hasSourceAudio);
    EXPECT_FALSE(plan.keepsSourceAudio);

    auto info = ffprobe({"-show_streams", "-select_streams", "a"}, file);
    ASSERT_EQ(info["streams"].size(), 1u);
    EXPECT_EQ(info["streams"][0]["duration_ts"], 661'500);  // 15 s at 44.1 kHz

    auto pcm = platform::Process::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "s16le", "-"});
    ASSERT_TRUE(pcm.succeeded()) << pcm.err;
    // The decoder may give back the last AAC frame whole.
    EXPECT_NEAR(double(pcm.out.size()) / 4, 661'500, 1024);
    EXPECT_TRUE(std::all_of(pcm.out.begin(), pcm.out.end(), [](char c) { return c == 0; }));
}

// MARK: - Refusals

TEST(Export, RefusesWithoutTouchingTheOutput) {
    const fs::path dir = testsupport::folderForTest("exports");
    MovieSpec silent = smallSpec("no-sound.mp4");
    silent.audio = FixtureAudio::none;
    const fs::path song = movie(silent);

    struct Case {
        std::string name;
        std::string output;
        std::function<void(ExportOptions&)> change;
        std::string message;
    } cases[] = {
        {"unsupported type", "preview.MKV", {}, "Can't write .MKV. Use .mp4, .mov or .m4v."},
        {"song without sound", "preview.mp4",
         [&](ExportOptions& o) { o.music = MusicTrack(song, 0, 1, 0.5, 1.5); },
         "no-sound.mp4"},
        {"planning", "preview.mp4", [](ExportOptions& o) { o.padShortClips = false; }, "least 15 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.output;
        std::ofstream(file) << "keep me";
        ExportOptions options = smallOptions();
        if (c.change) c.change(options);
        std::string message = "no error";
        try {
            PreviewExporter::exportPreview(shortMovie(), file, options, {}, {}, quick());
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        std::ifstream in(file);
        std::string kept;
        std::getline(in, kept);
        EXPECT_EQ(kept, "keep me");
        // The encoder is opened while the song is read; its hidden file goes too.
        for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path(), file) << "left behind";
        fs::remove(file);
    }
    // A song that cannot be read is the failure, even when the output could not be written either.
    fs::create_directory(dir / "folder.mp4");
    ExportOptions options = smallOptions();
    options.music = MusicTrack(song, 0, 1, 0.5, 1.5);
    std::string message = "no error";
    try {
        PreviewExporter::exportPreview(shortMovie(), dir / "folder.mp4", options, {}, {}, quick());
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("no-sound.mp4"), std::string::npos) << message;
    EXPECT_TRUE(fs::is_directory(dir / "folder.mp4"));
}

TEST(Export, NeverDeletesTheRecordingOrAFolder) {
    const fs::path dir = testsupport::folderForTest("exports");
    const fs::path recording = dir / "take.mp4";
    fs::copy_file(shortMovie(), recording);
    const auto size = fs::file_size(recording);
    fs::create_symlink(recording, dir / "link.mp4");
    fs::create_directory(dir / "folder.mp4");
    fs::create_directory(dir / "sub");

    for (const fs::path& output : {recording, dir / "link.mp4", dir / "sub" / ".." / "take.mp4"}) {
        const std::string message = testsupport::messageOf<ExportError>(
            [&] { PreviewExporter::exportPreview(recording, output, smallOptions(), {}, {}, quick()); });
        EXPECT_EQ(message, "Couldn't write the preview: the output is the recording itself; choose another file")
            << output;
    }
    EXPECT_EQ(fs::file_size(recording), size);
    EXPECT_TRUE(fs::is_symlink(dir / "link.mp4"));

    EXPECT_EQ(testsupport::messageOf<ExportError>([&] {
                  PreviewExporter::exportPreview(recording, dir / "folder.mp4", smallOptions(), {}, {}, quick());
              }),
              "Couldn't write the preview: folder.mp4 is a folder");
    EXPECT_TRUE(fs::is_directory(dir / "folder.mp4"));
}

// MARK: - Sinks

TEST(Export, ASinkGetsWhatTheMovieFileGets) {
    // The same export into a file and into a sink that keeps what it is given: as many pictures,
    // at i / 30 s, the same first and last picture (as far as the encoder keeps it), and the
    // sound track exactly, cut to the pictures' length.
    ExportOptions options = smallOptions();
    options.music = MusicTrack(movie(smallSpec("sink-song.m4a")), 0.2, 0.7, 0.1, 0.3);
    const fs::path file = testsupport::folderForTest("exports") / "sink.mp4";
    const ExportPlan plan = PreviewExporter::exportPreview(shortMovie(), file, options, {}, {}, quick());
    RecordingSink sink;
    EXPECT_EQ(renderInto(sink, shortMovie(), options, quick()), plan);
    EXPECT_TRUE(sink.finished);
    EXPECT_FALSE(sink.aborted);

    ASSERT_EQ(int64_t(sink.times.size()), plan.frameCount);
    for (size_t i = 0; i < sink.times.size(); ++i) ASSERT_DOUBLE_EQ(sink.times[i], double(i) / 30) << i;
    const auto packets = ffprobe({"-select_streams", "v", "-show_entries", "packet=pts_time"}, file)["packets"];
    ASSERT_EQ(packets.size(), sink.times.size());
    EXPECT_NEAR(number(packets.back()["pts_time"]), sink.times.back(), 1e-6);  // printed to the microsecond

    const int64_t frames = soundFrames(plan, options.encoding);
    ASSERT_EQ(int64_t(sink.sound.size()), 2 * frames);
    const SourceInfo info = SourceInfo::load(shortMovie());
    std::vector<int16_t> expected(size_t(2 * frames));
    soundTrack(shortMovie(), info.audioTracks, plan, options).copyFrames(0, frames, expected.data());
    EXPECT_TRUE(sink.sound == expected);
    const auto audio = ffprobe({"-select_streams", "a", "-show_entries", "stream=duration_ts"}, file)["streams"];
    EXPECT_EQ(int64_t(number(audio[0]["duration_ts"])), frames);

    // The file's pictures are the sink's, encoded.
    for (const auto& [bytes, seconds] : {std::pair{&sink.first, 0.0}, std::pair{&sink.last, plan.duration - 0.01}}) {
        auto decoder = platform::VideoDecoder::open(file);
        auto decoded = decoder.frameAt(seconds);
        ASSERT_TRUE(decoded);
        const std::optional<platform::YuvPlanes> planes = platform::encoderPlanes(*decoded);
        ASSERT_TRUE(planes);
        const std::vector<uint8_t> got = packed(*planes);
        ASSERT_EQ(got.size(), bytes->size());
        double difference = 0;
        for (size_t k = 0; k < got.size(); ++k) difference += std::abs(int(got[k]) - int((*bytes)[k]));
        EXPECT_LT(difference / double(got.size()), 1.5) << seconds;
    }
}

// MARK: - The frame source

TEST(FrameSource, SeeksBackAndForthAndHoldsTheEnds) {
    // The frames of secondsMovie() tell their second by their grey; from a seek on, times move
    // forward from wherever it went, back or ahead, and the frame shown at each is the one plain
    // decoding shows there.
    auto plain = platform::VideoDecoder::open(secondsMovie());
    const auto secondOf = [](const platform::VideoFrame& frame) {
        platform::RgbaImage image(frame.width(), frame.height());
        frame.convertTo(image.data(), int(image.stride()), image.width(), image.height());
        // Y′ 16 + 7 × second, in full-range RGB.
        return int(std::lround(grey(image.at(image.width() / 2, image.height() / 2)) * 219.0 / 255 / 7));
    };
    FrameSource frames(platform::VideoDecoder::open(secondsMovie()), 2);
    const auto expectSecond = [&](double t, int second) {
        const platform::VideoFrame* frame = frames.frame(t);
        ASSERT_TRUE(frame);
        EXPECT_EQ(secondOf(*frame), second) << t;
        auto shown = plain.frameAt(t);
        ASSERT_TRUE(shown);
        EXPECT_NEAR(frame->time(), shown->time(), 1e-9) << t;
    };
    expectSecond(0.5, 0);
    expectSecond(12.1, 12);
    frames.seek(3.2);
    expectSecond(3.2, 3);
    expectSecond(4.0, 4);
    frames.seek(28.5);
    expectSecond(28.5, 28);
    expectSecond(40, 29);  // past the end the last frame holds
    frames.seek(-1);
    expectSecond(-1, 0);  // before the start, the first
    expectSecond(1.5, 1);

    // A frame asked for at the very time the source was sent to is the decoder's first after the
    // seek: it is handed out without decoding the one after it. Within the tolerance before a
    // frame, that frame is the one shown.
    for (const auto& [time, second] : {std::pair{10.0, 10}, std::pair{19.99996, 20}, std::pair{7.01, 7}}) {
        frames.seek(time);
        const int64_t before = frames.pulled();
        expectSecond(time, second);
        EXPECT_EQ(frames.pulled() - before, 1) << time;
        expectSecond(time + 1.0 / 30, second);
    }
    // So is the first frame of a source made from a decoder already sent there.
    auto sent = platform::VideoDecoder::open(secondsMovie());
    sent.seek(19.99996);
    FrameSource ready(std::move(sent), 2, 19.99996);
    const platform::VideoFrame* first = ready.frame(19.99996);
    ASSERT_TRUE(first);
    EXPECT_EQ(secondOf(*first), 20);
    EXPECT_EQ(ready.pulled(), 1);
    ASSERT_TRUE(ready.frame(20.5));
    EXPECT_EQ(secondOf(*ready.frame(20.5)), 20);
}

// MARK: - The job's drawing

namespace {

// Fills every frame with one grey and counts what it was asked to draw.
class CountingPainter : public ExportJob::Painter {
public:
    CountingPainter(std::atomic<int>& draws, int failAt = -1) : draws_(draws), failAt_(failAt) {}
    void draw(const platform::VideoFrame&, double, const platform::YuvPlanes& into) override {
        if (++draws_ == failAt_) throw ExportError::writerFailed("painter broke");
        for (int p = 0; p < 3; ++p) {
            const int rows = p ? (into.height + 1) / 2 : into.height;
            for (int y = 0; y < rows; ++y)
                std::memset(into.data[p] + ptrdiff_t(y) * into.linesize[p], p ? 128 : 80,
                            size_t(p ? (into.width + 1) / 2 : into.width));
        }
    }

private:
    std::atomic<int>& draws_;
    int failAt_;
};

struct JobRun {
    int draws = 0;
    int64_t drawn = 0;
    std::string error;
    bool fileLeft = false;
};

// A 30 fps square output of the recording's first `clip` seconds, its last frame held for `held` more.
ExportPlan heldPlan(int size, double clip, double held) {
    ExportPlan plan;
    plan.outputSize = PixelSize(size, size);
    plan.clips = {{0, clip}};
    plan.paddedSeconds = held;
    plan.duration = clip + held;
    plan.frameCount = int64_t(std::lround(plan.duration * 30));
    return plan;
}

// The parts of a job over the short movie's frames, with silence for its sound.
ExportJob::Parts jobParts(FrameSink& sink, FrameSource& frames, const OverlayRenderer& overlays,
                          const PCMAudio& silence, const ExportPlan& plan) {
    ExportJob::Parts parts;
    parts.sink = &sink;
    parts.frames = &frames;
    parts.overlays = &overlays;
    parts.audio = &silence;
    parts.plan = plan;
    return parts;
}

// 1 s of a 30 fps recording held for another second, at 64×64, with the given overlays.
JobRun runJob(const Overlays& shown, int failAt = -1) {
    const fs::path file = testsupport::folderForTest("exports") / "job.mp4";
    const ExportPlan plan = heldPlan(64, 1, 1);
    const FrameGeometry geometry(PixelSize(180, 320), plan.outputSize, FitMode::fit, OutputLayout::appStore());
    const OverlayRenderer overlays(shown, geometry, std::nullopt);
    const PCMAudio silence;

    platform::MovieWriter::Settings settings;
    settings.width = settings.height = 64;
    settings.preset = "ultrafast";
    MovieSink sink(file, settings);
    FrameSource frames(platform::VideoDecoder::open(shortMovie()));
    std::atomic<int> draws{0};
    ExportJob::Parts parts = jobParts(sink, frames, overlays, silence, plan);
    for (int i = 0; i < 3; ++i)
        parts.painters.push_back(std::make_unique<CountingPainter>(draws, failAt));
    parts.totalAudioFrames = 88'200;
    ExportJob job(std::move(parts));
    JobRun result;
    try {
        job.run();
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    result.draws = draws;
    result.drawn = job.framesDrawn();
    result.fileLeft = fs::exists(file);
    return result;
}

}  // namespace

TEST(ExportJob, DrawsOnlyWhatChanges) {
    // Without overlays each decoded frame is drawn once; the held second repeats the last picture.
    JobRun plain = runJob(Overlays());
    EXPECT_EQ(plain.error, "");
    EXPECT_EQ(plain.drawn, 30);
    EXPECT_EQ(plain.draws, 30);
    EXPECT_TRUE(plain.fileLeft);

    // A caption fading in over the held second: every frame of the fade is drawn.
    Overlays captioned;
    Caption caption;
    caption.text = "Hello";
    caption.start = 1.2;
    caption.end = 1.9;
    captioned.captions.push_back(caption);
    JobRun faded = runJob(captioned);
    EXPECT_EQ(faded.error, "");
    EXPECT_GT(faded.drawn, 36);
    EXPECT_LT(faded.drawn, 60);
    EXPECT_EQ(faded.draws, faded.drawn);
}

TEST(ExportJob, FirstFailureWinsAndLeavesNoFile) {
    JobRun broken = runJob(Overlays(), 10);
    EXPECT_EQ(broken.error, "Couldn't write the preview: painter broke");
    EXPECT_FALSE(broken.fileLeft);
}

// Like CountingPainter, but the worker that draws runs at the lowest priority, so that on a
// core shared with the pump and the appender it runs last, as on a busy machine.
class LowlyPainter : public CountingPainter {
public:
    using CountingPainter::CountingPainter;
    void draw(const platform::VideoFrame& frame, double time, const platform::YuvPlanes& into) override {
        if (!lowered_) setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
        lowered_ = true;
        CountingPainter::draw(frame, time, into);
    }

private:
    bool lowered_ = false;
};

// A held tail is a long run of repeated pictures that the appender writes as fast as the pump
// queues them, while the workers, with nothing to draw, may not run in between. Their place in
// the ring must never fall behind the appender's, or a worker takes a newer entry for an old
// one and draws a picture twice (or one whose frame is gone).
TEST(ExportJob, LongRunsOfRepeatedPicturesNeverConfuseTheWorkers) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the job's threads inherit it

    // A short clip, then 6 s held, with a brief caption every 0.7 s: runs of repeated pictures
    // longer than the ring, each ended by pictures that must be drawn.
    const ExportPlan plan = heldPlan(32, 0.2, 6);
    Overlays shown;
    for (int i = 0; i < 8; ++i) {
        Caption caption;
        caption.text = "Hi";
        caption.start = 0.5 + 0.7 * i;
        caption.end = caption.start + 0.3;
        shown.captions.push_back(caption);
    }
    const FrameGeometry geometry(PixelSize(180, 320), plan.outputSize, FitMode::fit, OutputLayout::appStore());
    const OverlayRenderer overlays(shown, geometry, std::nullopt);
    const PCMAudio silence;
    int firstDraws = 0;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        RecordingSink sink;
        FrameSource frames(platform::VideoDecoder::open(shortMovie()));
        std::atomic<int> draws{0};
        ExportJob::Parts parts = jobParts(sink, frames, overlays, silence, plan);
        parts.painters.push_back(std::make_unique<LowlyPainter>(draws));
        ExportJob job(std::move(parts));
        EXPECT_NO_THROW(job.run());
        EXPECT_EQ(sink.times.size(), size_t(plan.frameCount));
        // What is drawn follows from the plan alone: every run draws the same pictures once.
        if (run == 0) firstDraws = draws;
        EXPECT_EQ(draws, firstDraws);
        EXPECT_EQ(job.framesDrawn(), firstDraws);
    }
    sched_setaffinity(0, sizeof before, &before);
}
