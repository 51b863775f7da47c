#include "Reelcore/platform/VideoDecoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Reelcore/platform/PictureBuffers.h"
#include "Reelcore/platform/PictureConverter.h"
#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/YuvImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace reelcore::platform {

namespace {

// Frames this close to a requested time count as presented at it.
constexpr double timeTolerance = 0.0001;
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

int swsFlags(VideoFrame::Filter filter) {
    switch (filter) {
        case VideoFrame::Filter::bilinear: return SWS_BILINEAR;
        case VideoFrame::Filter::bicubic: return SWS_BICUBIC;
        case VideoFrame::Filter::area: return SWS_AREA;
        case VideoFrame::Filter::lanczos: return SWS_LANCZOS;
    }
    return SWS_BICUBIC;
}

// libswscale keeps the source's alpha as it is; a premultiplied picture needs it applied.
void premultiply(uint8_t* bgra, int stride, int width, int height) {
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bgra + ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * a + 127) / 255);
        }
    }
}

}  // namespace

VideoFrame::VideoFrame(std::shared_ptr<const AVFrame> frame, double time, int64_t timestamp, int64_t serial,
                       uint64_t origin, int conversionThreads)
    : frame_(std::move(frame)),
      time_(time),
      timestamp_(timestamp),
      serial_(serial),
      origin_(origin),
      conversionThreads_(conversionThreads) {}

VideoFrame VideoFrame::black(int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("black frame: no size");
    FramePtr frame = makeFrame();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i) linesizes[i] = frame->linesize[i];
    if (av_image_fill_black(frame->data, linesizes, AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, width, height) < 0)
        throw std::bad_alloc();
    std::shared_ptr<const AVFrame> shared(frame.release(), FrameDeleter());
    return VideoFrame(std::move(shared), 0, 0, 0, 0, 0);
}

int VideoFrame::width() const { return frame_->width; }
bool VideoFrame::hasAlpha() const { return platform::hasAlpha(*frame_); }
int VideoFrame::height() const { return frame_->height; }

void VideoFrame::convertTo(uint8_t* bgra, int stride, int outWidth, int outHeight, Filter filter) const {
    if (!bgra || outWidth <= 0 || outHeight <= 0 || stride < outWidth * 4)
        throw std::invalid_argument("convertTo: no room for the picture");
    // A picture in the encoder's form at its own size: converted exactly, its chroma interpolated
    // from where it sits (libswscale's fast path is up to two levels off in strong colours).
    if (outWidth == width() && outHeight == height()) {
        if (const auto planes = encoderPlanes(*this)) return toBgra(*planes, bgra, stride);
    }
    thread_local PictureConverter converter;
    thread_local FramePtr target = makeFrame();
    if (converter.threads() != conversionThreads_) converter = PictureConverter(conversionThreads_);
    int rc = borrowPixels(*target, bgra, stride, outWidth, outHeight, AV_PIX_FMT_BGRA);
    if (rc >= 0) rc = converter.convert(*frame_, *target, swsFlags(filter));
    av_frame_unref(target.get());
    if (rc < 0) throw VideoDecodeError("can't convert the picture: " + errorText(rc));
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame_->format));
    if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) premultiply(bgra, stride, outWidth, outHeight);
}

namespace {

// Whether a H.264 access unit holds only pictures that no other picture refers to (nal_ref_idc 0),
// which decoding may leave out without changing any other picture. `lengthSize` is the size of
// the NAL length fields (the avcC layout of MP4 and QuickTime), 0 for start codes. False when
// the unit cannot be read.
bool unreferencedPicture(const AVPacket& packet, int lengthSize) {
    const uint8_t* p = packet.data;
    const uint8_t* const end = p ? p + packet.size : p;
    bool picture = false;
    auto slice = [&](uint8_t header) {
        const int type = header & 0x1F;
        if (type != 1 && type != 5) return true;  // not a picture's slice
        picture = true;
        return (header & 0x60) == 0;
    };
    if (lengthSize > 0) {
        while (end - p >= lengthSize) {
            size_t length = 0;
            for (int i = 0; i < lengthSize; ++i) length = (length << 8) | *p++;
            if (length == 0 || length > size_t(end - p)) return false;
            if (!slice(*p)) return false;
            p += length;
        }
        return picture && p == end;
    }
    // Start codes: 00 00 01 before each unit.
    for (; p && end - p >= 4; ++p) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 1) {
            p += 3;
            if (!slice(*p)) return false;
        }
    }
    return picture;
}

}  // namespace

struct VideoDecoder::State {
    std::shared_ptr<PictureBuffers> buffers;  // outlives the codec that decodes into them
    FormatContextPtr format;
    CodecContextPtr codec;
    PacketPtr packet = makePacket();
    FramePtr spare;
    AVStream* stream = nullptr;
    double timeBase = 0;
    double startTime = 0;  // the earliest time a seek can reach
    Options options;

    // Numbers the decoders of the process, for VideoFrame::origin.
    static inline std::atomic<uint64_t> decodersMade{0};
    const uint64_t origin = ++decodersMade;

    int64_t serial = 0;
    std::atomic<int64_t> restarts{0};
    bool draining = false;   // the end of the packets was sent to the decoder
    bool exhausted = false;  // no further frame will come from the current position
    bool ended = false;      // the demuxer has no further packet
    double readTime = minusInfinity;      // the latest decoding time read since the last restart
    bool fromStart = true;                // decoding began at the track's first frame
    std::optional<VideoFrame> current;    // frameAt's latest answer
    std::optional<double> sentTo;         // the time the last seek or frameAt answered with `current`
    std::optional<VideoFrame> upcoming;   // decoded, not yet due

    // Packets read ahead of the decoder (in file order), and the presentation times of the
    // pictures sent to it that have not come out yet. Together with the frames out they tell
    // which picture is shown at a time before it is decoded.
    std::deque<PacketPtr> queued;
    size_t queuedBytes = 0;
    std::vector<int64_t> inFlight;
    // Every packet read since the restart had a presentation time no earlier than its decoding
    // time: a packet decoded after a time then shows its picture after it too.
    bool timesInOrder = true;

    // While frameAt decodes on towards a time: pictures nothing refers to and that are presented
    // before a picture read for at most that time are never shown, so they are not decoded. Only
    // for H.264, where such a picture is marked as one no other picture uses.
    bool skipsUnreferenced = false;
    int nalLengthSize = 0;
    std::optional<double> aim;
    int64_t shownAtLeast = AV_NOPTS_VALUE;  // the latest presentation time read at or before it
    // The picture shown at the aimed time, once every packet that could show one is read.
    std::optional<int64_t> wanted;
    bool wantedQueued = false;  // its packet is still to be sent
    // Set when the decoder is to end its stream right after this picture: every picture it needs
    // is then sent, and ending hands out the picture at once instead of after the frames that
    // the decoder's threads and its reordering keep behind it. The decoder must restart before
    // it decodes further.
    std::optional<int64_t> endsAfter;
    bool ranDry = false;  // the decoder's stream was ended early; its last frame is not the track's

    // How many stills in a row each lay ahead of the one before: a run of them is decoded so
    // that the next one reads on.
    std::optional<double> lastAsked;
    int forwardRun = 0;
    // After a seek, next() hands out the frame shown at the time first.
    bool handsOutCurrent = false;
    // While frameAt runs with a token: looked at before each packet is read and each frame is
    // taken. A call it stopped leaves the decoder to start afresh.
    const CancelToken* cancel = nullptr;
    bool interrupted = false;

    void checkCancelled() {
        if (cancel && cancel->isCancelled()) {
            interrupted = true;
            throw Cancelled();
        }
    }

    bool shows(int64_t pts) const {
        return pts != AV_NOPTS_VALUE && aim && double(pts) * timeBase <= *aim + timeTolerance;
    }
    void noteShown(int64_t pts) {
        if (shows(pts) && (shownAtLeast == AV_NOPTS_VALUE || pts > shownAtLeast)) shownAtLeast = pts;
    }

    // Aims at a time (or at none), working out what is known of the picture shown there.
    void aimAt(std::optional<double> target, bool mayEnd = false) {
        aim = target;
        shownAtLeast = AV_NOPTS_VALUE;
        wanted.reset();
        wantedQueued = false;
        endsAfter.reset();
        if (!aim) return;
        for (int64_t pts : inFlight) noteShown(pts);
        bool queuedShows = false;
        for (const PacketPtr& p : queued) {
            noteShown(p->pts);
            queuedShows = queuedShows || p->pts == shownAtLeast;
        }
        if (!timesInOrder || (!ended && readTime <= *aim + timeTolerance)) return;
        int64_t latest = shownAtLeast;
        for (const auto* f : {&current, &upcoming})
            if (*f && shows(f->value().timestamp()) && (latest == AV_NOPTS_VALUE || f->value().timestamp() > latest))
                latest = f->value().timestamp();
        if (latest == AV_NOPTS_VALUE) return;
        wanted = latest;
        wantedQueued = latest == shownAtLeast && queuedShows;
        if (mayEnd && wantedQueued) endsAfter = latest;
    }

    // For next(): the presentation times of the packets sent lately (since the last restart), a
    // bound on when the picture after a packet's comes.
    std::deque<int64_t> recentTimes;

    // Whether no time in `shownTimes` shows the picture of a packet, judged by the packets sent
    // before it: one presented earlier (so it is not the first picture, which earlier times
    // show) and the nearest presented later, before whose time the next picture comes.
    bool unshown(int64_t pts) {
        if (pts == AV_NOPTS_VALUE) return false;
        int64_t before = AV_NOPTS_VALUE, after = AV_NOPTS_VALUE;
        for (int64_t t : recentTimes) {
            if (t < pts && (before == AV_NOPTS_VALUE || t > before)) before = t;
            if (t > pts && (after == AV_NOPTS_VALUE || t < after)) after = t;
        }
        recentTimes.push_back(pts);
        if (recentTimes.size() > 32) recentTimes.pop_front();
        if (before == AV_NOPTS_VALUE || after == AV_NOPTS_VALUE) return false;
        // Shown at t when pts <= t + tolerance < after.
        const std::vector<double>& times = options.shownTimes;
        auto first = std::lower_bound(times.begin(), times.end(), double(pts) * timeBase - timeTolerance);
        return first == times.end() || *first + timeTolerance >= double(after) * timeBase;
    }

    // Reads the next packet of the track into `into`; false at the end of the file.
    bool read(AVPacket& into) {
        if (ended) return false;
        checkCancelled();
        for (;;) {
            int rc = av_read_frame(format.get(), &into);
            if (rc == AVERROR_EOF) {
                if (endsEarly()) throw cutShortError();
                ended = true;
                return false;
            }
            if (rc < 0) throw readError(rc);
            if (into.stream_index != stream->index) {
                av_packet_unref(&into);
                continue;
            }
            if (into.dts != AV_NOPTS_VALUE) readTime = std::max(readTime, double(into.dts) * timeBase);
            if (into.pts == AV_NOPTS_VALUE || (into.dts != AV_NOPTS_VALUE && into.pts < into.dts)) timesInOrder = false;
            noteShown(into.pts);
            return true;
        }
    }

    // Reads ahead until a packet decoded after `t` (so presented after it too) or the end of
    // the file, keeping at most a bounded amount of data.
    void readAhead(double t) {
        constexpr size_t limit = size_t(64) << 20;
        while (timesInOrder && readTime <= t + timeTolerance && queuedBytes < limit) {
            PacketPtr p = makePacket();
            if (!read(*p)) break;
            queuedBytes += size_t(p->size);
            queued.push_back(std::move(p));
        }
    }

    // Sends the next packet to the decoder (or the end of the stream once the file ends).
    void feed() {
        for (;;) {
            AVPacket* p = packet.get();
            PacketPtr held;
            if (!queued.empty()) {
                held = std::move(queued.front());
                queued.pop_front();
                queuedBytes -= size_t(held->size);
                p = held.get();
            } else if (!read(*p)) {
                endStream();
                return;
            }
            // Presented before the picture a still wants, or, for next(), shown at none of the
            // times the caller will show.
            const bool early = aim ? skipsUnreferenced && shownAtLeast != AV_NOPTS_VALUE && p->pts != AV_NOPTS_VALUE &&
                                         p->pts < shownAtLeast
                                   : skipsUnreferenced && !options.shownTimes.empty() && unshown(p->pts);
            if (early && unreferencedPicture(*p, nalLengthSize)) {
                av_packet_unref(p);
                continue;
            }
            codec->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            const int64_t pts = p->pts;
            int rc = avcodec_send_packet(codec.get(), p);
            av_packet_unref(p);
            if (rc < 0) throw readError(rc);
            // A picture sent for skipping may never come out; it is never the one shown.
            if (!early && pts != AV_NOPTS_VALUE) {
                if (inFlight.size() >= 256) inFlight.erase(std::min_element(inFlight.begin(), inFlight.end()));
                inFlight.push_back(pts);
            }
            if (endsAfter && pts == *endsAfter) {
                endStream();
                ranDry = true;
            }
            return;
        }
    }

    void endStream() {
        draining = true;
        const int rc = avcodec_send_packet(codec.get(), nullptr);
        if (rc < 0 && rc != AVERROR_EOF) throw readError(rc);
    }

    std::optional<VideoFrame> pull() {
        while (!exhausted) {
            checkCancelled();
            if (!spare) spare = makeFrame();
            int rc = avcodec_receive_frame(codec.get(), spare.get());
            if (rc == 0) {
                const int64_t ts = spare->best_effort_timestamp;
                if (ts == AV_NOPTS_VALUE) {
                    av_frame_unref(spare.get());
                    continue;
                }
                if (auto it = std::find(inFlight.begin(), inFlight.end(), ts); it != inFlight.end()) inFlight.erase(it);
                const double t = double(ts) * timeBase;
                if (options.endTime && t >= *options.endTime) {
                    av_frame_unref(spare.get());
                    exhausted = true;
                    break;
                }
                std::shared_ptr<const AVFrame> shared(spare.release(), FrameDeleter());
                return VideoFrame(std::move(shared), t, ts, ++serial, origin, options.conversionThreads);
            }
            if (rc == AVERROR_EOF || (rc == AVERROR(EAGAIN) && draining)) {
                exhausted = true;
                break;
            }
            if (rc != AVERROR(EAGAIN)) throw readError(rc);
            feed();
        }
        return std::nullopt;
    }

    static VideoDecodeError cutShortError() { return VideoDecodeError("the file ends before its last frame"); }

    // A failure while reading or decoding. In a file cut short (a copy not yet finished, a disk
    // that filled, a file shortened while it is read) the demuxer or any of the decoder's threads
    // may be the first to stumble on the missing bytes, each with its own code; the user reads
    // one sentence for all of them.
    VideoDecodeError readError(int rc) const {
        return indexPassesEndOfFile() ? cutShortError() : VideoDecodeError(errorText(rc));
    }

    // Whether the index places the track's last sample beyond the file's present end.
    bool indexPassesEndOfFile() const {
        const int count = avformat_index_get_entries_count(stream);
        if (count <= 0 || !format->pb) return false;
        const AVIndexEntry* last = avformat_index_get_entry(stream, count - 1);
        const int64_t fileSize = avio_size(format->pb);
        return last && last->pos >= 0 && fileSize >= 0 && last->pos + int64_t(last->size) > fileSize;
    }

    // The index lists every sample of the track, so packets that end before its last one mean
    // a file cut short: a copy not yet finished, or a file shortened while it is read.
    bool endsEarly() const {
        const int count = avformat_index_get_entries_count(stream);
        if (count <= 0 || readTime == minusInfinity) return false;
        const AVIndexEntry* last = avformat_index_get_entry(stream, count - 1);
        return last && double(last->timestamp) * timeBase > readTime + timeTolerance;
    }

    // The key frame at or before `t` by the demuxer's index (decoding times); −∞ when unknown.
    double keyFrameBefore(double t) const {
        const int index = av_index_search_timestamp(stream, int64_t(std::floor(t / timeBase)), AVSEEK_FLAG_BACKWARD);
        if (index < 0) return minusInfinity;
        const AVIndexEntry* entry = avformat_index_get_entry(stream, index);
        return entry ? double(entry->timestamp) * timeBase : minusInfinity;
    }

    void restartAt(double target) {
        ++restarts;
        fromStart = target <= startTime;
        auto seekTo = [&](double t) {
            return av_seek_frame(format.get(), stream->index, int64_t(std::floor(t / timeBase)), AVSEEK_FLAG_BACKWARD);
        };
        int rc = seekTo(fromStart ? startTime : target);
        if (rc < 0 && !fromStart) {
            fromStart = true;
            rc = seekTo(startTime);
        }
        if (rc < 0) throw VideoDecodeError(errorText(rc));
        avcodec_flush_buffers(codec.get());
        draining = exhausted = ended = ranDry = interrupted = false;
        readTime = minusInfinity;
        timesInOrder = true;
        queued.clear();
        queuedBytes = 0;
        inFlight.clear();
        recentTimes.clear();
        shownAtLeast = AV_NOPTS_VALUE;
        wanted.reset();
        endsAfter.reset();
        current.reset();
        upcoming.reset();
        sentTo.reset();
    }

    // Restarts at a key frame whose picture is presented at or before `t`. The index holds
    // decoding times, and with reordered frames a key frame may be presented after the time
    // it is found for; then it steps back further (also when nothing came before the end time).
    void seekFor(double t) {
        double target = t;
        double step = 1;
        for (;;) {
            restartAt(target);
            upcoming = pull();
            if (fromStart || (upcoming && upcoming->time() <= t + timeTolerance)) return;
            target -= step;
            step *= 2;
        }
    }

    // As seekFor, telling the key frame's presentation time from its packet, read ahead up to
    // `t`, so that nothing is decoded before frameAt knows which picture it wants.
    void seekAhead(double t) {
        double target = t;
        double step = 1;
        for (;;) {
            restartAt(target);
            readAhead(t);
            if (fromStart || queued.empty()) return;
            const int64_t first = queued.front()->pts;
            if (first == AV_NOPTS_VALUE) return seekFor(t);
            if (double(first) * timeBase <= t + timeTolerance) return;
            target -= step;
            step *= 2;
        }
    }

    bool shouldSeek(double t) const {
        if (current) {
            if (t + timeTolerance < current->time()) return true;
        } else if (upcoming && t + timeTolerance < upcoming->time()) {
            return !fromStart;
        }
        // Ahead: jump when the key frame for that time has not been read yet. The index
        // holds decoding times, so both sides are compared in them.
        return keyFrameBefore(t) > readTime + timeTolerance;
    }

    // Decodes on to the frame shown at `t`. False when the decoder's stream was ended early
    // and ran out before that time: the frames it holds do not reach it.
    bool decodeTo(double t) {
        if (wanted && current && current->timestamp() == *wanted) return true;
        if (!upcoming) upcoming = pull();
        while (upcoming && upcoming->time() <= t + timeTolerance) {
            current = std::move(upcoming);
            upcoming.reset();
            if (wanted && current->timestamp() == *wanted) return true;  // nothing later shows at t
            upcoming = pull();
        }
        return upcoming || !ranDry;
    }

    // The frame shown at `t` (see frameAt); `mayEnd`: the decoder's stream may end right after
    // its picture.
    std::optional<VideoFrame> find(double t, bool mayEnd, Accuracy accuracy) {
        handsOutCurrent = false;
        // Past the end time the last frame before it holds.
        if (options.endTime) t = std::min(t, *options.endTime - 2 * timeTolerance);
        if (accuracy == Accuracy::nearby && (interrupted || shouldSeek(t))) {
            // The key frame the jump lands on stands in for the time: one frame's work.
            aimAt(std::nullopt);
            seekFor(t);
            current = std::exchange(upcoming, std::nullopt);
            return current;
        }
        aimAt(t);
        bool sought = interrupted || shouldSeek(t);
        if (!sought) {
            readAhead(t);
            aimAt(t);
            // A decoder whose stream was ended early never decodes what it was not sent by then.
            sought = ranDry && (!wanted || wantedQueued);
        }
        if (sought) seekAhead(t);
        aimAt(t, sought && mayEnd);
        if (!decodeTo(t)) {
            // The decoder's stream was ended for an earlier still and its frames stop short.
            aimAt(t);
            seekAhead(t);
            aimAt(t, mayEnd);
            decodeTo(t);
        }
        aimAt(std::nullopt);
        return current ? current : upcoming;
    }
};

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;
VideoDecoder& VideoDecoder::operator=(VideoDecoder&&) noexcept = default;
VideoDecoder::~VideoDecoder() = default;

VideoDecoder VideoDecoder::open(const std::filesystem::path& path, Options options) {
    auto s = std::make_unique<State>();
    s->options = options;
    s->format = openInput(path, MediaKind::movie);
    AVFormatContext* fc = s->format.get();
    findMissingPictureSizes(*fc, path, MediaKind::movie);
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        AVStream* st = fc->streams[i];
        if (isPictureStream(*st) && !s->stream)
            s->stream = st;
        else
            st->discard = AVDISCARD_ALL;  // the demuxer need not read what nobody decodes
    }
    if (!s->stream) throw VideoDecodeError("no video track");
    AVStream* st = s->stream;
    s->timeBase = av_q2d(st->time_base);

    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) throw VideoDecodeError(std::string("no decoder for ") + avcodec_get_name(st->codecpar->codec_id));
    s->codec.reset(avcodec_alloc_context3(decoder));
    if (!s->codec) throw std::bad_alloc();
    int rc = avcodec_parameters_to_context(s->codec.get(), st->codecpar);
    if (rc < 0) throw VideoDecodeError(errorText(rc));
    s->codec->pkt_timebase = st->time_base;
    s->codec->thread_count = options.decodeThreads;
    s->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    s->buffers = usePictureBuffers(s->codec.get());
    rc = avcodec_open2(s->codec.get(), decoder, nullptr);
    if (rc < 0) throw VideoDecodeError(errorText(rc));

    double start = st->start_time == AV_NOPTS_VALUE ? 0.0 : double(st->start_time) * s->timeBase;
    if (avformat_index_get_entries_count(st) > 0)
        start = std::min(start, double(avformat_index_get_entry(st, 0)->timestamp) * s->timeBase);
    s->startTime = start;
    s->skipsUnreferenced = st->codecpar->codec_id == AV_CODEC_ID_H264;
    // An avcC record (version 1) gives the size of the NAL length fields; otherwise start codes.
    const AVCodecParameters& par = *st->codecpar;
    if (par.extradata_size >= 7 && par.extradata[0] == 1) s->nalLengthSize = (par.extradata[4] & 3) + 1;
    return VideoDecoder(std::move(s));
}

int VideoDecoder::width() const { return state_->codec->width; }
int VideoDecoder::height() const { return state_->codec->height; }

std::optional<VideoFrame> VideoDecoder::next() {
    State& s = *state_;
    if (std::exchange(s.handsOutCurrent, false)) return s.current;
    s.aimAt(std::nullopt);
    s.sentTo.reset();
    if (s.ranDry || s.interrupted) {
        // The last still ended the decoder's stream early, leaving out pictures after its own, or
        // was cancelled half-way: decode again and go on after it.
        const double shown = s.current ? s.current->time() : minusInfinity;
        s.seekFor(s.current ? shown : s.startTime);
        while (s.upcoming && s.upcoming->time() <= shown + timeTolerance) s.upcoming = s.pull();
    }
    std::optional<VideoFrame> frame = s.upcoming ? std::exchange(s.upcoming, std::nullopt) : s.pull();
    if (frame) s.current = frame;
    return frame;
}

void VideoDecoder::setShownTimes(std::vector<double> times) { state_->options.shownTimes = std::move(times); }

namespace {

// Watches a cancel token for the length of one call.
struct Watching {
    Watching(const CancelToken*& slot, const CancelToken* token) : slot(slot) { slot = token; }
    ~Watching() { slot = nullptr; }
    const CancelToken*& slot;
};

}  // namespace

void VideoDecoder::seek(double seconds, const CancelToken* cancel) {
    if (!std::isfinite(seconds)) throw std::invalid_argument("seek: not a time");
    State& s = *state_;
    Watching watching(s.cancel, cancel);
    s.lastAsked.reset();
    s.forwardRun = 0;
    s.handsOutCurrent = false;
    // The decoder keeps going after the picture, as next() reads on from it.
    s.find(seconds, false, Accuracy::exact);
    if (s.ranDry) {
        // A still ended the stream right after this very picture: what comes after it was never
        // sent. Decode up to it again from the key frame, keeping the stream open this time.
        s.aimAt(seconds);
        s.seekAhead(seconds);
        s.aimAt(seconds);
        s.decodeTo(seconds);
        s.aimAt(std::nullopt);
    }
    s.handsOutCurrent = s.current.has_value();
    if (s.current) s.sentTo = seconds;
}

bool VideoDecoder::standsAt(double seconds) const {
    const State& s = *state_;
    if (!s.current || s.ranDry || s.interrupted || !std::isfinite(seconds)) return false;
    if (s.current->time() > seconds + timeTolerance) return false;
    if (s.upcoming) return seconds + timeTolerance < s.upcoming->time();
    return s.sentTo && std::abs(*s.sentTo - seconds) <= timeTolerance;
}

int64_t VideoDecoder::restarts() const { return state_->restarts.load(); }

std::optional<VideoFrame> VideoDecoder::frameAt(double seconds, Accuracy accuracy, const CancelToken* cancel) {
    if (!std::isfinite(seconds)) throw std::invalid_argument("frameAt: not a time");
    State& s = *state_;
    Watching watching(s.cancel, cancel);
    s.forwardRun = s.lastAsked && seconds > *s.lastAsked + timeTolerance ? s.forwardRun + 1 : 0;
    s.lastAsked = seconds;
    // A still on its own is best served by ending the decoder's stream once its picture is
    // sent; in a run of stills moving forward, the decoder goes on so that the next reads on.
    s.sentTo.reset();
    std::optional<VideoFrame> frame = s.find(seconds, s.forwardRun < 2, accuracy);
    if (s.current && accuracy == Accuracy::exact) s.sentTo = seconds;
    return frame;
}

}  // namespace reelcore::platform
