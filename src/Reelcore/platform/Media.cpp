#include "Reelcore/platform/Media.h"

#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/platform/Files.h"

#include <cmath>
#include <mutex>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace reelcore::platform {

namespace {

constexpr std::string_view movieFormats = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr std::string_view songFormats = "mov,mp4,m4a,3gp,3g2,mj2,wav,aiff,mp3,flac,ogg,caf,aac";

// Marks a context whose one permitted open has happened.
char mainFileOpened;

using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// libavformat's own opener, the same for every context.
IoOpen defaultIoOpen() {
    static const IoOpen opener = [] {
        AVFormatContext* probe = avformat_alloc_context();
        if (!probe) throw std::bad_alloc();
        IoOpen f = probe->io_open;
        avformat_free_context(probe);
        return f;
    }();
    return opener;
}

// The first open of a context is the file itself; any later one (a playlist entry, a
// referenced media file, a sidecar) is refused.
int openOnlyTheFile(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    if (s->opaque == &mainFileOpened) return AVERROR(EPERM);
    s->opaque = &mainFileOpened;
    return defaultIoOpen()(s, pb, url, flags, options);
}

struct DictionaryOwner {
    AVDictionary* dict = nullptr;
    ~DictionaryOwner() { av_dict_free(&dict); }
};

}  // namespace

void quietLibraries() {
    static std::once_flag once;
    // Failures come back as errors with their own texts; FFmpeg's console chatter would only
    // clutter the programs' output.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::string_view formatWhitelist(MediaKind kind) { return kind == MediaKind::movie ? movieFormats : songFormats; }

MediaOpenError::MediaOpenError(std::string reason, bool notMedia)
    : std::runtime_error(reason), reason_(std::move(reason)), notMedia_(notMedia) {}

std::optional<int64_t> wholeUnits(double seconds, double rate) {
    const double units = std::round(seconds * rate);
    if (!(std::fabs(units) <= double(timelineLimit))) return std::nullopt;
    return int64_t(units);
}

std::string errorText(int averror) {
    // A system error told in the same words as every other reason (FFmpeg's own codes are tags
    // far below the errno range).
    if (averror < 0 && averror > -4096) return files::reason(std::error_code(-averror, std::system_category()));
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(averror, buffer, sizeof buffer) < 0) return "unknown error " + std::to_string(averror);
    return buffer;
}

void FormatContextDeleter::operator()(AVFormatContext* p) const {
    if (p) avformat_close_input(&p);
}
void OutputFormatContextDeleter::operator()(AVFormatContext* p) const {
    if (!p) return;
    if (p->oformat && !(p->oformat->flags & AVFMT_NOFILE)) avio_closep(&p->pb);
    avformat_free_context(p);
}
void CodecContextDeleter::operator()(AVCodecContext* p) const {
    if (p) avcodec_free_context(&p);
}
void FrameDeleter::operator()(AVFrame* p) const {
    if (p) av_frame_free(&p);
}
void PacketDeleter::operator()(AVPacket* p) const {
    if (p) av_packet_free(&p);
}
void SwsContextDeleter::operator()(SwsContext* p) const { sws_freeContext(p); }
void SwrContextDeleter::operator()(SwrContext* p) const {
    if (p) swr_free(&p);
}

FramePtr makeFrame() {
    FramePtr f(av_frame_alloc());
    if (!f) throw std::bad_alloc();
    return f;
}

PacketPtr makePacket() {
    PacketPtr p(av_packet_alloc());
    if (!p) throw std::bad_alloc();
    return p;
}

FormatContextPtr openInput(const std::filesystem::path& path, MediaKind kind) {
    quietLibraries();
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) throw MediaOpenError(files::reason(ec), false);
    // A pipe or a device would be read forever, a folder not at all.
    std::filesystem::file_status status = std::filesystem::status(absolute, ec);
    if (ec) throw MediaOpenError(errorText(AVERROR(ec.value())), false);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw MediaOpenError("not a regular file", true);
    const std::string url = "file:" + absolute.string();

    defaultIoOpen();
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) throw std::bad_alloc();
    raw->io_open = openOnlyTheFile;
    raw->opaque = nullptr;

    DictionaryOwner options;
    av_dict_set(&options.dict, "protocol_whitelist", "file", 0);
    av_dict_set(&options.dict, "format_whitelist", std::string(formatWhitelist(kind)).c_str(), 0);

    // On failure avformat_open_input frees the context itself.
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options.dict);
    if (rc < 0) {
        // Not recognised, or recognised as a container this kind does not accept.
        bool notMedia = rc == AVERROR_INVALIDDATA || rc == AVERROR(EINVAL) || rc == AVERROR(EPERM) ||
                        rc == AVERROR_DEMUXER_NOT_FOUND || rc == AVERROR_EOF;
        throw MediaOpenError(errorText(rc), notMedia);
    }
    return FormatContextPtr(raw);
}

bool isPictureStream(const AVStream& stream) {
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC);
}

void findMissingPictureSizes(AVFormatContext& context, const std::filesystem::path& path, MediaKind kind) {
    const auto sizeMissing = [](const AVStream& st) {
        return isPictureStream(st) && (st.codecpar->width <= 0 || st.codecpar->height <= 0);
    };
    bool anyMissing = false;
    for (unsigned i = 0; i < context.nb_streams; ++i) anyMissing = anyMissing || sizeMissing(*context.streams[i]);
    if (!anyMissing) return;

    // A context of its own: what FFmpeg reads while it looks (packets kept for later, parsers,
    // parameters of the other streams it revises) stays out of the one the caller reads.
    FormatContextPtr look;
    try {
        look = openInput(path, kind);
    } catch (const MediaOpenError&) {
        return;  // the file went away meanwhile: the size stays unknown
    }
    if (look->nb_streams != context.nb_streams) return;
    // Every stream is looked at (one left out would never get its parameters, and the search would
    // run to its limits); it ends as soon as each has them, usually after the first picture.
    look->probesize = int64_t(16) << 20;
    look->max_analyze_duration = int64_t(5) * AV_TIME_BASE;
    look->fps_probe_size = 0;  // frame rates are not asked for
    if (avformat_find_stream_info(look.get(), nullptr) < 0) return;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        AVCodecParameters& into = *context.streams[i]->codecpar;
        const AVCodecParameters& found = *look->streams[i]->codecpar;
        if (!sizeMissing(*context.streams[i]) || found.codec_id != into.codec_id) continue;
        if (found.width > 0 && found.height > 0) {
            into.width = found.width;
            into.height = found.height;
        }
    }
}

void setSliceThreads(SwsContext* context, int threads) {
    av_opt_set_int(context, "threads", threads > 0 ? threads : int(usableCores()), 0);
}

}  // namespace reelcore::platform
