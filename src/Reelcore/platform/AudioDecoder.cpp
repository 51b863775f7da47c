#include "Reelcore/platform/AudioDecoder.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace reelcore::platform {

namespace {

// Sound decoded before the first frame asked for: the decoder needs a little earlier data to
// reproduce the first frame exactly after a seek.
constexpr double seekPreroll = 0.5;

int16_t saturated(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

struct ChannelLayout {
    AVChannelLayout layout{};
    ChannelLayout() = default;
    ChannelLayout(ChannelLayout&& other) noexcept : layout(other.layout) { other.layout = AVChannelLayout{}; }
    ChannelLayout& operator=(ChannelLayout&&) = delete;
    ~ChannelLayout() { av_channel_layout_uninit(&layout); }
};

[[noreturn]] void fail(AudioDecodeError::Kind kind, const std::string& detail) { throw AudioDecodeError(kind, detail); }

// One track: its decoder, its resampler, and the sound it has placed on the timeline that has
// not been handed on yet.
struct Track {
    AVStream* stream = nullptr;
    CodecContextPtr codec;
    SwrContextPtr resampler;
    // The input format the resampler is set up for.
    int inRate = 0;
    int inFormat = -1;
    ChannelLayout inLayout;
    // The timeline frame of the resampler's next output frame.
    int64_t next = 0;
    bool timed = false;     // `next` has been set
    bool started = false;   // sound has been placed
    bool finished = false;  // nothing more will be placed
    // Placed sound: timeline frame `base` is at sample `consumed` of `pending`.
    int64_t base = 0;
    std::vector<int16_t> pending;
    size_t consumed = 0;
    int64_t packets = 0;
    int64_t frames = 0;
    int decodeErrors = 0;
};

class Decoder {
public:
    Decoder(const AudioDecodeRequest& request, const AudioSink& sink)
        : request_(request), sink_(sink), channels_(request.channels),
          tolerance_(std::max<int64_t>(1, request.sampleRate / 500)) {}

    std::optional<int64_t> run() {
        context_ = openInput(request_.path, request_.kind);
        AVFormatContext* ctx = context_.get();
        std::vector<int> trackOfStream(ctx->nb_streams, -1);
        for (const AudioTrack& t : request_.tracks) {
            if (t.streamIndex < 0 || unsigned(t.streamIndex) >= ctx->nb_streams ||
                ctx->streams[t.streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                fail(AudioDecodeError::Kind::cannotDecode, "no such audio track");
            if (trackOfStream[size_t(t.streamIndex)] >= 0) continue;
            trackOfStream[size_t(t.streamIndex)] = int(tracks_.size());
            tracks_.push_back(openTrack(ctx->streams[t.streamIndex]));
        }
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            ctx->streams[i]->discard = trackOfStream[i] >= 0 ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        seekNearFirst();

        PacketPtr packet = makePacket();
        frame_ = makeFrame();
        while (!allFinished()) {
            int rc = av_read_frame(ctx, packet.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) fail(AudioDecodeError::Kind::readFailed, errorText(rc));
            int index = trackOfStream[size_t(packet->stream_index)];
            if (index >= 0 && !tracks_[size_t(index)].finished) {
                // Data the file promises but does not hold (a cut-off file): the sound would end
                // early or jump, so reading fails instead.
                if (packet->flags & AV_PKT_FLAG_CORRUPT) fail(AudioDecodeError::Kind::readFailed, "damaged audio data");
                decode(tracks_[size_t(index)], packet.get());
            }
            av_packet_unref(packet.get());
        }
        for (Track& t : tracks_) {
            if (!t.finished) decode(t, nullptr);
            drainResampler(t);
            if (t.frames == 0 && t.decodeErrors > 0) fail(AudioDecodeError::Kind::cannotDecode, "no audio decoded");
            t.finished = true;
        }
        emit();
        return origin_;
    }

private:
    Track openTrack(AVStream* st) {
        Track t;
        t.stream = st;
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) fail(AudioDecodeError::Kind::cannotDecode, "no decoder for the audio track");
        t.codec.reset(avcodec_alloc_context3(codec));
        if (!t.codec) throw std::bad_alloc();
        if (avcodec_parameters_to_context(t.codec.get(), st->codecpar) < 0)
            fail(AudioDecodeError::Kind::cannotDecode, "audio track parameters");
        t.codec->pkt_timebase = st->time_base;
        if (int rc = avcodec_open2(t.codec.get(), codec, nullptr); rc < 0)
            fail(AudioDecodeError::Kind::cannotDecode, errorText(rc));
        return t;
    }

    // Starts reading a little before the first frame asked for instead of at the beginning.
    void seekNearFirst() {
        const double firstSeconds = double(request_.first) / request_.sampleRate;
        if (firstSeconds <= seekPreroll) return;
        AVStream* st = tracks_.front().stream;
        const auto micros = wholeUnits(firstSeconds - seekPreroll, AV_TIME_BASE);
        if (!micros) return;
        const int64_t target = av_rescale_q(*micros, AVRational{1, AV_TIME_BASE}, st->time_base);
        // When the file cannot seek, reading simply starts at the beginning.
        av_seek_frame(context_.get(), st->index, target, AVSEEK_FLAG_BACKWARD);
    }

    bool allFinished() const {
        return std::all_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.finished; });
    }

    // Sends one packet (or, with none, the end of the stream) and takes every frame it gives.
    void decode(Track& t, const AVPacket* packet) {
        if (packet) ++t.packets;
        int rc = avcodec_send_packet(t.codec.get(), packet);
        if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
        // A packet the decoder refuses leaves a hole that the next frame's timestamp turns into
        // silence of the right length.
        if (rc < 0 && rc != AVERROR_EOF) ++t.decodeErrors;
        while (true) {
            rc = avcodec_receive_frame(t.codec.get(), frame_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
            if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
            if (rc < 0) {
                ++t.decodeErrors;
                break;
            }
            ++t.frames;
            resample(t, frame_.get());
            av_frame_unref(frame_.get());
            if (t.finished) break;
        }
        emit();
    }

    // The timeline frame of a decoded frame's first sample, from its timestamp.
    std::optional<int64_t> position(const Track& t, const AVFrame* f) const {
        int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (ts == AV_NOPTS_VALUE) return std::nullopt;
        const int64_t frame = av_rescale_q_rnd(ts, t.stream->time_base, AVRational{1, request_.sampleRate},
                                               AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        // A stamp beyond any timeline counts as none, so the placing arithmetic cannot wrap.
        if (frame <= -timelineLimit || frame >= timelineLimit) return std::nullopt;
        return frame;
    }

    void resample(Track& t, AVFrame* f) {
        std::optional<int64_t> pos = position(t, f);
        const bool formatChanged = !t.resampler || f->sample_rate != t.inRate || f->format != t.inFormat ||
                                   av_channel_layout_compare(&f->ch_layout, &t.inLayout.layout) != 0;
        if (formatChanged) {
            drainResampler(t);
            setUpResampler(t, f);
            if (pos) {
                t.next = *pos;
            } else if (!t.timed) {
                t.next = 0;
            }
            t.timed = true;
        } else if (pos) {
            const int64_t expected = *pos - swr_get_delay(t.resampler.get(), request_.sampleRate);
            if (expected > t.next + tolerance_) {
                // A hole in the track: what the resampler holds belongs before it; the sound
                // after it starts afresh at its own time.
                drainResampler(t);
                restartResampler(t);
                t.next = *pos;
            } else if (expected < t.next - tolerance_) {
                // Overlap: the sound already placed stays; place() skips what this repeats.
                t.next = expected;
            }
        }
        const int capacity = swr_get_out_samples(t.resampler.get(), f->nb_samples);
        if (capacity < 0) fail(AudioDecodeError::Kind::readFailed, errorText(capacity));
        scratch_.resize(size_t(capacity) * size_t(channels_));
        uint8_t* out = reinterpret_cast<uint8_t*>(scratch_.data());
        int n = swr_convert(t.resampler.get(), &out, capacity, const_cast<const uint8_t**>(reinterpret_cast<const uint8_t* const*>(f->extended_data)),
                            f->nb_samples);
        if (n < 0) fail(AudioDecodeError::Kind::readFailed, errorText(n));
        place(t, scratch_.data(), n);
    }

    void setUpResampler(Track& t, const AVFrame* f) {
        ChannelLayout in;
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0) {
            int count = f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : t.codec->ch_layout.nb_channels;
            if (count <= 0) fail(AudioDecodeError::Kind::cannotDecode, "audio without channels");
            av_channel_layout_default(&in.layout, count);
        } else if (av_channel_layout_copy(&in.layout, &f->ch_layout) < 0) {
            throw std::bad_alloc();
        }
        ChannelLayout out;
        av_channel_layout_default(&out.layout, channels_);

        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &out.layout, AV_SAMPLE_FMT_S16, request_.sampleRate, &in.layout,
                                     AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        t.resampler.reset(raw);
        if (rc < 0) fail(AudioDecodeError::Kind::cannotDecode, errorText(rc));
        if (in.layout.nb_channels == 1 && channels_ == 2) {
            // A single channel plays on both sides at full level.
            const double both[] = {1.0, 1.0};
            swr_set_matrix(t.resampler.get(), both, 1);
        }
        restartResampler(t);
        t.inRate = f->sample_rate;
        t.inFormat = f->format;
        av_channel_layout_uninit(&t.inLayout.layout);
        if (av_channel_layout_copy(&t.inLayout.layout, &f->ch_layout) < 0) throw std::bad_alloc();
    }

    void restartResampler(Track& t) {
        swr_close(t.resampler.get());
        if (int rc = swr_init(t.resampler.get()); rc < 0) fail(AudioDecodeError::Kind::cannotDecode, errorText(rc));
    }

    // Places what the resampler still holds at the end of the track's sound.
    void drainResampler(Track& t) {
        if (!t.resampler || !swr_is_initialized(t.resampler.get())) return;
        while (true) {
            const int capacity = std::max(swr_get_out_samples(t.resampler.get(), 0), 0) + 32;
            scratch_.resize(size_t(capacity) * size_t(channels_));
            uint8_t* out = reinterpret_cast<uint8_t*>(scratch_.data());
            int n = swr_convert(t.resampler.get(), &out, capacity, nullptr, 0);
            if (n < 0) fail(AudioDecodeError::Kind::readFailed, errorText(n));
            if (n == 0) break;
            place(t, scratch_.data(), n);
        }
    }

    // Puts `count` frames at the track's `next` frame, keeping only what lies within the asked
    // range and after the sound already placed.
    void place(Track& t, const int16_t* samples, int64_t count) {
        int64_t at = t.next;
        t.next += count;
        int64_t from = request_.first;
        if (t.started) from = std::max(from, t.base + bufferedFrames(t));
        int64_t to = request_.end ? std::min(at + count, *request_.end) : at + count;
        if (request_.end && t.next >= *request_.end) t.finished = true;
        int64_t skip = std::max<int64_t>(0, from - at);
        if (at + skip >= to) return;
        at += skip;
        samples += skip * channels_;
        count = to - at;
        if (!t.started) {
            t.started = true;
            t.base = at;
        }
        // A hole before this sound stays silent.
        int64_t hole = at - (t.base + bufferedFrames(t));
        t.pending.insert(t.pending.end(), size_t(hole * channels_), int16_t(0));
        t.pending.insert(t.pending.end(), samples, samples + count * channels_);
    }

    int64_t bufferedFrames(const Track& t) const { return int64_t(t.pending.size() - t.consumed) / channels_; }

    // Hands on the sound up to where every unfinished track has placed its own.
    void emit() {
        int64_t limit = std::numeric_limits<int64_t>::max();
        int64_t last = std::numeric_limits<int64_t>::min();
        bool any = false;
        for (const Track& t : tracks_) {
            // A track that has not placed any sound yet may still start earlier than the others.
            if (!t.started && !t.finished) return;
            if (!t.started) continue;
            any = true;
            const int64_t end = t.base + bufferedFrames(t);
            last = std::max(last, end);
            if (!t.finished) limit = std::min(limit, end);
        }
        if (!any) return;
        if (limit == std::numeric_limits<int64_t>::max()) limit = last;
        if (!origin_) {
            int64_t first = std::numeric_limits<int64_t>::max();
            for (const Track& t : tracks_)
                if (t.started) first = std::min(first, t.base);
            origin_ = first;
            emitted_ = first;
        }
        if (limit <= emitted_) return;
        const int64_t count = limit - emitted_;

        const Track* only = nullptr;
        int contributing = 0;
        for (const Track& t : tracks_)
            if (t.started && t.base < limit && bufferedFrames(t) > 0) {
                only = &t;
                ++contributing;
            }
        if (contributing == 1 && only->base == emitted_ && bufferedFrames(*only) >= count) {
            sink_(only->pending.data() + only->consumed, size_t(count));
        } else {
            mix_.assign(size_t(count * channels_), 0);
            for (const Track& t : tracks_) {
                if (!t.started) continue;
                const int64_t from = std::max(t.base, emitted_);
                const int64_t to = std::min(t.base + bufferedFrames(t), limit);
                const int16_t* in = t.pending.data() + t.consumed + (from - t.base) * channels_;
                int16_t* out = mix_.data() + (from - emitted_) * channels_;
                for (int64_t i = 0; i < (to - from) * channels_; ++i) out[i] = saturated(int32_t(out[i]) + in[i]);
            }
            sink_(mix_.data(), size_t(count));
        }
        for (Track& t : tracks_) consume(t, limit);
        emitted_ = limit;
    }

    // Forgets the track's sound before timeline frame `limit`.
    void consume(Track& t, int64_t limit) {
        if (!t.started || limit <= t.base) return;
        const int64_t drop = std::min(limit - t.base, bufferedFrames(t));
        t.consumed += size_t(drop * channels_);
        t.base += drop;
        if (t.consumed == t.pending.size()) {
            t.pending.clear();
            t.consumed = 0;
        } else if (t.consumed > t.pending.size() / 2) {
            t.pending.erase(t.pending.begin(), t.pending.begin() + std::ptrdiff_t(t.consumed));
            t.consumed = 0;
        }
    }

    const AudioDecodeRequest& request_;
    const AudioSink& sink_;
    const int channels_;
    // Timestamps this close to where the sound already runs continue it without a hole.
    const int64_t tolerance_;
    FormatContextPtr context_;
    FramePtr frame_;
    std::vector<Track> tracks_;
    std::vector<int16_t> scratch_;
    std::vector<int16_t> mix_;
    std::optional<int64_t> origin_;
    int64_t emitted_ = 0;
};

}  // namespace

std::optional<int64_t> decodeAudio(const AudioDecodeRequest& request, const AudioSink& sink) {
    if (request.sampleRate <= 0 || (request.channels != 1 && request.channels != 2))
        throw std::invalid_argument("audio output format");
    if (request.tracks.empty() || (request.end && *request.end <= request.first)) return std::nullopt;
    // Nothing lies beyond the farthest timeline; inside it, the placing arithmetic cannot wrap.
    if (request.first >= timelineLimit || request.first <= -timelineLimit) return std::nullopt;
    return Decoder(request, sink).run();
}

}  // namespace reelcore::platform
