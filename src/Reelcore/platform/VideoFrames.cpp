#include "Reelcore/platform/VideoFrames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace reelcore::platform {

namespace {

int64_t timestamp(const AVFrame* f) { return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts; }

bool quarterTurn(ImageOrientation o) {
    return o == ImageOrientation::left || o == ImageOrientation::right || o == ImageOrientation::leftMirrored ||
           o == ImageOrientation::rightMirrored;
}

// The colour matrix of a decoded picture for libswscale; pictures that do not say are BT.709.
int colourSpace(const AVFrame* f) {
    switch (f->colorspace) {
        case AVCOL_SPC_FCC:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_SMPTE240M:
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return int(f->colorspace);
        default: return SWS_CS_ITU709;
    }
}

bool fullRange(const AVFrame* f) {
    switch (f->format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P: return true;
        default: return f->color_range == AVCOL_RANGE_JPEG;
    }
}

}  // namespace

struct VideoFrames::State {
    FormatContextPtr context;
    AVStream* stream = nullptr;
    CodecContextPtr codec;
    ImageOrientation orientation = ImageOrientation::up;
    PixelSize shown;
    PacketPtr packet = makePacket();
    // The last frame at or before the last time asked for, and the one decoded after it.
    FramePtr current = makeFrame();
    FramePtr upcoming = makeFrame();
    bool hasCurrent = false;
    bool hasUpcoming = false;
    bool drained = false;  // the decoder has given its last frame
    // The timestamp of the latest frame decoded since the last seek.
    int64_t decodedUpTo = std::numeric_limits<int64_t>::min();
    // The time asked for: frames that end by it are never shown.
    int64_t skipEndingBy = std::numeric_limits<int64_t>::min();
    SwsContextPtr scaler;
    RgbaImage scaled;  // as stored, before it is turned upright

    // Decodes the next frame into `into`; false when the track has no more.
    bool pull(AVFrame* into) {
        while (!drained) {
            int rc = avcodec_receive_frame(codec.get(), into);
            if (rc == 0) {
                if (timestamp(into) == AV_NOPTS_VALUE) into->best_effort_timestamp = decodedUpTo;
                decodedUpTo = std::max(decodedUpTo, timestamp(into));
                return true;
            }
            if (rc == AVERROR_EOF) {
                drained = true;
                break;
            }
            if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
            if (rc != AVERROR(EAGAIN)) continue;  // a broken frame: the picture holds
            rc = av_read_frame(context.get(), packet.get());
            if (rc < 0) {
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream->index) {
                // Frames that end before the time asked for and that no other frame refers to
                // need not be decoded at all.
                const bool passed = packet->pts != AV_NOPTS_VALUE && packet->duration > 0 &&
                                    packet->pts + packet->duration <= skipEndingBy;
                codec->skip_frame = passed ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                // A packet the decoder refuses is skipped; the frames around it still come.
                if (avcodec_send_packet(codec.get(), packet.get()) == AVERROR(ENOMEM)) throw std::bad_alloc();
            }
            av_packet_unref(packet.get());
        }
        return false;
    }

    void seek(int64_t target) {
        if (int rc = av_seek_frame(context.get(), stream->index, target, AVSEEK_FLAG_BACKWARD); rc < 0)
            throw VideoFrameError(errorText(rc));
        avcodec_flush_buffers(codec.get());
        hasCurrent = hasUpcoming = drained = false;
        decodedUpTo = std::numeric_limits<int64_t>::min();
    }

    // Decodes on until `current` is the last frame at or before `target`.
    void advance(int64_t target) {
        if (!hasUpcoming) hasUpcoming = pull(upcoming.get());
        while (hasUpcoming && timestamp(upcoming.get()) <= target) {
            std::swap(current, upcoming);
            hasCurrent = true;
            hasUpcoming = pull(upcoming.get());
        }
        if (!hasCurrent && hasUpcoming) {
            // Before the first frame: the first frame.
            std::swap(current, upcoming);
            hasCurrent = true;
            hasUpcoming = pull(upcoming.get());
        }
    }

    // The timestamp of the key frame at or before `target`, when the index knows one.
    std::optional<int64_t> keyFrame(int64_t target) const {
        int i = av_index_search_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
        if (i < 0) return std::nullopt;
        const AVIndexEntry* e = avformat_index_get_entry(stream, i);
        return e ? std::optional<int64_t>(e->timestamp) : std::nullopt;
    }

    void render(const AVFrame* f, PixelSize size, RgbaImage& into) {
        const bool turned = quarterTurn(orientation);
        const int width = int(turned ? size.height : size.width);
        const int height = int(turned ? size.width : size.height);
        scaler.reset(sws_getCachedContext(scaler.release(), f->width, f->height, AVPixelFormat(f->format), width,
                                          height, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr));
        if (!scaler) throw VideoFrameError("can't convert the picture");
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB))
            sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(colourSpace(f)), fullRange(f),
                                     sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
        const bool upright = orientation == ImageOrientation::up;
        RgbaImage& target = upright ? into : scaled;
        target.reset(width, height);
        uint8_t* out[4] = {target.data(), nullptr, nullptr, nullptr};
        int outStride[4] = {int(target.stride()), 0, 0, 0};
        if (sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, out, outStride) != height)
            throw VideoFrameError("can't convert the picture");
        if (!upright) orient(scaled, int(orientation), into);
    }
};

VideoFrames::VideoFrames(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoFrames::VideoFrames(VideoFrames&&) noexcept = default;
VideoFrames& VideoFrames::operator=(VideoFrames&&) noexcept = default;
VideoFrames::~VideoFrames() = default;

VideoFrames VideoFrames::open(const std::filesystem::path& path, const VideoTrack& track) {
    auto state = std::make_unique<State>();
    state->context = openInput(path, MediaKind::movie);
    AVFormatContext* ctx = state->context.get();
    if (track.streamIndex < 0 || unsigned(track.streamIndex) >= ctx->nb_streams ||
        ctx->streams[track.streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        throw VideoFrameError("no such video track");
    state->stream = ctx->streams[track.streamIndex];
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == track.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(state->stream->codecpar->codec_id);
    if (!codec) throw VideoFrameError("can't decode the video track");
    state->codec.reset(avcodec_alloc_context3(codec));
    if (!state->codec) throw std::bad_alloc();
    if (avcodec_parameters_to_context(state->codec.get(), state->stream->codecpar) < 0)
        throw VideoFrameError("can't decode the video track");
    state->codec->pkt_timebase = state->stream->time_base;
    state->codec->thread_count = 0;
    if (int rc = avcodec_open2(state->codec.get(), codec, nullptr); rc < 0) throw VideoFrameError(errorText(rc));

    state->orientation = imageOrientation(track.preferredTransform);
    state->shown = reelcore::displaySize(PixelSize(track.width, track.height), track.preferredTransform);
    return VideoFrames(std::move(state));
}

PixelSize VideoFrames::displaySize() const { return state_->shown; }

PixelSize VideoFrames::fittedSize(PixelSize box) const {
    const PixelSize shown = state_->shown;
    double scale = 1;
    if (box.width > 0 && shown.width > 0) scale = std::min(scale, double(box.width) / double(shown.width));
    if (box.height > 0 && shown.height > 0) scale = std::min(scale, double(box.height) / double(shown.height));
    return PixelSize(std::max<int64_t>(1, std::llround(double(shown.width) * scale)),
                     std::max<int64_t>(1, std::llround(double(shown.height) * scale)));
}

void VideoFrames::frame(double seconds, Accuracy accuracy, PixelSize size, RgbaImage& into) {
    if (std::isnan(seconds)) throw VideoFrameError("no time");
    State& s = *state_;
    const AVRational tb = s.stream->time_base;
    const double ticks = std::clamp(seconds * tb.den / tb.num, -9e18, 9e18);
    const int64_t target = std::llround(ticks);
    s.skipEndingBy = target;

    // Seek when going back, and when a key frame lies between the frames decoded so far and the
    // time: decoding on to it would cost more than starting from it.
    const std::optional<int64_t> key = s.keyFrame(target);
    const bool behind = s.hasCurrent && target < timestamp(s.current.get());
    if (!s.hasCurrent || behind || (key && *key > s.decodedUpTo)) {
        s.seek(target);
        // Nearby: the key frame the seek lands on stands in for the time.
        if (accuracy == Accuracy::nearby && (s.hasCurrent = s.pull(s.current.get()))) {
            s.render(s.current.get(), size, into);
            return;
        }
    }
    s.advance(target);
    if (!s.hasCurrent) throw VideoFrameError("the movie has no frames");
    s.render(s.current.get(), size, into);
}

}  // namespace reelcore::platform
