#include "Reelcore/platform/VideoDecoder.h"

#include <algorithm>
#include <deque>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "Reelcore/platform/PictureConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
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

VideoFrame::VideoFrame(std::shared_ptr<const AVFrame> frame, double time, int64_t serial, int conversionThreads)
    : frame_(std::move(frame)), time_(time), serial_(serial), conversionThreads_(conversionThreads) {}

int VideoFrame::width() const { return frame_->width; }
int VideoFrame::height() const { return frame_->height; }

void VideoFrame::convertTo(uint8_t* bgra, int stride, int outWidth, int outHeight, Filter filter) const {
    if (!bgra || outWidth <= 0 || outHeight <= 0 || stride < outWidth * 4)
        throw std::invalid_argument("convertTo: no room for the picture");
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

struct VideoDecoder::State {
    FormatContextPtr format;
    CodecContextPtr codec;
    PacketPtr packet = makePacket();
    FramePtr spare;
    AVStream* stream = nullptr;
    double timeBase = 0;
    double startTime = 0;  // the earliest time a seek can reach
    Options options;

    int64_t serial = 0;
    bool draining = false;   // the end of the packets was sent to the decoder
    bool exhausted = false;  // no further frame will come from the current position
    double readTime = minusInfinity;      // the latest decoding time read since the last restart
    bool fromStart = true;                // decoding began at the track's first frame
    std::optional<VideoFrame> current;    // frameAt's latest answer
    std::optional<VideoFrame> upcoming;   // decoded, not yet due

    // While frameAt decodes on towards a time: pictures nothing refers to and that are presented
    // before a packet already read for at most that time are never shown, so their decoding is
    // skipped. Only for H.264, where such a picture is marked as one no other picture uses.
    bool skipsUnreferenced = false;
    std::optional<double> skipTarget;
    int64_t shownAtLeast = AV_NOPTS_VALUE;  // the latest presentation time read at or before it

    void aimAt(std::optional<double> target) {
        skipTarget = skipsUnreferenced ? target : std::nullopt;
        shownAtLeast = AV_NOPTS_VALUE;
    }

    // Presentation times of the packets read lately (since the last restart), for next():
    // a bound on when the picture after a packet's comes.
    std::deque<int64_t> recentTimes;

    // Whether no time in `shownTimes` shows the picture of a packet, judged by the packets read
    // before it: one presented earlier (so it is not the first picture, which earlier times
    // show) and the nearest presented later, before whose time the next picture comes.
    bool unshown(int64_t pts) {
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

    // Whether the packet about to be sent may be left undecoded when nothing refers to it.
    bool mayDiscard(const AVPacket& p) {
        if (p.pts == AV_NOPTS_VALUE) return false;
        if (!skipTarget) return skipsUnreferenced && !options.shownTimes.empty() && unshown(p.pts);
        const bool discard = shownAtLeast != AV_NOPTS_VALUE && p.pts < shownAtLeast;
        if (double(p.pts) * timeBase <= *skipTarget + timeTolerance &&
            (shownAtLeast == AV_NOPTS_VALUE || p.pts > shownAtLeast))
            shownAtLeast = p.pts;
        return discard;
    }

    void feed() {
        for (;;) {
            int rc = av_read_frame(format.get(), packet.get());
            if (rc == AVERROR_EOF) {
                if (endsEarly()) throw VideoDecodeError("the file ends before its last frame");
                draining = true;
                rc = avcodec_send_packet(codec.get(), nullptr);
                if (rc < 0 && rc != AVERROR_EOF) throw VideoDecodeError(errorText(rc));
                return;
            }
            if (rc < 0) throw VideoDecodeError(errorText(rc));
            if (packet->stream_index != stream->index) {
                av_packet_unref(packet.get());
                continue;
            }
            if (packet->dts != AV_NOPTS_VALUE) readTime = std::max(readTime, double(packet->dts) * timeBase);
            codec->skip_frame = mayDiscard(*packet) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            rc = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (rc < 0) throw VideoDecodeError(errorText(rc));
            return;
        }
    }

    std::optional<VideoFrame> pull() {
        while (!exhausted) {
            if (!spare) spare = makeFrame();
            int rc = avcodec_receive_frame(codec.get(), spare.get());
            if (rc == 0) {
                const int64_t ts = spare->best_effort_timestamp;
                if (ts == AV_NOPTS_VALUE) {
                    av_frame_unref(spare.get());
                    continue;
                }
                const double t = double(ts) * timeBase;
                if (options.endTime && t >= *options.endTime) {
                    av_frame_unref(spare.get());
                    exhausted = true;
                    break;
                }
                std::shared_ptr<const AVFrame> shared(spare.release(), FrameDeleter());
                return VideoFrame(std::move(shared), t, ++serial, options.conversionThreads);
            }
            if (rc == AVERROR_EOF || (rc == AVERROR(EAGAIN) && draining)) {
                exhausted = true;
                break;
            }
            if (rc != AVERROR(EAGAIN)) throw VideoDecodeError(errorText(rc));
            feed();
        }
        return std::nullopt;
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
        draining = exhausted = false;
        readTime = minusInfinity;
        shownAtLeast = AV_NOPTS_VALUE;
        recentTimes.clear();
        current.reset();
        upcoming.reset();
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
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        AVStream* st = fc->streams[i];
        const bool picture = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                             !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
        if (picture && !s->stream)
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
    rc = avcodec_open2(s->codec.get(), decoder, nullptr);
    if (rc < 0) throw VideoDecodeError(errorText(rc));

    double start = st->start_time == AV_NOPTS_VALUE ? 0.0 : double(st->start_time) * s->timeBase;
    if (avformat_index_get_entries_count(st) > 0)
        start = std::min(start, double(avformat_index_get_entry(st, 0)->timestamp) * s->timeBase);
    s->startTime = start;
    s->skipsUnreferenced = st->codecpar->codec_id == AV_CODEC_ID_H264;
    return VideoDecoder(std::move(s));
}

int VideoDecoder::width() const { return state_->codec->width; }
int VideoDecoder::height() const { return state_->codec->height; }

std::optional<VideoFrame> VideoDecoder::next() {
    State& s = *state_;
    s.aimAt(std::nullopt);
    std::optional<VideoFrame> frame = s.upcoming ? std::exchange(s.upcoming, std::nullopt) : s.pull();
    if (frame) s.current = frame;
    return frame;
}

void VideoDecoder::seek(double seconds) {
    if (!std::isfinite(seconds)) throw std::invalid_argument("seek: not a time");
    state_->aimAt(std::nullopt);
    state_->seekFor(seconds);
}

std::optional<VideoFrame> VideoDecoder::frameAt(double seconds) {
    if (!std::isfinite(seconds)) throw std::invalid_argument("frameAt: not a time");
    State& s = *state_;
    // Past the end time the last frame before it holds.
    if (s.options.endTime) seconds = std::min(seconds, *s.options.endTime - 2 * timeTolerance);
    s.aimAt(seconds);
    if (s.shouldSeek(seconds)) s.seekFor(seconds);
    if (!s.upcoming) s.upcoming = s.pull();
    while (s.upcoming && s.upcoming->time() <= seconds + timeTolerance) {
        s.current = std::move(s.upcoming);
        s.upcoming = s.pull();
    }
    s.aimAt(std::nullopt);
    return s.current ? s.current : s.upcoming;
}

}  // namespace reelcore::platform
