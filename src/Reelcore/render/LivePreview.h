#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Geometry.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/render/FrameRenderer.h"
#include "Reelcore/render/Music.h"

// Playing an edited preview without encoding it: the recording's clips joined in order, its sound
// and the song, every frame drawn by the export's frame renderer with every overlay, so what plays
// in the editor looks and sounds like the finished movie.
namespace reelcore {

// What one plan of a recording needs for playing: the recording's tracks, the sound of the whole
// preview, and the frame renderer. Built for one plan and set of options; a new plan needs a new
// item. Shared by the playbacks that show it; they draw one at a time.
class LivePreviewItem {
public:
    LivePreviewItem(SourceInfo source, ExportPlan plan, ExportOptions options, PCMAudio sound, FrameRenderer renderer);
    LivePreviewItem(const LivePreviewItem&) = delete;
    LivePreviewItem& operator=(const LivePreviewItem&) = delete;

    const SourceInfo& source() const { return source_; }
    const ExportPlan& plan() const { return plan_; }
    const ExportOptions& options() const { return options_; }
    // The preview's sound from preview time 0 at the options' sample rate; silence after its end.
    const PCMAudio& sound() const { return sound_; }
    // The preview's frame rate: the grid its frames are drawn on.
    double frameRate() const { return double(options_.encoding.frameRate); }

    // The decoder opened at the first frame while the item was built, for the first playback to
    // take; empty after that, or when it could not be opened (the playback then opens its own and
    // reports why). Opening a decoder costs more than its first frame: its picture buffers are
    // allocated and touched, a good part of the wait after pressing play. Decoders standing at a
    // frame are handed to playbacks in the same form (LivePreviewPlayback::Decoders).
    struct OpenedDecoder {
        platform::VideoDecoder decoder;
        double time = 0;  // the recording time it stands at
    };
    std::optional<OpenedDecoder> takeOpenedDecoder() const;
    void keepOpenedDecoder(OpenedDecoder opened);

    // Runs `draw` with the renderer, one caller at a time.
    template <class F>
    void withRenderer(F&& draw) const {
        std::lock_guard lock(rendererMutex_);
        draw(renderer_);
    }

private:
    SourceInfo source_;
    ExportPlan plan_;
    ExportOptions options_;
    PCMAudio sound_;
    mutable std::mutex rendererMutex_;
    mutable FrameRenderer renderer_;
    mutable std::mutex openedMutex_;
    mutable std::optional<OpenedDecoder> opened_;
};

namespace LivePreview {

// The item for playing `plan` of the recording at `source`, drawn with the overlays of `options`
// (as given: pass them localised) and sounding as its export would at the options' sample rate: the
// recording's every audio track over the clips when the plan keeps them, and the song with its
// fades, left out when less than 0.05 s of it would play. Reads the whole sound, so it takes a
// while: call it off the interface's thread. Meanwhile it readies the renderer for drawing the
// frame of preview time `from` into a view with `viewSize` pixels of room (see
// LivePreviewPlayback::Options::viewSize) and, with `opensDecoder`, opens a decoder at that frame,
// where the first playback is expected to start (see takeOpenedDecoder). Throws what
// SourceInfo::load throws, MusicError noAudio for a song without sound, and what reading the sound
// throws.
std::shared_ptr<const LivePreviewItem> playerItem(const std::filesystem::path& source, const ExportPlan& plan,
                                                  const ExportOptions& options, double from = 0,
                                                  PixelSize viewSize = {}, bool opensDecoder = true);

// A decoder of the recording set up as playbacks decode, standing at the frame shown at recording
// time `time`, ready to read on: for a playback to start from, or to take over at a join. Takes
// as long as going there takes: call it off the interface's thread. Throws what opening and
// decoding the recording throws (platform::MediaOpenError, platform::VideoDecodeError), and
// platform::Cancelled once `cancel` is cancelled.
LivePreviewItem::OpenedDecoder decoderAt(const std::filesystem::path& source, double time,
                                         const platform::CancelToken& cancel = platform::CancelToken());

}  // namespace LivePreview

// Where a looping playback is on the preview's timeline. Playback starts at `from` and runs to the
// loop's end, then jumps to the loop's start and repeats the loop for ever. The clock counts the
// seconds played since the start, jumps included.
struct PlaybackLoop {
    double start = 0;
    double end = 0;
    double from = 0;

    // Bounds put in order, `from` inside them (at the start when it lies outside).
    PlaybackLoop(double start, double end, double from);

    double length() const { return end - start; }
    // The preview time at a clock time (seconds since the start, ≥ 0).
    double previewTime(double clock) const;
    // The clock time of the first pass through the loop's end.
    double firstWrap() const { return end - from; }
};

// The preview's sound as a looping playback plays it: from `from` to the loop's end, then the loop
// over and over. Frames are counted at the item's sample rate.
class LoopedSound {
public:
    LoopedSound(std::shared_ptr<const LivePreviewItem> item, PlaybackLoop loop);

    double sampleRate() const { return item_->sound().sampleRate; }
    // Writes the next `frames` frames (2 × frames samples) to `out`.
    void read(int16_t* out, int64_t frames);
    // Frames read so far: the clock time of the next frame × the sample rate.
    int64_t played() const { return played_; }

private:
    std::shared_ptr<const LivePreviewItem> item_;
    int64_t begin_ = 0;  // the loop's first frame
    int64_t end_ = 0;    // the frame after its last
    int64_t at_ = 0;     // the next frame of the preview's sound
    int64_t played_ = 0;
};

// One run of a looping playback's pictures: a worker thread decodes the recording and draws each
// frame of the preview's grid (the frame rate) through the item's frame renderer, scaled to the
// view's size, a few frames ahead of the clock. The caller asks for the frame to show at its
// clock's time; nothing it calls waits for decoding or drawing.
//
// Two decoders take turns: while one feeds the frames of a clip, the other has already gone to
// where the next clip (or the loop's start) begins, so a cut or a wrap costs no frame. When the
// worker falls behind the clock, it passes over the frames already due and goes on with the one
// due now, across a join too: a spare that reaches its join late reads on to the frame due by
// then, so the picture catches up with the clock (and the sound) at once.
class LivePreviewPlayback {
public:
    // A drawn frame: premultiplied BGRA (every pixel opaque), rows packed.
    struct Frame {
        int64_t index = 0;       // 0 for the first frame of the run, one more for each grid frame after it
        double previewTime = 0;  // where it lies on the preview's timeline
        double clock = 0;        // the clock time it is due at
        int64_t seeks = 0;       // how often the decoder it came from had gone to a key frame by then
        int width = 0;
        int height = 0;
        platform::PixelBytes bgra;
    };
    using FramePtr = std::shared_ptr<const Frame>;

    // Decoders already standing where a run needs one, ready to read on (see
    // VideoDecoder::standsAt): at the recording's frame of its first grid frame, and at the first
    // frame of the first join it reaches (the next clip, or the loop's start after the wrap). The
    // run takes them over; one that stands elsewhere is let go. Without the first, the run takes
    // the item's opened decoder, or opens one and sends it there; without the second, the spare
    // sets out as the run goes.
    struct Decoders {
        std::shared_ptr<LivePreviewItem::OpenedDecoder> first;
        std::shared_ptr<LivePreviewItem::OpenedDecoder> atJoin;
    };

    struct Options {
        // The room for a frame in the view, in pixels: frames are drawn at the largest size of the
        // output's shape that fits in it (see fittedSize); empty: at the plan's output size.
        PixelSize viewSize;
        // Called on the worker thread whenever a new frame is ready; must be brief.
        std::function<void()> onFrame;
        // Called once on the worker thread when decoding or drawing fails, with the message; no
        // frame follows.
        std::function<void(const std::string&)> onFailure;
        // Keep each drawn frame's time (see frameMilliseconds).
        bool keepTimings = false;
        Decoders decoders;
    };

    // Starts the worker at once; the first frame is the one at `loop.from`. Opening the recording
    // happens on the worker too.
    LivePreviewPlayback(std::shared_ptr<const LivePreviewItem> item, PlaybackLoop loop, Options options);
    LivePreviewPlayback(const LivePreviewPlayback&) = delete;
    LivePreviewPlayback& operator=(const LivePreviewPlayback&) = delete;
    // Stops the worker and waits for it; no callback comes afterwards.
    ~LivePreviewPlayback();

    const PlaybackLoop& loop() const { return loop_; }
    const std::shared_ptr<const LivePreviewItem>& item() const { return item_; }

    // The newest drawn frame due at or before a clock time; older ones are let go. Null until the
    // first frame is drawn (or after a failure before it). Clock times should not go backwards.
    FramePtr frame(double clock);
    // The grid frame due at a clock time (the newest at or before it; 0 before the first), and the
    // clock time a grid frame is due at: for pacing, whether or not the frame has been drawn yet.
    int64_t indexAt(double clock) const;
    double dueClock(int64_t index) const;
    // Frames from now on are drawn to fit this room (see Options::viewSize).
    void setViewSize(PixelSize size);
    // The size a frame of `output`'s shape is drawn at in `room`: as large as fits, whole pixels,
    // at least one a side; `output` itself when the room is empty.
    static PixelSize fittedSize(PixelSize output, PixelSize room);
    // The recording time of the first frame of the first join a run of `plan` along `loop` reaches
    // at `frameRate` (where Decoders::atJoin is to stand); nothing when it reaches none.
    static std::optional<double> firstJoin(const ExportPlan& plan, const PlaybackLoop& loop, double frameRate);
    // The failure's message once the worker has failed.
    std::optional<std::string> failure() const;
    // Grid frames passed over because they were due before they could be drawn.
    int64_t skipped() const;
    // The worker's time for each frame drawn so far (fetching the decoded frame and drawing), in
    // milliseconds; only with Options::keepTimings.
    std::vector<double> frameMilliseconds() const;

private:
    struct Step;
    struct Worker;

    // The frames from `first` (preview time) up to the loop's end: `first` itself, then the grid's
    // moments after it.
    static std::vector<Step> pass(const ExportPlan& plan, const PlaybackLoop& loop, double frameRate, double first);
    Step step(int64_t index) const;
    void run();
    std::shared_ptr<Frame> freeBuffer(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<const LivePreviewItem> item_;
    PlaybackLoop loop_;
    Options options_;
    std::vector<Step> firstPass_;  // from `from` to the loop's end
    std::vector<Step> pass_;       // the whole loop

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    double clock_ = 0;  // the latest clock time asked for
    PixelSize viewSize_;
    std::vector<std::shared_ptr<Frame>> pool_;
    std::vector<std::shared_ptr<Frame>> ready_;  // drawn, in order; the first is shown or due first
    std::optional<std::string> failure_;
    int64_t skipped_ = 0;
    std::vector<double> timings_;
    std::thread thread_;
};

}  // namespace reelcore
