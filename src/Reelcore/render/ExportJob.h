#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Reelcore/model/Planner.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/render/ExportTimeline.h"
#include "Reelcore/render/FrameSink.h"
#include "Reelcore/render/Music.h"

namespace reelcore {

class OverlayRenderer;

// One decoder whose frames go to several readers: the exports of a batch that show the same
// recording frames decode them once. A thread of its own decodes a few frames ahead of the
// slowest reader; a frame is let go once every reader has taken it and moved past it. A reader
// that leaves is no longer waited for.
class FrameFeed {
public:
    // Decoding starts at once; at most `ahead` decoded frames wait to be taken by each reader.
    // `timeline`: where decoding counts its frames and time, if anywhere.
    FrameFeed(platform::VideoDecoder decoder, size_t readers, size_t ahead = 2,
              ExportTimeline::Counters* timeline = nullptr);
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;
    ~FrameFeed();

    size_t readers() const { return queues_.size(); }
    // Frames the decoder has handed out so far.
    int64_t decoded() const;
    // How often the decoder went to a key frame (VideoDecoder::restarts).
    int64_t restarts() const { return decoder_.restarts(); }

private:
    friend class FrameSource;

    // The next frame for `reader`, waiting for it; nothing after the last one. Throws ExportError
    // readerFailed when decoding failed, to every reader once it has taken the frames before.
    std::optional<platform::VideoFrame> take(size_t reader);
    // The reader takes nothing more: decoding no longer waits for it, and ends once no reader is left.
    void leave(size_t reader);
    // Starts over at a recording time; only for a feed with one reader. Throws ExportError readerFailed.
    void seek(double time);
    void start();
    void join();
    void decode();

    platform::VideoDecoder decoder_;
    size_t ahead_;
    ExportTimeline::Counters* timeline_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    struct Queue {
        std::deque<platform::VideoFrame> frames;
        bool left = false;
    };
    std::vector<Queue> queues_;
    int64_t decoded_ = 0;
    bool ended_ = false;  // the decoding thread has ended
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// The decoded frames of a recording, handed out at times moving forward, from wherever it was last
// sent to: from a decoder of its own, or as one of the readers of a feed that others read too.
class FrameSource {
public:
    // Decoding starts at once; at most `ahead` decoded frames wait to be taken. `sentTo`: the
    // recording time the decoder was last sent to (VideoDecoder::seek), when nothing has been
    // taken from it since.
    explicit FrameSource(platform::VideoDecoder decoder, size_t ahead = 2, std::optional<double> sentTo = {});
    // Reader `reader` of a shared feed; it takes every frame the feed decodes.
    FrameSource(std::shared_ptr<FrameFeed> feed, size_t reader);
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;
    ~FrameSource();

    // The frame to show at a recording time: the last one presented at or before it; before the
    // first frame the first one, after the last one the last. Nothing when the recording has no
    // frame at all. The frame stays valid until the next call. Times must not go backwards, but
    // for a seek between. Throws ExportError readerFailed when decoding fails.
    const platform::VideoFrame* frame(double time);

    // Goes to a recording time, forward or back: the frames handed out from here on start with
    // the one shown there (see VideoDecoder::seek), and decoding runs ahead from it again. Throws
    // ExportError readerFailed; std::logic_error on a feed shared with other readers.
    void seek(double time);

    // Frames decoded and taken so far.
    int64_t pulled() const { return pulled_; }
    // How often its decoder went to a key frame (VideoDecoder::restarts).
    int64_t restarts() const { return feed_->restarts(); }

    // Ends decoding early (for this reader); frame() then holds the frames it has.
    void stop();

private:
    std::optional<platform::VideoFrame> pull();

    std::shared_ptr<FrameFeed> feed_;
    size_t reader_ = 0;
    std::optional<platform::VideoFrame> current_;
    std::optional<platform::VideoFrame> upcoming_;
    // Where the decoder was sent to: its first frame is the one shown there, so a frame asked for
    // at that very time needs no look at the frame after it, which takes decoding another.
    std::optional<double> sentTo_;
    bool exhausted_ = false;
    int64_t pulled_ = 0;
};

// The engine of one export: hands every output frame and every audio frame of a plan to a sink
// (the movie file), reports progress, and finishes the sink or throws.
//
// Threads: a video pump maps output frames to decoded frames and decides what must be drawn;
// render workers draw (several at once, each with its own painter); an appender hands the
// pictures to the sink in order; an audio pump feeds the sound in chunks of 1024 frames. One
// mutex guards the first failure, the cancelled flag and the hand-over between these threads.
class ExportJob {
public:
    // Draws output frames; one per render worker, so it may keep scratch buffers.
    class Painter {
    public:
        virtual ~Painter() = default;
        // The output frame of a decoded frame, with the overlays at a recording time, into the
        // encoder's picture at the output size.
        virtual void draw(const platform::VideoFrame& frame, double time, const platform::YuvPlanes& into) = 0;
    };

    struct Parts {
        FrameSink* sink = nullptr;  // takes pictures at the plan's output size
        FrameSource* frames = nullptr;
        ExportTimeline::Counters* timeline = nullptr;  // where the stages count their time, if anywhere
        std::vector<std::unique_ptr<Painter>> painters;  // at least one
        const OverlayRenderer* overlays = nullptr;       // what lies over the picture
        const PCMAudio* audio = nullptr;                 // the whole sound track
        ExportPlan plan;
        EncodingSettings encoding;
        std::function<void(double)> progress;  // may be empty; called from a worker thread
        int64_t totalAudioFrames = 0;
    };

    explicit ExportJob(Parts parts);
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;
    ~ExportJob();

    // Hands over the whole movie and finishes the sink; called once. On a failure or cancellation
    // the sink is aborted (a file deleted) and the first failure is thrown, else ExportError
    // cancelled. Progress: whole percentages of the frames handed over, at most 0.99, then 1.0
    // once the sink is finished.
    void run();

    // Asks the pumps to stop at their next step; safe from any thread, also before run().
    void cancel();

    // Output frames drawn (the others repeat the picture before them); read it after run().
    int64_t framesDrawn() const { return framesDrawn_; }

private:
    struct Slot;
    struct Entry;
    struct Worker;

    bool stopping() const { return failure_ || cancelled_; }  // under mutex_
    void fail(std::exception_ptr error);
    void pumpVideo();
    void render(Worker& worker);
    void append();
    void pumpAudio();
    void guarded(void (ExportJob::*body)());

    Parts parts_;
    int64_t framesDrawn_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::exception_ptr failure_;
    bool cancelled_ = false;

    // The hand-over between the video pump, the workers and the appender, under mutex_: a ring
    // of output frames in order, and the picture slots they are drawn into.
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<int> freeSlots_;
    std::vector<Entry> ring_;
    int64_t queued_ = 0;     // entries the video pump has put in the ring
    int64_t claimed_ = 0;    // entries the workers have looked at, in order
    int64_t appended_ = 0;   // entries the appender has written
    bool pumpDone_ = false;  // the video pump put its last entry in
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace reelcore
