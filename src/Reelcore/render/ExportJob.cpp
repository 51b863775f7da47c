/*
 * Decodes video ahead on its own thread, settles which frame each output time shows, draws on
 * several threads and hands pictures and sound to a sink. FrameFeed fills a bounded queue per
 * reader, and FrameSource takes from one of them. In ExportJob a pump puts entries in a ring,
 * workers may finish them in any order, and the appender writes them strictly by number; queued_,
 * claimed_ and appended_ mark how far each stage has come. The ring, the counters and the free
 * slots are shared under mutex_, while drawing and encoding run outside it.
 */
#include "Reelcore/render/ExportJob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "Reelcore/render/OverlayRenderer.h"

namespace reelcore {

namespace {

// A decoded frame presented this close after a time counts as presented at it.
constexpr double timeTolerance = 0.0001;
// PCM frames per audio chunk handed to the sink.
constexpr int64_t audioChunk = 1024;

// The null test comes first because a std::string must not be built from a null pointer; an empty
// text gives way to the fallback too.
std::string errorDetail(const char* text, const char* fallback) { return text && *text ? text : fallback; }

}  // namespace

// MARK: - FrameFeed

FrameFeed::FrameFeed(platform::VideoDecoder decoder, size_t readers, size_t ahead, ExportTimeline::Counters* timeline)
    : decoder_(std::move(decoder)),
      ahead_(std::max<size_t>(ahead, 1)),
      timeline_(timeline),
      queues_(std::max<size_t>(readers, 1)) {
    // The thread reads the members at once, so it starts in the body, after they are initialised.
    start();
}

FrameFeed::~FrameFeed() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // The thread uses the decoder, the queues and the lock, so it has to end before the members
    // are destroyed.
    join();
}

int64_t FrameFeed::decoded() const {
    std::lock_guard lock(mutex_);
    return decoded_;
}

void FrameFeed::start() { thread_ = std::thread([this] { decode(); }); }

// Only waits: callers set stopping_ first, or a thread waiting for room in a queue might never
// end. After a failed seek() there is no thread, hence the test.
void FrameFeed::join() {
    if (thread_.joinable()) thread_.join();
}

// Ends the decode thread, moves the decoder and starts a new thread. With the old thread joined,
// the queue and flags are reset without the lock. Frames still queued are dropped, but decoded_
// goes on counting.
void FrameFeed::seek(double time) {
    if (queues_.size() != 1) throw std::logic_error("a feed that several readers share cannot seek");
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    join();
    queues_.front() = Queue();
    ended_ = stopping_ = false;
    failure_ = nullptr;
    try {
        decoder_.seek(time);
    } catch (const platform::VideoDecodeError& e) {
        // Nothing follows a failed seek: asking for a frame fails the same way.
        failure_ = std::current_exception();
        // No thread runs now to set this, and without it take() would wait for ever instead of
        // finding failure_.
        ended_ = true;
        throw ExportError::readerFailed(errorDetail(e.what(), "unknown error"));
    }
    start();
}

// Takes a reader out of the reckoning, so its full queue no longer holds back the others. The
// decode thread ends once every reader has left, and a take() waiting on this queue returns
// nothing.
void FrameFeed::leave(size_t reader) {
    std::lock_guard lock(mutex_);
    Queue& queue = queues_.at(reader);
    queue.left = true;
    queue.frames.clear();
    changed_.notify_all();
}

void FrameFeed::decode() {
    // Whether a reader is still there, and every one that is has room for a frame.
    const auto room = [&](bool& anyone) {
        anyone = false;
        bool room = true;
        for (const Queue& queue : queues_) {
            if (queue.left) continue;
            anyone = true;
            room = room && queue.frames.size() < ahead_;
        }
        return room;
    };
    try {
        for (;;) {
            {
                auto span = timed(timeline_, &ExportTimeline::Counters::decodedAhead);
                std::unique_lock lock(mutex_);
                bool anyone = false;
                // The order of the tests matters: room() sets `anyone` before `!anyone` reads it.
                // The slowest reader sets the pace: with ahead_ at 3 and queues holding 1 and 3
                // frames, decoding waits until the second reader takes one.
                changed_.wait(lock, [&] { return stopping_ || room(anyone) || !anyone; });
                if (stopping_ || !anyone) break;
            }
            std::optional<platform::VideoFrame> frame;
            {
                auto span = timed(timeline_, &ExportTimeline::Counters::decoding);
                frame = decoder_.next();
            }
            // The plain end of the recording leaves failure_ unset, which is how take() tells it
            // from an error.
            if (!frame) break;
            if (timeline_) ++timeline_->decoded;
            std::lock_guard lock(mutex_);
            ++decoded_;
            for (Queue& queue : queues_)
                if (!queue.left) queue.frames.push_back(*frame);
            changed_.notify_all();
        }
    } catch (...) {
        // This lock is released with the handler, before the one below is taken on the same mutex.
        std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

// Blocks until there is a frame, the end or a departure. Frames queued before an error are handed
// out first, and only an empty queue reports it. failure_ stays set, so later calls throw again; a
// VideoDecodeError becomes an ExportError, and other exceptions pass unchanged.
std::optional<platform::VideoFrame> FrameFeed::take(size_t reader) {
    std::unique_lock lock(mutex_);
    Queue& queue = queues_.at(reader);
    changed_.wait(lock, [&] { return !queue.frames.empty() || ended_ || queue.left; });
    if (queue.left) return std::nullopt;
    if (!queue.frames.empty()) {
        platform::VideoFrame frame = std::move(queue.frames.front());
        queue.frames.pop_front();
        changed_.notify_all();
        return frame;
    }
    if (failure_) {
        try {
            std::rethrow_exception(failure_);
        } catch (const platform::VideoDecodeError& e) {
            throw ExportError::readerFailed(errorDetail(e.what(), "unknown error"));
        }
    }
    return std::nullopt;
}

// MARK: - FrameSource

FrameSource::FrameSource(platform::VideoDecoder decoder, size_t ahead, std::optional<double> sentTo)
    : feed_(std::make_shared<FrameFeed>(std::move(decoder), 1, ahead)), sentTo_(sentTo) {}

FrameSource::FrameSource(std::shared_ptr<FrameFeed> feed, size_t reader) : feed_(std::move(feed)), reader_(reader) {
    if (!feed_ || reader_ >= feed_->readers()) throw std::invalid_argument("FrameSource: no such reader of the feed");
}

FrameSource::~FrameSource() { stop(); }

void FrameSource::seek(double time) {
    current_.reset();
    upcoming_.reset();
    exhausted_ = false;
    sentTo_.reset();
    feed_->seek(time);
    // Set only after the feed has moved, so a seek that throws leaves no shortcut behind for
    // frame().
    sentTo_ = time;
}

void FrameSource::stop() { feed_->leave(reader_); }

std::optional<platform::VideoFrame> FrameSource::pull() {
    std::optional<platform::VideoFrame> frame = feed_->take(reader_);
    if (frame)
        ++pulled_;
    else
        exhausted_ = true;
    return frame;
}

const platform::VideoFrame* FrameSource::frame(double time) {
    // The first request after a seek, if for the same time, takes the first frame as it comes and
    // does not wait for the one after it. The exchange makes this a single chance.
    if (const std::optional<double> sent = std::exchange(sentTo_, std::nullopt)) {
        if (!current_ && !upcoming_ && !exhausted_ && std::abs(time - *sent) <= timeTolerance) {
            current_ = pull();
            if (current_) return &*current_;
        }
    }
    if (!upcoming_ && !exhausted_) upcoming_ = pull();
    while (upcoming_ && upcoming_->time() <= time + timeTolerance) {
        current_ = std::move(upcoming_);
        // A moved-from optional still counts as holding a value, so it must be assigned anew
        // before the loop tests it again.
        upcoming_ = exhausted_ ? std::nullopt : pull();
    }
    if (current_) return &*current_;
    return upcoming_ ? &*upcoming_ : nullptr;
}

// MARK: - ExportJob

// One picture at the output size, in the encoder's form.
struct ExportJob::Slot {
    platform::YuvImage image;

    Slot(int width, int height) : image(width, height) {}
};

// One output frame on its way to the sink: drawn into a slot, or the picture before it again.
struct ExportJob::Entry {
    int slot = -1;  // -1: repeats the previous output frame
    std::optional<platform::VideoFrame> frame;
    double time = 0;  // overlay time
    // Set by the worker when the slot is drawn, or by the pump at once for a repeat; the appender
    // waits for it.
    bool ready = false;
};

struct ExportJob::Worker {
    std::unique_ptr<Painter> painter;
    std::thread thread;

    explicit Worker(std::unique_ptr<Painter> p) : painter(std::move(p)) {}
};

ExportJob::ExportJob(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.sink || !parts_.frames || !parts_.audio || parts_.painters.empty())
        throw std::invalid_argument("ExportJob: missing parts");
}

ExportJob::~ExportJob() {
    cancel();
    for (auto& w : workers_)
        if (w->thread.joinable()) w->thread.join();
}

void ExportJob::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

// Keeps the first error only, since that is the one run() rethrows, and wakes every waiting
// thread.
void ExportJob::fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(error);
    changed_.notify_all();
}

// An exception that left a thread's function would terminate the program, so it is kept for run()
// instead.
void ExportJob::guarded(void (ExportJob::*body)()) {
    try {
        (this->*body)();
    } catch (...) {
        fail(std::current_exception());
    }
}

void ExportJob::run() {
    const int width = int(parts_.plan.outputSize.width), height = int(parts_.plan.outputSize.height);
    // Each worker draws into one slot, the appender holds the last one written (it may be
    // repeated), and one more lets the pump run ahead.
    const size_t slotCount = parts_.painters.size() + 2;
    for (size_t i = 0; i < slotCount; ++i) {
        slots_.push_back(std::make_unique<Slot>(width, height));
        freeSlots_.push_back(int(i));
    }
    // Repeats take a place in the ring but no slot, so the ring is longer: 3 painters give 5 slots
    // and 20 places.
    ring_.resize(slotCount * 4);
    for (auto& painter : parts_.painters)
        workers_.push_back(std::make_unique<Worker>(std::move(painter)));

    std::thread audio([this] { guarded(&ExportJob::pumpAudio); });
    std::thread video([this] { guarded(&ExportJob::pumpVideo); });
    std::thread appender([this] { guarded(&ExportJob::append); });
    for (auto& w : workers_) {
        Worker* worker = w.get();
        w->thread = std::thread([this, worker] {
            try {
                render(*worker);
            } catch (...) {
                fail(std::current_exception());
            }
        });
    }
    // All threads are joined before the sink is finished or aborted, so none can still be writing
    // to it.
    video.join();
    for (auto& w : workers_) w->thread.join();
    appender.join();
    audio.join();
    parts_.frames->stop();
    ring_.clear();  // lets go of decoded frames

    std::exception_ptr failure;
    bool cancelled = false;
    {
        std::lock_guard lock(mutex_);
        failure = failure_;
        cancelled = cancelled_;
    }
    // A failure wins over a cancellation when both happened.
    if (failure || cancelled) {
        parts_.sink->abort();
        if (failure) std::rethrow_exception(failure);
        throw ExportError::cancelled();
    }
    try {
        parts_.sink->finish();
    } catch (...) {
        parts_.sink->abort();
        throw;
    }
    if (parts_.progress) parts_.progress(1.0);
}

void ExportJob::pumpVideo() {
    const ExportPlan& plan = parts_.plan;
    const double rate = parts_.encoding.frameRate;
    const bool hasOverlays = parts_.overlays && !parts_.overlays->isEmpty();
    int64_t lastSerial = -1;
    std::optional<std::vector<int>> lastKey;
    bool haveLast = false;

    for (int64_t i = 0; i < plan.frameCount; ++i) {
        {
            std::lock_guard lock(mutex_);
            if (stopping()) break;
        }
        const SourceTime at = plan.sourceTime(double(i) / rate);
        const platform::VideoFrame* frame = nullptr;
        {
            auto span = timed(parts_.timeline, &ExportTimeline::Counters::pumpForPicture);
            frame = parts_.frames->frame(at.frame);
        }
        if (!frame) throw ExportError::readerFailed("the recording has no frames");
        // Without overlays the key is an empty vector, always equal to the last, so the frame's
        // serial alone decides. A key of nullopt never counts as a repeat.
        std::optional<std::vector<int>> key =
            hasOverlays ? parts_.overlays->steadyKey(at.overlay) : std::optional<std::vector<int>>(std::in_place);
        // Nothing changed since the frame before: the same picture is written again.
        const bool repeat = haveLast && frame->serial() == lastSerial && key && lastKey && *key == *lastKey;
        lastSerial = frame->serial();
        lastKey = std::move(key);

        std::unique_lock lock(mutex_);
        {
            auto span = timed(parts_.timeline, &ExportTimeline::Counters::pumpForRoom);
            changed_.wait(lock, [&] {
                // The first test keeps the pump from overwriting an entry not yet written; a
                // repeat can go on even with no slot free.
                return stopping() ||
                       (queued_ - appended_ < int64_t(ring_.size()) && (repeat || !freeSlots_.empty()));
            });
        }
        if (stopping()) break;
        Entry& entry = ring_[size_t(queued_ % int64_t(ring_.size()))];
        entry.time = at.overlay;
        entry.ready = repeat;
        entry.slot = -1;
        if (!repeat) {
            entry.slot = freeSlots_.back();
            freeSlots_.pop_back();
            // Copied, because `frame` points into the source, which moves on at the next request.
            entry.frame = *frame;
        }
        haveLast = true;
        ++queued_;
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    pumpDone_ = true;
    changed_.notify_all();
}

void ExportJob::render(Worker& worker) {
    for (;;) {
        int64_t number = 0;
        Slot* slot = nullptr;
        std::optional<platform::VideoFrame> frame;
        double time = 0;
        {
            auto span = timed(parts_.timeline, &ExportTimeline::Counters::workersIdle);
            std::unique_lock lock(mutex_);
            for (;;) {
                // Entries the appender has written are done, and their places in the ring may
                // already hold newer ones: a run of repeated pictures goes through without waiting
                // for a worker to look at it.
                claimed_ = std::max(claimed_, appended_);
                while (claimed_ < queued_ && ring_[size_t(claimed_ % int64_t(ring_.size()))].slot < 0) ++claimed_;
                if (stopping()) return;
                if (claimed_ < queued_) break;
                // Tested after the claim, so entries queued before the pump ended are still drawn.
                if (pumpDone_) return;
                changed_.wait(lock);
            }
            number = claimed_++;
            Entry& entry = ring_[size_t(number % int64_t(ring_.size()))];
            slot = slots_[size_t(entry.slot)].get();
            frame = std::move(entry.frame);
            entry.frame.reset();
            time = entry.time;
        }

        {
            auto span = timed(parts_.timeline, &ExportTimeline::Counters::drawing);
            worker.painter->draw(*frame, time, slot->image.planes());
        }
        frame.reset();
        if (parts_.timeline) ++parts_.timeline->drawn;

        std::lock_guard lock(mutex_);
        // The place still belongs to this entry: the appender cannot pass it until it is ready,
        // and the pump reuses it only after that.
        ring_[size_t(number % int64_t(ring_.size()))].ready = true;
        ++framesDrawn_;
        changed_.notify_all();
    }
}

void ExportJob::append() {
    const int64_t total = parts_.plan.frameCount;
    const double rate = parts_.encoding.frameRate;
    int lastSlot = -1;
    int64_t lastReported = -1;
    for (;;) {
        const platform::YuvPlanes* picture = nullptr;
        int64_t number = 0;
        {
            auto span = timed(parts_.timeline, &ExportTimeline::Counters::appenderIdle);
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return stopping() || (appended_ < queued_ && ring_[size_t(appended_ % int64_t(ring_.size()))].ready) ||
                       (pumpDone_ && appended_ == queued_);
            });
            if (stopping() || appended_ == queued_) return;
            const Entry& entry = ring_[size_t(appended_ % int64_t(ring_.size()))];
            if (entry.slot >= 0) {
                // The last slot is held until another drawn picture replaces it, as repeats in
                // between write it again. The first entry is never a repeat, so lastSlot is valid
                // below.
                if (lastSlot >= 0) freeSlots_.push_back(lastSlot);
                lastSlot = entry.slot;
                changed_.notify_all();
            }
            picture = &slots_[size_t(lastSlot)]->image.planes();
            number = appended_;
        }
        {
            auto span = timed(parts_.timeline, &ExportTimeline::Counters::encoding);
            parts_.sink->appendPicture(*picture, double(number) / rate);
        }
        if (parts_.timeline) ++parts_.timeline->appended;

        int64_t done = 0;
        {
            std::lock_guard lock(mutex_);
            // Counted only after the sink has taken the picture; this frees the entry's place for
            // the pump.
            done = ++appended_;
            changed_.notify_all();
        }
        // Reports once per whole percent: of 450 frames, the 4th still gives 0 and the 5th gives
        // 1. The value stops at 0.99, as run() reports 1.0 after the sink has finished.
        const int64_t percent = done * 100 / std::max<int64_t>(total, 1);
        if (percent != lastReported) {
            lastReported = percent;
            if (parts_.progress) parts_.progress(std::min(double(done) / double(total), 0.99));
        }
    }
}

// Runs beside append(), so the sink receives sound and pictures from two threads. The last chunk
// may be short: 2500 frames go out as 1024, 1024 and 452. A stop is noticed between chunks.
void ExportJob::pumpAudio() {
    std::vector<int16_t> chunk(size_t(audioChunk) * PCMAudio::channels);
    for (int64_t at = 0; at < parts_.totalAudioFrames;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping()) return;
        }
        const int64_t n = std::min(audioChunk, parts_.totalAudioFrames - at);
        parts_.audio->copyFrames(at, n, chunk.data());
        parts_.sink->appendSound(chunk.data(), size_t(n));
        at += n;
    }
}

}  // namespace reelcore
