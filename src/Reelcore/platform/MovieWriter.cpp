#include "Reelcore/platform/MovieWriter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <system_error>

#include <fmt/format.h>

#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/Media.h"
#include "Reelcore/platform/PictureConverter.h"
#include "Reelcore/platform/TextUtil.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace reelcore::platform {

namespace fs = std::filesystem;

namespace {

// An output context owns its file handle; closing it is the only clean-up before freeing.
struct OutputContextDeleter {
    void operator()(AVFormatContext* s) const {
        if (!s) return;
        if (s->pb) avio_closep(&s->pb);
        avformat_free_context(s);
    }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

struct Dictionary {
    AVDictionary* dict = nullptr;
    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() { av_dict_free(&dict); }
    void set(const char* key, const std::string& value) { av_dict_set(&dict, key, value.c_str(), 0); }
    // The first option the component did not take, when there is one.
    std::optional<std::string> leftover() const {
        const AVDictionaryEntry* e = av_dict_get(dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
        if (!e) return std::nullopt;
        return std::string(e->key);
    }
};

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

[[noreturn]] void fail(const std::string& text) { throw MovieWriteError(text); }

void check(int rc, const char* what) {
    if (rc < 0) fail(std::string(what) + ": " + errorText(rc));
}

}  // namespace

struct MovieWriter::State {
    fs::path path;       // where the finished movie goes
    fs::path temporary;  // where it is written until then, hidden beside it
    Settings settings;
    OutputContextPtr output;
    CodecContextPtr video;
    CodecContextPtr audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    bool created = false;   // the temporary file exists because of this writer
    bool finished = false;
    bool cancelled = false;

    // Guards the muxer and the first failure; each encoder belongs to one appending thread.
    std::mutex mutex;
    std::optional<std::string> failure;

    // Video side.
    PictureConverter converter;
    FramePtr picture = makeFrame();  // yuv420p, for the caller's BGRA pictures; made on first use
    FramePtr borrowed = makeFrame(); // the caller's BGRA pixels
    FramePtr lent = makeFrame();     // the caller's yuv420p planes, as the encoder takes them
    PacketPtr videoPacket = makePacket();
    int64_t videoIndex = 0;

    // Audio side.
    SwrContextPtr resampler;
    FramePtr samples = makeFrame();  // planar float, one encoder frame
    int filled = 0;
    PacketPtr audioPacket = makePacket();
    PacketPtr heldAudio = makePacket();
    int64_t audioIndex = 0;  // PCM frames taken
    int64_t audioPts = 0;    // PCM frames sent to the encoder

    explicit State(const Settings& s) : settings(s), converter(s.conversionThreads) {}

    // Records the first failure and throws it; later calls report the first one again.
    [[noreturn]] void failWith(const std::string& text) {
        std::string first;
        {
            std::lock_guard lock(mutex);
            if (!failure) failure = text;
            first = *failure;
        }
        fail(first);
    }

    void checkStep(int rc, const char* what) {
        if (rc < 0) failWith(fmt::format("{}: {}", what, errorText(rc)));
    }

    void throwIfFailed() {
        std::lock_guard lock(mutex);
        if (failure) fail(*failure);
    }

    void write(AVPacket* packet, AVCodecContext* encoder, AVStream* stream) {
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        std::unique_lock lock(mutex);
        const int rc = av_interleaved_write_frame(output.get(), packet);
        lock.unlock();
        av_packet_unref(packet);
        checkStep(rc, "writing the movie");
    }

    // Hands every packet the encoder has ready to the muxer, which interleaves the tracks.
    // Returns false at the encoder's end. The newest audio packet is held back until the
    // next one comes, so that the last one can be given its true length.
    bool drain(AVCodecContext* encoder, AVStream* stream, AVPacket* packet, bool isVideo) {
        for (;;) {
            int rc = avcodec_receive_packet(encoder, packet);
            if (rc == AVERROR(EAGAIN)) return true;
            if (rc == AVERROR_EOF) return false;
            checkStep(rc, isVideo ? "H.264 encoder" : "AAC encoder");
            if (isVideo) {
                // Constant frame rate: every picture lasts one tick of the encoder's time base.
                packet->duration = 1;
                write(packet, encoder, stream);
            } else {
                if (heldAudio->data) write(heldAudio.get(), encoder, stream);
                av_packet_move_ref(heldAudio.get(), packet);
            }
        }
    }

    // The encoder can give its last packet a sample too few; the track must end exactly
    // after the samples it was given.
    void writeLastAudio() {
        if (!heldAudio->data) return;
        if (heldAudio->pts != AV_NOPTS_VALUE && audioPts > heldAudio->pts)
            heldAudio->duration = audioPts - heldAudio->pts;
        write(heldAudio.get(), audio.get(), audioStream);
    }

    void encodeVideo(const AVFrame* frame) {
        checkStep(avcodec_send_frame(video.get(), frame), "H.264 encoder");
        drain(video.get(), videoStream, videoPacket.get(), true);
    }

    void encodeAudio(const AVFrame* frame) {
        checkStep(avcodec_send_frame(audio.get(), frame), "AAC encoder");
        drain(audio.get(), audioStream, audioPacket.get(), false);
    }

    void sendSamples() {
        samples->nb_samples = filled;
        samples->pts = audioPts;
        audioPts += filled;
        filled = 0;
        encodeAudio(samples.get());
    }

    void flush(AVCodecContext* encoder, AVStream* stream, AVPacket* packet, bool isVideo) {
        checkStep(avcodec_send_frame(encoder, nullptr), isVideo ? "H.264 encoder" : "AAC encoder");
        while (drain(encoder, stream, packet, isVideo)) {
        }
    }

    void openVideo() {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) fail("no H.264 encoder (libx264) in this FFmpeg");
        video.reset(avcodec_alloc_context3(codec));
        if (!video) throw std::bad_alloc();
        const Settings& s = settings;
        AVCodecContext* c = video.get();
        c->width = settings.width;
        c->height = settings.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = AVRational{1, s.frameRate};
        c->framerate = AVRational{s.frameRate, 1};
        c->sample_aspect_ratio = AVRational{1, 1};
        c->bit_rate = s.videoBitRate;
        c->rc_max_rate = s.maxBitRate;
        c->rc_buffer_size = int(s.bufferSize);
        c->gop_size = int(s.keyFrameInterval);
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        c->thread_count = settings.encoderThreads;
        Dictionary options;
        options.set("preset", settings.preset);
        options.set("profile", "high");
        options.set("level", "4.0");
        options.set("coder", "cabac");
        // High profile whatever the preset: the fastest presets would drop to Main without
        // the 8×8 transform.
        options.set("x264-params", "8x8dct=1");
        check(avcodec_open2(c, codec, &options.dict), "H.264 encoder");
        if (auto key = options.leftover()) fail("H.264 encoder: unknown option " + *key);

        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = settings.width;
        picture->height = settings.height;
        tagBt709(*picture);
    }

    static void tagBt709(AVFrame& f) {
        f.color_primaries = AVCOL_PRI_BT709;
        f.color_trc = AVCOL_TRC_BT709;
        f.colorspace = AVCOL_SPC_BT709;
        f.color_range = AVCOL_RANGE_MPEG;
    }

    void openAudio() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) fail("no AAC encoder in this FFmpeg");
        audio.reset(avcodec_alloc_context3(codec));
        if (!audio) throw std::bad_alloc();
        const Settings& s = settings;
        const int rate = int(std::lround(s.audioSampleRate));
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVCodecContext* c = audio.get();
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = rate;
        check(av_channel_layout_copy(&c->ch_layout, &stereo), "AAC encoder");
        c->bit_rate = s.audioBitRate;
        c->profile = FF_PROFILE_AAC_LOW;
        c->time_base = AVRational{1, rate};
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(c, codec, nullptr), "AAC encoder");

        SwrContext* swr = nullptr;
        check(swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLTP, rate, &stereo, AV_SAMPLE_FMT_S16, rate, 0,
                                  nullptr),
              "audio conversion");
        resampler.reset(swr);
        check(swr_init(swr), "audio conversion");

        samples->format = AV_SAMPLE_FMT_FLTP;
        samples->sample_rate = rate;
        samples->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
        check(av_channel_layout_copy(&samples->ch_layout, &stereo), "audio frame");
        check(av_frame_get_buffer(samples.get(), 0), "audio frame");
    }

    AVStream* addStream(AVCodecContext* encoder) {
        AVStream* st = avformat_new_stream(output.get(), nullptr);
        if (!st) throw std::bad_alloc();
        check(avcodec_parameters_from_context(st->codecpar, encoder), "movie track");
        st->time_base = encoder->time_base;
        return st;
    }

    void open(const fs::path& target, std::string_view muxer) {
        const Settings& s = settings;
        if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2)
            fail("the picture size must be even and positive");
        if (s.frameRate <= 0 || s.videoBitRate <= 0 || s.maxBitRate < s.videoBitRate || s.bufferSize <= 0 ||
            s.bufferSize > INT32_MAX || s.keyFrameInterval <= 0 || s.keyFrameInterval > INT32_MAX ||
            s.audioBitRate <= 0 || !(s.audioSampleRate >= 8000 && s.audioSampleRate <= 96000))
            fail("unusable encoding settings");
        std::error_code ec;
        path = fs::absolute(target, ec);
        if (ec) fail("can't create " + text::escapedControls(target.string()) + ": " + files::reason(ec));
        // The movie takes the output's name only once it is finished: an earlier file there stays
        // whole until then, and an interrupted write leaves nothing under that name.
        try {
            temporary = files::createTemporaryBeside(path);
        } catch (const files::WriteError& e) {
            fail("can't create " + text::escapedControls(path.string()) + ": " + e.reason());
        }
        created = true;
        const std::string url = "file:" + temporary.string();

        AVFormatContext* raw = nullptr;
        check(avformat_alloc_output_context2(&raw, nullptr, std::string(muxer).c_str(), url.c_str()), "muxer");
        output.reset(raw);
        output->protocol_whitelist = av_strdup("file");  // also for the second pass of faststart
        if (!output->protocol_whitelist) throw std::bad_alloc();
        // Wait for both tracks however far one thread runs ahead, so the file is always
        // interleaved by time.
        output->max_interleave_delta = 0;

        openVideo();
        openAudio();
        videoStream = addStream(video.get());
        audioStream = addStream(audio.get());

        Dictionary ioOptions;
        ioOptions.set("protocol_whitelist", "file");
        int rc = avio_open2(&output->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &ioOptions.dict);
        if (rc < 0) fail("can't create " + text::escapedControls(path.string()) + ": " + errorText(rc));

        Dictionary muxOptions;
        muxOptions.set("movflags", "+faststart");
        muxOptions.set("video_track_timescale", "600");
        // The movie's clock too, as other writers keep it: a track length of n/30 s or
        // n/44100 × 1470 s is then exact in the edit lists.
        muxOptions.set("movie_timescale", "600");
        check(avformat_write_header(output.get(), &muxOptions.dict), "movie header");
        if (auto key = muxOptions.leftover()) fail("muxer: unknown option " + *key);
    }

    // Closes whatever is open and deletes the unfinished file.
    void discard() noexcept {
        output.reset();
        video.reset();
        audio.reset();
        if (created) {
            std::error_code ec;
            fs::remove(temporary, ec);
            created = false;
        }
    }
};

std::optional<std::string_view> MovieWriter::containerFor(const fs::path& path) {
    const std::string ext = lowercased(path.extension().string());
    if (ext == ".mp4") return "mp4";
    if (ext == ".mov") return "mov";
    if (ext == ".m4v") return "ipod";
    return std::nullopt;
}

MovieWriter::MovieWriter(const fs::path& path, const Settings& settings) : state_(std::make_unique<State>(settings)) {
    quietLibraries();
    auto muxer = containerFor(path);
    if (!muxer) fail("unsupported output type " + path.extension().string());
    try {
        state_->open(path, *muxer);
    } catch (...) {
        state_->discard();
        throw;
    }
}

MovieWriter::~MovieWriter() { cancel(); }

const fs::path& MovieWriter::path() const { return state_->path; }
int64_t MovieWriter::videoFrames() const { return state_->videoIndex; }
int64_t MovieWriter::audioFrames() const { return state_->audioIndex; }

void MovieWriter::appendVideo(const uint8_t* bgra, int stride) {
    State& s = *state_;
    s.throwIfFailed();
    if (!bgra || stride < s.settings.width * 4) throw std::invalid_argument("appendVideo: no picture");
    if (!s.picture->buf[0]) s.checkStep(av_frame_get_buffer(s.picture.get(), 0), "video frame");
    s.checkStep(av_frame_make_writable(s.picture.get()), "video frame");
    s.checkStep(borrowPixels(*s.borrowed, bgra, stride, s.settings.width, s.settings.height, AV_PIX_FMT_BGRA),
                "video frame");
    int rc = s.converter.convert(*s.borrowed, *s.picture, SWS_BICUBIC);
    av_frame_unref(s.borrowed.get());
    s.checkStep(rc, "video conversion");
    s.picture->pts = s.videoIndex++;
    s.encodeVideo(s.picture.get());
}

void MovieWriter::appendVideo(const Yuv420pPicture& picture) {
    State& s = *state_;
    s.throwIfFailed();
    for (int i = 0; i < 3; ++i)
        if (!picture.planes[i]) throw std::invalid_argument("appendVideo: no picture");
    // x264 copies a picture into its own frames as it takes it, so the caller's planes are lent
    // to it as they are, in a buffer that frees nothing. Should the encoder still hold them once
    // it is drained, the caller could not reuse them: that fails the movie rather than corrupt it.
    AVFrame& f = *s.lent;
    s.checkStep(borrowPixels(f, picture.planes, picture.strides, 3, s.settings.width, s.settings.height,
                             AV_PIX_FMT_YUV420P),
                "video frame");
    State::tagBt709(f);
    f.pts = s.videoIndex++;
    bool kept = false;
    try {
        s.encodeVideo(&f);
        kept = av_buffer_get_ref_count(f.buf[0]) > 1;
    } catch (...) {
        av_frame_unref(&f);
        throw;
    }
    av_frame_unref(&f);
    if (kept) s.failWith("H.264 encoder: it kept a picture it was lent");
}

void MovieWriter::appendAudio(const int16_t* pcm, size_t frames) {
    State& s = *state_;
    s.throwIfFailed();
    if (frames > 0 && !pcm) throw std::invalid_argument("appendAudio: no samples");
    const int frameSize = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    while (frames > 0) {
        if (s.filled == 0) {
            s.samples->nb_samples = frameSize;
            s.checkStep(av_frame_make_writable(s.samples.get()), "audio frame");
        }
        const int take = int(std::min<size_t>(frames, size_t(frameSize - s.filled)));
        uint8_t* out[2] = {s.samples->data[0] + size_t(s.filled) * sizeof(float),
                           s.samples->data[1] + size_t(s.filled) * sizeof(float)};
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pcm)};
        const int converted = swr_convert(s.resampler.get(), out, take, in, take);
        s.checkStep(converted, "audio conversion");
        if (converted != take) s.failWith("audio conversion: samples lost");
        s.filled += take;
        s.audioIndex += take;
        pcm += size_t(take) * 2;
        frames -= size_t(take);
        if (s.filled == frameSize) s.sendSamples();
    }
}

void MovieWriter::finish() {
    State& s = *state_;
    if (s.finished) return;
    if (s.cancelled) fail("the movie was cancelled");
    s.throwIfFailed();
    if (s.filled > 0) s.sendSamples();
    s.flush(s.video.get(), s.videoStream, s.videoPacket.get(), true);
    s.flush(s.audio.get(), s.audioStream, s.audioPacket.get(), false);
    s.writeLastAudio();
    s.checkStep(av_write_trailer(s.output.get()), "finishing the movie");
    s.checkStep(avio_closep(&s.output->pb), "closing the movie");
    try {
        files::replaceWithTemporary(s.temporary, s.path);
    } catch (const files::WriteError& e) {
        s.failWith("moving the movie into place: " + files::reason(e.code()));
    }
    s.created = false;
    s.finished = true;
}

void MovieWriter::cancel() noexcept {
    State& s = *state_;
    if (s.finished || s.cancelled) return;
    s.cancelled = true;
    s.discard();
}

}  // namespace reelcore::platform
