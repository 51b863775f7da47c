/*
 * Opens a movie or song and describes its tracks from the headers and sample index, without
 * decoding a picture or a sound. Opening builds the track lists in one pass over the streams, then
 * patches what FFmpeg leaves ambiguous (field counts, a time scale of 0) from a separate reading
 * of the file's own boxes. The lists are plain values; a track's stream index is the link back to
 * the open context, which stays alive for later questions. Asking for presentation times reads
 * packets and so moves that context's position, while the other queries leave it alone.
 */
#include "Reelcore/platform/MediaProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "Reelcore/platform/MovieBoxes.h"

namespace reelcore::platform {

namespace {

// The casts through uint8_t keep a char above 0x7F from sign-extending over the higher bytes. 'a',
// 'a', 'c', ' ' gives 0x61616320.
constexpr uint32_t code(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}

// FFmpeg keeps a tag with its first byte in the low bits; the codes here put it first.
uint32_t tagInFileOrder(uint32_t codecTag) {
    // Reverses the four bytes: FFmpeg's 0x31637661 becomes 0x61766331, which reads "avc1" from the
    // top byte down.
    return (codecTag & 0xFF) << 24 | (codecTag & 0xFF00) << 8 | (codecTag >> 8 & 0xFF00) | codecTag >> 24;
}

// Converts to double before multiplying, so large tick counts cannot overflow an integer: 90000
// ticks at 1/30000 are 3.0 s.
double seconds(int64_t ticks, AVRational timeBase) {
    return double(ticks) * double(timeBase.num) / double(timeBase.den);
}

// An unknown duration becomes 0, which estimatedDataRate in turn answers with a rate of 0.
double trackDuration(const AVStream* st) {
    return st->duration == AV_NOPTS_VALUE ? 0.0 : seconds(st->duration, st->time_base);
}

// Bits per second from the sizes of every sample in the track's index.
double estimatedDataRate(AVStream* st) {
    double duration = trackDuration(st);
    // Written as a negation so that NaN is turned away along with zero and negative durations,
    // before the division below.
    if (!(duration > 0)) return 0;
    int64_t bytes = 0;
    int count = avformat_index_get_entries_count(st);
    for (int i = 0; i < count; ++i)
        if (const AVIndexEntry* e = avformat_index_get_entry(st, i)) bytes += e->size;
    // 1,000,000 bytes over 4 s give 2,000,000 bits per second.
    return double(bytes) * 8.0 / duration;
}

AffineTransform displayTransform(const AVStream* st) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return {};
    int32_t m[9];
    // Copied bytewise because the side data is a plain byte pointer with no promise of int32_t
    // alignment.
    std::copy_n(data, sizeof m, reinterpret_cast<uint8_t*>(m));
    auto fixed = [](int32_t v) { return double(v) / 65536.0; };
    // The matrix is stored row by row; its third column (m[2], m[5], m[8]) has no place in an
    // affine transform and is dropped. The rest is 16.16 fixed point, so 65536 becomes 1.0 and
    // -65536 becomes -1.0.
    return {fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), fixed(m[6]), fixed(m[7])};
}

// Whichever field comes first, interlaced means 2. An unknown order stays empty, which is what
// open() looks for when it decides to consult the sample description.
std::optional<int> fieldCount(AVFieldOrder order) {
    switch (order) {
        case AV_FIELD_PROGRESSIVE: return 1;
        case AV_FIELD_TT:
        case AV_FIELD_BB:
        case AV_FIELD_TB:
        case AV_FIELD_BT: return 2;
        default: return std::nullopt;
    }
}

bool isPCM(AVCodecID id) { return std::string_view(avcodec_get_name(id)).starts_with("pcm_"); }

// The four-character audio format of a track: AAC by the object type of its decoder
// configuration, the well-known codecs by name, anything else by the file's own tag.
std::optional<uint32_t> audioFormatID(const AVCodecParameters* par) {
    switch (par->codec_id) {
        case AV_CODEC_ID_AAC:
            if (par->extradata && par->extradata_size > 0) {
                // The top five bits of the configuration's first byte are the object type: 0x12 >>
                // 3 is 2, AAC-LC. Types not listed here fall through to the file's tag.
                switch (par->extradata[0] >> 3) {
                    case 2: return code('a', 'a', 'c', ' ');
                    case 5: return code('a', 'a', 'c', 'h');
                    case 29: return code('a', 'a', 'c', 'p');
                    default: break;
                }
            }
            break;
        case AV_CODEC_ID_MP3: return code('.', 'm', 'p', '3');
        case AV_CODEC_ID_AC3: return code('a', 'c', '-', '3');
        case AV_CODEC_ID_ALAC: return code('a', 'l', 'a', 'c');
        case AV_CODEC_ID_OPUS: return code('o', 'p', 'u', 's');
        default:
            if (isPCM(par->codec_id)) return code('l', 'p', 'c', 'm');
            break;
    }
    if (par->codec_tag == 0) return std::nullopt;
    return tagInFileOrder(par->codec_tag);
}

VideoTrack readVideoTrack(AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    VideoTrack t;
    t.streamIndex = st->index;
    t.width = par->width;
    t.height = par->height;
    t.preferredTransform = displayTransform(st);
    AVRational rate = st->avg_frame_rate;
    // A rate with a zero on either side means unknown and would divide badly; the track then keeps
    // its default. 30000/1001 gives about 29.97.
    if (rate.num > 0 && rate.den > 0) t.nominalFrameRate = av_q2d(rate);
    t.estimatedDataRate = estimatedDataRate(st);
    // Without a tag the track has no format at all, so open() must test `format` before it touches
    // the field count.
    if (par->codec_tag != 0) {
        VideoFormatDescription f;
        f.mediaSubType = tagInFileOrder(par->codec_tag);
        if (par->codec_id == AV_CODEC_ID_H264 && par->extradata && par->extradata_size > 0)
            f.avcC = std::vector<uint8_t>(par->extradata, par->extradata + par->extradata_size);
        f.fieldCount = fieldCount(par->field_order);
        t.format = std::move(f);
    }
    t.timeRangeStart = st->start_time == AV_NOPTS_VALUE ? 0.0 : seconds(st->start_time, st->time_base);
    t.timeRangeDuration = trackDuration(st);
    return t;
}

AudioTrack readAudioTrack(AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    AudioTrack t;
    t.streamIndex = st->index;
    t.formatID = audioFormatID(par);
    t.channels = par->ch_layout.nb_channels;
    t.sampleRate = par->sample_rate;
    t.estimatedDataRate = estimatedDataRate(st);
    return t;
}

}  // namespace

// What a probe keeps for its lifetime. The context stays open because the index and the packets
// are still read from it after open() returns.
struct MediaProbe::State {
    FormatContextPtr context;
    std::vector<VideoTrack> video;
    std::vector<AudioTrack> audio;
};

MediaProbe::MediaProbe(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is a complete type, as unique_ptr needs to destroy it. A moved-from
// probe holds no state, and its queries must not be called.
MediaProbe::MediaProbe(MediaProbe&&) noexcept = default;
MediaProbe& MediaProbe::operator=(MediaProbe&&) noexcept = default;
MediaProbe::~MediaProbe() = default;

MediaProbe MediaProbe::open(const std::filesystem::path& path, MediaKind kind) {
    auto state = std::make_unique<State>();
    state->context = openInput(path, kind);
    AVFormatContext* ctx = state->context.get();
    // Has to come before the loop: readVideoTrack copies width and height, so a size found later
    // would not reach the track.
    findMissingPictureSizes(*ctx, path, kind);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        switch (st->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                // Cover art is skipped, so a track's place in the list can differ from its stream
                // index; use `streamIndex` to get back to the stream.
                if (isPictureStream(*st)) state->video.push_back(readVideoTrack(st));
                break;
            case AVMEDIA_TYPE_AUDIO: state->audio.push_back(readAudioTrack(st)); break;
            default: break;
        }
    }
    // FFmpeg turns two fields in an unstated order into an unknown field order, the same as no
    // statement at all: the count itself is read from the track's sample description.
    auto unstated = [](const VideoTrack& t) { return t.format && !t.format->fieldCount; };
    // The file is read again only when some track needs it. Results are matched by the stream's
    // id, not by its index; a track without an entry keeps its count empty.
    if (std::any_of(state->video.begin(), state->video.end(), unstated)) {
        const std::map<int, int> counts = sampleFieldCounts(path);
        for (VideoTrack& t : state->video) {
            if (!unstated(t)) continue;
            auto found = counts.find(ctx->streams[t.streamIndex]->id);
            if (found != counts.end()) t.format->fieldCount = found->second;
        }
    }
    // FFmpeg reads a time scale of 0 as 1; the header itself tells which it was.
    auto suspect = [&](const VideoTrack& t) {
        // A base of 1/1 may also be a genuine time scale of 1, so it only raises the question; the
        // track is marked below only if the header really says 0.
        const AVRational base = ctx->streams[t.streamIndex]->time_base;
        return base.num == 1 && base.den == 1;
    };
    if (std::any_of(state->video.begin(), state->video.end(), suspect)) {
        const std::map<int, uint32_t> scales = mediaTimeScales(path);
        for (VideoTrack& t : state->video) {
            if (!suspect(t)) continue;
            auto found = scales.find(ctx->streams[t.streamIndex]->id);
            if (found == scales.end() || found->second != 0) continue;
            t.timeBaseUnreadable = true;
            // The frame rate was worked out from the substituted time base, so it means nothing
            // either.
            t.nominalFrameRate = 0;
        }
    }
    return MediaProbe(std::move(state));
}

// In seconds; NaN when neither the container nor a single stream states a duration, so callers
// must test for it.
double MediaProbe::duration() const {
    const AVFormatContext* ctx = state_->context.get();
    if (ctx->duration != AV_NOPTS_VALUE) return double(ctx->duration) / AV_TIME_BASE;
    // Without a container duration: the end of the longest track.
    double longest = std::numeric_limits<double>::quiet_NaN();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->duration == AV_NOPTS_VALUE) continue;
        double start = st->start_time == AV_NOPTS_VALUE ? 0.0 : seconds(st->start_time, st->time_base);
        double end = start + trackDuration(st);
        // Negated so that the first end replaces the initial NaN, with which every comparison is
        // false. After 4.0, an end of 3.5 leaves it alone.
        if (!(end <= longest)) longest = end;
    }
    return longest;
}

const std::vector<VideoTrack>& MediaProbe::videoTracks() const { return state_->video; }
const std::vector<AudioTrack>& MediaProbe::audioTracks() const { return state_->audio; }

// Compares the index with the file's real size: a sample at 900 of 200 bytes ends at 1100, past a
// file of 1000. An unknown size, or a track without index entries, counts as no evidence and gives
// false.
bool MediaProbe::isCutShort() const {
    AVFormatContext* ctx = state_->context.get();
    const int64_t fileSize = ctx->pb ? avio_size(ctx->pb) : -1;
    if (fileSize < 0) return false;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        const int count = avformat_index_get_entries_count(st);
        for (int k = 0; k < count; ++k) {
            const AVIndexEntry* e = avformat_index_get_entry(st, k);
            if (e && e->pos >= 0 && e->pos + int64_t(e->size) > fileSize) return true;
        }
    }
    return false;
}

// Times in seconds in the order the packets are stored, which is decoding order: with B-frames
// they are not ascending. An index outside the context gives an empty list.
std::vector<double> MediaProbe::presentationTimes(const VideoTrack& track) {
    AVFormatContext* ctx = state_->context.get();
    std::vector<double> times;
    if (track.streamIndex < 0 || unsigned(track.streamIndex) >= ctx->nb_streams) return times;
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == track.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // The timestamps as stored: no parser, nothing inferred.
    ctx->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    // Goes back to the beginning, since an earlier call may have read to the end. With a stream
    // index given, the limits are in that stream's ticks, and the open lower bound admits negative
    // timestamps.
    avformat_seek_file(ctx, track.streamIndex, std::numeric_limits<int64_t>::min(), 0, 0, 0);

    const AVStream* st = ctx->streams[track.streamIndex];
    // The header's frame count is only a hint; a broken file may claim billions.
    const int64_t expected = std::min<int64_t>(st->nb_frames, avformat_index_get_entries_count(st));
    // A header claiming 2,000,000,000 frames over 300 index entries reserves 300. With no index
    // nothing is reserved and the vector grows as it fills.
    if (expected > 0) times.reserve(size_t(expected));
    PacketPtr packet = makePacket();
    // A read error ends the loop just as the end of the file does; the times gathered so far are
    // returned.
    while (av_read_frame(ctx, packet.get()) >= 0) {
        // Packets flagged for discard are decoded but not shown, as with samples an edit list cuts
        // off, so they have no presentation time to report.
        if (packet->stream_index == track.streamIndex && packet->pts != AV_NOPTS_VALUE &&
            !(packet->flags & AV_PKT_FLAG_DISCARD))
            times.push_back(seconds(packet->pts, st->time_base));
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) ctx->streams[i]->discard = AVDISCARD_DEFAULT;
    return times;
}

}  // namespace reelcore::platform
