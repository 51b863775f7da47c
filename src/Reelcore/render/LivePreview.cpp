#include "Reelcore/render/LivePreview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <utility>

#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/render/ExportJob.h"
#include "Reelcore/render/OverlayRenderer.h"

namespace reelcore {

namespace {

// A song with no more than this to play is left out of the live preview.
constexpr double shortestSong = 0.05;
// Drawn frames waiting to be shown, the one on screen included, and the buffers they take turns in
// (one more: the view may still paint the frame before). Six frames (0.2 s at 30 fps) carry the
// picture over a moment when the spare decoder, a join or the rest of the machine takes the cores.
constexpr size_t readyFrames = 6;
constexpr size_t bufferCount = readyFrames + 1;
// The spare decoder sets out for the next join once the drawn frames are all ready, or when the
// join is this close (in seconds of clock time), whichever comes first.
constexpr double spareLead = 2.0;
// Times this close count as the same moment of the frame grid.
constexpr double gridTolerance = 1e-6;

}  // namespace

LivePreviewItem::LivePreviewItem(SourceInfo source, ExportPlan plan, ExportOptions options, PCMAudio sound,
                                 FrameRenderer renderer)
    : source_(std::move(source)),
      plan_(std::move(plan)),
      options_(std::move(options)),
      sound_(std::move(sound)),
      renderer_(std::move(renderer)) {}

std::optional<LivePreviewItem::OpenedDecoder> LivePreviewItem::takeOpenedDecoder() const {
    std::lock_guard lock(openedMutex_);
    return std::exchange(opened_, std::nullopt);
}

void LivePreviewItem::keepOpenedDecoder(OpenedDecoder opened) {
    std::lock_guard lock(openedMutex_);
    opened_ = std::move(opened);
}

namespace {

// The decoding options of a playback's decoders.
platform::VideoDecoder::Options playbackDecoding() {
    platform::VideoDecoder::Options decoding;
    decoding.conversionThreads = 1;
    // Two frame threads. Going to a time decodes a chain of pictures, each made from the one
    // before, which more threads do not shorten: a decoder with one thread per core took 0.36 s
    // to open and reach the first frame of a phone recording on eight cores, against 0.22 s with
    // two, each further thread's own state set up and its memory touched first. Two keep up with
    // playing a 60 fps phone recording with room to spare.
    decoding.decodeThreads = 2;
    return decoding;
}

// While the decoder seeks, the renderer draws a black picture of the recording's size at the size
// playback draws at: the first frame then finds the scalers made, the buffers in memory and the
// overlays laid out. A failure here is left for the playback to meet and report.
void warmUp(FrameRenderer& renderer, const ExportPlan& plan, ImageOrientation orientation, double time,
            PixelSize viewSize) {
    const bool turned = liesOnItsSide(orientation);
    const int64_t width = turned ? plan.sourceSize.height : plan.sourceSize.width;
    const int64_t height = turned ? plan.sourceSize.width : plan.sourceSize.height;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return;
    try {
        StillImage scratch;
        renderer.draw(platform::VideoFrame::black(int(width), int(height)), time,
                      FrameTarget::view(scratch, LivePreviewPlayback::fittedSize(plan.outputSize, viewSize)));
    } catch (const std::exception&) {
    }
}

}  // namespace

LivePreviewItem::OpenedDecoder LivePreview::decoderAt(const std::filesystem::path& source, double time,
                                                     const platform::CancelToken& cancel) {
    cancel.throwIfCancelled();
    auto decoder = platform::VideoDecoder::open(source, playbackDecoding());
    decoder.seek(time, &cancel);
    return LivePreviewItem::OpenedDecoder{std::move(decoder), time};
}

std::shared_ptr<const LivePreviewItem> LivePreview::playerItem(const std::filesystem::path& source,
                                                               const ExportPlan& plan, const ExportOptions& options,
                                                               double from, PixelSize viewSize, bool opensDecoder) {
    SourceInfo info = SourceInfo::load(source);
    // The decoder opens while the sound is read; a failure here is the playback's to report.
    const SourceTime first = plan.sourceTime(from);
    const double firstFrame = first.frame;
    std::future<std::optional<LivePreviewItem::OpenedDecoder>> opening;
    if (opensDecoder)
        opening = std::async(std::launch::async, [&source, firstFrame]() -> std::optional<LivePreviewItem::OpenedDecoder> {
            try {
                return decoderAt(source, firstFrame);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    // The sound is read on a thread of its own while the renderer is made here.
    auto reading = std::async(std::launch::async, [&source, &info, &plan, &options] {
        return soundTrack(source, info.audioTracks, plan, options, shortestSong);
    });

    FrameGeometry geometry(plan.sourceSize, plan.outputSize, plan.fit, options.layout);
    auto overlays = std::make_shared<const OverlayRenderer>(options.overlays, geometry, options.layout.watermark());
    std::optional<StatusBarCleaner> cleaner;
    if (plan.cleansStatusBar) cleaner = StatusBarCleaner::make(geometry.sourceSize);
    // Two threads share a frame's scaling: the decoders keep the other cores busy.
    const ImageOrientation orientation = info.orientation;
    FrameRenderer renderer(std::move(geometry), orientation, std::move(overlays), std::move(cleaner), 2);
    warmUp(renderer, plan, orientation, first.overlay, viewSize);
    PCMAudio sound = reading.get();
    auto item = std::make_shared<LivePreviewItem>(std::move(info), plan, options, std::move(sound), std::move(renderer));
    if (opening.valid())
        if (auto opened = opening.get()) item->keepOpenedDecoder(std::move(*opened));
    return item;
}

// MARK: - Loop

PlaybackLoop::PlaybackLoop(double a, double b, double from) : start(std::min(a, b)), end(std::max(a, b)), from(from) {
    if (!(from >= start && from < end)) this->from = start;
}

double PlaybackLoop::previewTime(double clock) const {
    if (length() <= 0) return start;
    const double t = from + std::max(clock, 0.0);
    if (t < end) return t;
    return start + std::fmod(t - end, length());
}

LoopedSound::LoopedSound(std::shared_ptr<const LivePreviewItem> item, PlaybackLoop loop) : item_(std::move(item)) {
    const double rate = item_->sound().sampleRate;
    begin_ = std::llround(loop.start * rate);
    end_ = std::llround(loop.end * rate);
    at_ = std::llround(loop.from * rate);
}

void LoopedSound::read(int16_t* out, int64_t frames) {
    played_ += std::max<int64_t>(frames, 0);
    if (end_ <= begin_) {
        std::fill_n(out, std::max<int64_t>(frames, 0) * PCMAudio::channels, int16_t(0));
        return;
    }
    while (frames > 0) {
        const int64_t n = std::min(frames, end_ - at_);
        item_->sound().copyFrames(at_, n, out);
        out += n * PCMAudio::channels;
        frames -= n;
        at_ += n;
        if (at_ >= end_) at_ = begin_;
    }
}

// MARK: - Playback

// One frame of the grid as the run meets it.
struct LivePreviewPlayback::Step {
    double previewTime = 0;
    double frameTime = 0;    // the recording's frame to show
    double overlayTime = 0;  // the recording time the overlays follow
    bool join = false;       // the frame before it in playing order shows another clip, or the loop wrapped
    int64_t index = 0;
    double clock = 0;
};

std::vector<LivePreviewPlayback::Step> LivePreviewPlayback::pass(const ExportPlan& plan, const PlaybackLoop& loop,
                                                                  double rate, double first) {
    const std::vector<double> offsets = plan.clipOffsets();
    const auto clipAt = [&](double t) {
        return size_t(std::upper_bound(offsets.begin(), offsets.end(), t + gridTolerance) - offsets.begin());
    };
    std::vector<Step> steps;
    double t = first;
    size_t clip = clipAt(t);
    for (int64_t k = int64_t(std::floor(first * rate + gridTolerance)) + 1;; ++k) {
        const SourceTime at = plan.sourceTime(t);
        const size_t c = clipAt(t);
        steps.push_back(Step{t, at.frame, at.overlay, steps.empty() || c != clip});
        clip = c;
        t = double(k) / rate;
        if (t >= loop.end - gridTolerance) break;
    }
    return steps;
}

LivePreviewPlayback::LivePreviewPlayback(std::shared_ptr<const LivePreviewItem> item, PlaybackLoop loop,
                                         Options options)
    : item_(std::move(item)), loop_(loop), options_(std::move(options)), viewSize_(options_.viewSize) {
    firstPass_ = pass(item_->plan(), loop_, item_->frameRate(), loop_.from);
    if (loop_.length() > 0) pass_ = pass(item_->plan(), loop_, item_->frameRate(), loop_.start);
    thread_ = std::thread([this] { run(); });
}

std::optional<double> LivePreviewPlayback::firstJoin(const ExportPlan& plan, const PlaybackLoop& loop, double frameRate) {
    const std::vector<Step> steps = pass(plan, loop, frameRate, loop.from);
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i].join) return steps[i].frameTime;
    if (loop.length() <= 0) return std::nullopt;
    // The wrap: the loop's first frame.
    return plan.sourceTime(loop.start).frame;
}

LivePreviewPlayback::~LivePreviewPlayback() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

LivePreviewPlayback::Step LivePreviewPlayback::step(int64_t index) const {
    Step s;
    const auto first = int64_t(firstPass_.size());
    if (index < first) {
        s = firstPass_[size_t(index)];
        s.clock = s.previewTime - loop_.from;
    } else {
        const int64_t j = index - first;
        const auto n = int64_t(pass_.size());
        s = pass_[size_t(j % n)];
        s.clock = loop_.firstWrap() + double(j / n) * loop_.length() + (s.previewTime - loop_.start);
    }
    s.index = index;
    return s;
}

int64_t LivePreviewPlayback::indexAt(double clock) const {
    const auto newestAtOrBefore = [&](const std::vector<Step>& steps, double time) {
        const auto after = std::upper_bound(steps.begin(), steps.end(), time + gridTolerance,
                                            [](double t, const Step& s) { return t < s.previewTime; });
        return std::max<int64_t>(int64_t(after - steps.begin()) - 1, 0);
    };
    const auto first = int64_t(firstPass_.size());
    if (clock < loop_.firstWrap() - gridTolerance || pass_.empty())
        return std::min(newestAtOrBefore(firstPass_, loop_.from + std::max(clock, 0.0)), first - 1);
    const double inLoop = clock - loop_.firstWrap();
    auto passes = int64_t(std::floor((inLoop + gridTolerance) / loop_.length()));
    const double into = std::max(inLoop - double(passes) * loop_.length(), 0.0);
    return first + passes * int64_t(pass_.size()) + newestAtOrBefore(pass_, loop_.start + into);
}

double LivePreviewPlayback::dueClock(int64_t index) const {
    if (pass_.empty() && index >= int64_t(firstPass_.size())) return INFINITY;
    return step(std::max<int64_t>(index, 0)).clock;
}

LivePreviewPlayback::FramePtr LivePreviewPlayback::frame(double clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock;
    size_t due = 0;
    while (due + 1 < ready_.size() && ready_[due + 1]->clock <= clock + gridTolerance) ++due;
    if (due > 0) {
        ready_.erase(ready_.begin(), ready_.begin() + ptrdiff_t(due));
        changed_.notify_all();
    }
    if (ready_.empty() || ready_.front()->clock > clock + gridTolerance) return nullptr;
    return ready_.front();
}

void LivePreviewPlayback::setViewSize(PixelSize size) {
    std::lock_guard lock(mutex_);
    viewSize_ = size;
}

PixelSize LivePreviewPlayback::fittedSize(PixelSize output, PixelSize room) {
    if (room.width <= 0 || room.height <= 0 || output.width <= 0 || output.height <= 0) return output;
    const double scale = std::min(double(room.width) / double(output.width), double(room.height) / double(output.height));
    const auto side = [&](int64_t n, int64_t limit) {
        return std::clamp<int64_t>(std::llround(double(n) * scale), 1, limit);
    };
    return {side(output.width, room.width), side(output.height, room.height)};
}

std::optional<std::string> LivePreviewPlayback::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

int64_t LivePreviewPlayback::skipped() const {
    std::lock_guard lock(mutex_);
    return skipped_;
}

std::vector<double> LivePreviewPlayback::frameMilliseconds() const {
    std::lock_guard lock(mutex_);
    return timings_;
}

std::shared_ptr<LivePreviewPlayback::Frame> LivePreviewPlayback::freeBuffer(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (stopping_) return nullptr;
        if (ready_.size() < readyFrames) {
            // Only the pool holds a buffer nobody shows or waits to show.
            for (auto& buffer : pool_)
                if (buffer.use_count() == 1) return buffer;
            if (pool_.size() < bufferCount) return pool_.emplace_back(std::make_shared<Frame>());
        }
        // The view lets go of the frame it painted without telling: look again after a while.
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void LivePreviewPlayback::run() {
    try {
        // Every recording time the run shows, so the decoders leave out the pictures none of them needs.
        platform::VideoDecoder::Options decoding = playbackDecoding();
        for (const auto* steps : {&firstPass_, &pass_})
            for (const Step& s : *steps) decoding.shownTimes.push_back(s.frameTime);
        std::sort(decoding.shownTimes.begin(), decoding.shownTimes.end());
        decoding.shownTimes.erase(std::unique(decoding.shownTimes.begin(), decoding.shownTimes.end()),
                                  decoding.shownTimes.end());
        // A source at a recording time: from a decoder standing there (or anywhere: it goes there),
        // else from one opened for it.
        const auto sourceAt = [&](std::optional<platform::VideoDecoder> decoder, double time) {
            if (!decoder) decoder = platform::VideoDecoder::open(item_->source().url, decoding);
            decoder->setShownTimes(decoding.shownTimes);
            // Nothing to decode when it stands there already.
            decoder->seek(time);
            return std::make_unique<FrameSource>(std::move(*decoder), 2, time);
        };
        const auto handed = [](const std::shared_ptr<LivePreviewItem::OpenedDecoder>& given, double time) {
            std::optional<platform::VideoDecoder> decoder;
            if (given && given->decoder.standsAt(time)) decoder = std::move(given->decoder);
            return decoder;
        };
        const bool loops = !pass_.empty();
        const auto lastIndex = loops ? INT64_MAX : int64_t(firstPass_.size()) - 1;
        const auto nextJoin = [&](int64_t after) -> int64_t {
            for (int64_t i = after + 1; i <= lastIndex; ++i)
                if (step(i).join) return i;
            return -1;
        };
        // The newest grid frame at or after `index` that is due at the clock.
        const auto dueFrom = [&](int64_t index) {
            std::lock_guard lock(mutex_);
            while (index < lastIndex && step(index + 1).clock <= clock_ + gridTolerance) ++index;
            return index;
        };

        // Going to a time decodes up to its frame, which takes a while: the spare goes on a thread of
        // its own while the worker draws from the current one.
        std::unique_ptr<FrameSource> spare;
        // Declared after `spare`: its end waits for the preparation, before the spare goes away.
        std::future<void> spareReady;
        int64_t spareAt = nextJoin(0);
        // Sends the spare to the join at `spareAt`.
        const auto prepare = [&] {
            const double time = step(spareAt).frameTime;
            spareReady = std::async(std::launch::async, [&spare, &sourceAt, time] {
                if (spare)
                    spare->seek(time);
                else
                    spare = sourceAt(std::nullopt, time);
            });
        };
        // The run starts from a decoder standing at its first frame when it was given one, else from
        // the item's (opened for this start), else from one of its own.
        const double firstTime = step(0).frameTime;
        std::optional<platform::VideoDecoder> first = handed(options_.decoders.first, firstTime);
        if (!first)
            if (auto opened = item_->takeOpenedDecoder()) first = std::move(opened->decoder);
        std::unique_ptr<FrameSource> current = sourceAt(std::move(first), firstTime);
        // One given standing at the first join is the spare already there; otherwise the first
        // frames have the cores to themselves, and the spare sets out once they are ready.
        if (spareAt >= 0) {
            if (auto there = handed(options_.decoders.atJoin, step(spareAt).frameTime)) {
                spare = sourceAt(std::move(there), step(spareAt).frameTime);
                std::promise<void> done;
                done.set_value();
                spareReady = done.get_future();
            }
        }

        StillImage drawn;
        for (int64_t index = 0; index <= lastIndex;) {
            std::shared_ptr<Frame> buffer;
            PixelSize size;
            {
                std::unique_lock lock(mutex_);
                buffer = freeBuffer(lock);
                if (!buffer) return;
                size = fittedSize(item_->plan().outputSize, viewSize_);
            }
            // Behind the clock: pass over what is already due, joins included.
            int64_t target = dueFrom(index);
            while (spareAt >= 0 && target >= spareAt) {
                if (spareReady.valid()) {
                    // The spare stands at the join (or reads on from it to the frame due).
                    spareReady.get();
                    std::swap(current, spare);
                    spareAt = nextJoin(spareAt);
                } else {
                    // Reached before the spare set out: the current source goes to the frame due.
                    current->seek(step(target).frameTime);
                    spareAt = nextJoin(target);
                }
                // What fell due meanwhile is passed over too.
                target = dueFrom(target);
            }
            {
                std::lock_guard lock(mutex_);
                skipped_ += target - index;
            }
            const auto began = std::chrono::steady_clock::now();
            const Step s = step(target);
            const platform::VideoFrame* decoded = current->frame(s.frameTime);
            if (!decoded) throw ExportError::readerFailed("the recording has no frame to show");
            drawn.rgba.swap(buffer->bgra);
            item_->withRenderer(
                [&](FrameRenderer& renderer) { renderer.draw(*decoded, s.overlayTime, FrameTarget::view(drawn, size)); });
            buffer->bgra.swap(drawn.rgba);
            buffer->index = s.index;
            buffer->previewTime = s.previewTime;
            buffer->clock = s.clock;
            buffer->seeks = current->restarts();
            buffer->width = drawn.width;
            buffer->height = drawn.height;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
            bool cushioned = false;
            double clock = 0;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                ready_.push_back(std::move(buffer));
                if (options_.keepTimings) timings_.push_back(ms);
                cushioned = ready_.size() >= readyFrames;
                clock = clock_;
            }
            if (options_.onFrame) options_.onFrame();
            if (!spareReady.valid() && spareAt > target && (cushioned || step(spareAt).clock - clock < spareLead))
                prepare();
            index = target + 1;
        }
    } catch (const std::exception& e) {
        std::string message = e.what();
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            failure_ = message;
        }
        if (options_.onFailure) options_.onFailure(message);
    }
}

}  // namespace reelcore
