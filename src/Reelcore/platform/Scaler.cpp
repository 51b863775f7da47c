#include "Reelcore/platform/Scaler.h"

#include "Reelcore/platform/Media.h"
#include "Reelcore/platform/VideoDecoder.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace reelcore::platform {

namespace {

// H.264's chroma siting: level with the first of each pair of columns, halfway down each pair of rows.
constexpr int chromaLeft = 0, chromaMiddle = 128;

struct Key {
    int srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags;
    // Where a Y′CbCr destination's chroma samples sit, in 1/256 of a luma pixel from the left and
    // the top. A Y′CbCr source's sit as H.264 has them.
    int dstChromaX = chromaLeft, dstChromaY = chromaMiddle;
    friend bool operator==(const Key&, const Key&) = default;
};

void noFree(void*, uint8_t*) {}

// Points `frame` at caller-owned planes. sws_scale_frame wants reference-counted frames, so the
// planes are wrapped in a buffer that frees nothing.
bool wrap(AVFrame* frame, AVPixelFormat format, int width, int height, uint8_t* const data[], const int linesize[],
          int planes, size_t bytes) {
    av_frame_unref(frame);
    frame->format = format;
    frame->width = width;
    frame->height = height;
    for (int i = 0; i < planes; ++i) {
        frame->data[i] = data[i];
        frame->linesize[i] = linesize[i];
    }
    frame->buf[0] = av_buffer_create(data[0], bytes, noFree, nullptr, 0);
    return frame->buf[0] != nullptr;
}

}  // namespace

struct Scaler::Impl {
    int threads = 1;
    struct Entry {
        Key key;
        SwsContext* context;
    };
    std::vector<Entry> contexts;  // most recently used last
    FramePtr source = makeFrame();
    FramePtr target = makeFrame();

    ~Impl() {
        for (auto& e : contexts) sws_freeContext(e.context);
    }

    SwsContext* context(const Key& key) {
        for (size_t i = 0; i < contexts.size(); ++i) {
            if (contexts[i].key == key) {
                Entry e = contexts[i];
                contexts.erase(contexts.begin() + ptrdiff_t(i));
                contexts.push_back(e);
                return e.context;
            }
        }
        SwsContext* c = sws_alloc_context();
        if (!c) return nullptr;
        av_opt_set_int(c, "srcw", key.srcW, 0);
        av_opt_set_int(c, "srch", key.srcH, 0);
        av_opt_set_int(c, "src_format", key.srcFormat, 0);
        av_opt_set_int(c, "dstw", key.dstW, 0);
        av_opt_set_int(c, "dsth", key.dstH, 0);
        av_opt_set_int(c, "dst_format", key.dstFormat, 0);
        av_opt_set_int(c, "sws_flags", key.flags, 0);
        setSliceThreads(c, threads);
        // libswscale would take the chroma of 4:2:0 as centred between its luma pixels.
        if (key.srcFormat == AV_PIX_FMT_YUV420P) {
            av_opt_set_int(c, "src_h_chr_pos", chromaLeft, 0);
            av_opt_set_int(c, "src_v_chr_pos", chromaMiddle, 0);
        }
        if (key.dstFormat == AV_PIX_FMT_YUV420P) {
            av_opt_set_int(c, "dst_h_chr_pos", key.dstChromaX, 0);
            av_opt_set_int(c, "dst_v_chr_pos", key.dstChromaY, 0);
        }
        if (sws_init_context(c, nullptr, nullptr) < 0) {
            sws_freeContext(c);
            return nullptr;
        }
        // BT.709 on both sides (the default is BT.601); Y′CbCr in limited range, RGB in full range.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        bool srcYuv = key.srcFormat == AV_PIX_FMT_YUV420P, dstYuv = key.dstFormat == AV_PIX_FMT_YUV420P;
        sws_setColorspaceDetails(c, bt709, srcYuv ? 0 : 1, bt709, dstYuv ? 0 : 1, 0, 1 << 16, 1 << 16);
        if (contexts.size() >= 4) {
            sws_freeContext(contexts.front().context);
            contexts.erase(contexts.begin());
        }
        contexts.push_back({key, c});
        return c;
    }

    bool run(const Key& key) {
        SwsContext* c = context(key);
        bool ok = c && sws_scale_frame(c, target.get(), source.get()) >= 0;
        av_frame_unref(source.get());
        av_frame_unref(target.get());
        return ok;
    }

    bool wrapImage(AVFrame* frame, const RgbaImage& image) {
        uint8_t* data[1] = {const_cast<uint8_t*>(image.data())};
        int linesize[1] = {int(image.stride())};
        return wrap(frame, AV_PIX_FMT_BGRA, image.width(), image.height(), data, linesize, 1,
                    size_t(image.stride()) * size_t(image.height()));
    }

    bool wrapYuv(AVFrame* frame, const YuvPlanes& p) {
        // The buffer only stands for the frame's lifetime; its size is the Y plane's.
        return wrap(frame, AV_PIX_FMT_YUV420P, p.width, p.height, p.data, p.linesize, 3,
                    size_t(p.linesize[0]) * size_t(p.height));
    }
};

namespace {

int swsFlags(ScaleFilter filter) {
    // Full chroma in and out and accurate rounding: RGB scaling goes through swscale's internal
    // Y′CbCr, which must not lose colour resolution on the way.
    int quality = SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND;
    return quality | (filter == ScaleFilter::lanczos ? SWS_LANCZOS : SWS_BILINEAR);
}

}  // namespace

Scaler::Scaler(int threads) : impl_(std::make_unique<Impl>()) { impl_->threads = threads < 0 ? 1 : threads; }

Scaler::~Scaler() = default;

bool Scaler::scale(const RgbaImage& source, RgbaImage& into, ScaleFilter filter) {
    if (source.empty() || into.empty()) return false;
    if (!impl_->wrapImage(impl_->source.get(), source) || !impl_->wrapImage(impl_->target.get(), into)) return false;
    return impl_->run({source.width(), source.height(), AV_PIX_FMT_BGRA, into.width(), into.height(), AV_PIX_FMT_BGRA,
                       swsFlags(filter)});
}

bool Scaler::toYuv(const RgbaImage& source, const YuvPlanes& into) {
    if (source.empty() || !into.usable()) return false;
    if (!impl_->wrapImage(impl_->source.get(), source) || !impl_->wrapYuv(impl_->target.get(), into)) return false;
    return impl_->run({source.width(), source.height(), AV_PIX_FMT_BGRA, into.width, into.height, AV_PIX_FMT_YUV420P,
                       swsFlags(ScaleFilter::lanczos)});
}

bool Scaler::toRgba(const YuvPlanes& source, RgbaImage& into, ScaleFilter filter) {
    if (!source.usable() || into.empty()) return false;
    if (!impl_->wrapYuv(impl_->source.get(), source) || !impl_->wrapImage(impl_->target.get(), into)) return false;
    return impl_->run({source.width, source.height, AV_PIX_FMT_YUV420P, into.width(), into.height(), AV_PIX_FMT_BGRA,
                       swsFlags(filter)});
}

namespace {

Key yuvScaleKey(const YuvPlanes& source, const YuvPlanes& into, bool oddX, bool oddY) {
    // One luma pixel left of or above the picture's own grid, in 1/256 of a pixel.
    const int x = oddX ? chromaLeft - 256 : chromaLeft, y = oddY ? chromaMiddle - 256 : chromaMiddle;
    return {source.width, source.height, AV_PIX_FMT_YUV420P, into.width, into.height, AV_PIX_FMT_YUV420P,
            SWS_LANCZOS | SWS_ACCURATE_RND, x, y};
}

}  // namespace

bool Scaler::scale(const YuvPlanes& source, const YuvPlanes& into, bool oddX, bool oddY) {
    if (!source.usable() || !into.usable()) return false;
    if (!impl_->wrapYuv(impl_->source.get(), source) || !impl_->wrapYuv(impl_->target.get(), into)) return false;
    return impl_->run(yuvScaleKey(source, into, oddX, oddY));
}

bool Scaler::scale(const YuvPlanes& source, const YuvPlanes& top, const YuvPlanes& into, bool oddX, bool oddY) {
    if (!source.usable() || !into.usable() || !top.usable()) return false;
    if (top.width != source.width || top.height % 2 != 0 || top.height > source.height) return false;
    // The whole picture first, as it is (threaded when the Scaler is)...
    if (!scale(source, into, oddX, oddY)) return false;
    // ...then the output rows the replaced rows reach, again. libswscale takes a picture in slices
    // from the top down and writes each output row once the rows its filter needs are in, so the
    // replaced rows and the source's own below them can come from different places; feeding stops
    // once every row reached is written. Lanczos reaches 3 output rows' spacing either side, twice
    // that in luma rows for chroma; the rows fed below the top leave that a wide margin.
    SwsContext* c = impl_->context(yuvScaleKey(source, into, oddX, oddY));
    if (!c) return false;
    const int spacing = (source.height + into.height - 1) / into.height;
    const int reach = std::min(source.height - top.height, 8 * (3 * std::max(spacing, 1) + 2));
    if (sws_scale(c, top.data, top.linesize, 0, top.height, into.data, into.linesize) < 0) return false;
    if (reach > 0) {
        const uint8_t* below[3];
        for (int p = 0; p < 3; ++p)
            below[p] = source.data[p] + ptrdiff_t(p == 0 ? top.height : top.height / 2) * source.linesize[p];
        if (sws_scale(c, below, source.linesize, top.height, reach, into.data, into.linesize) < 0) return false;
    }
    return true;
}

std::optional<YuvPlanes> encoderPlanes(const platform::VideoFrame& frame) {
    const AVFrame& f = frame.avFrame();
    if (f.format != AV_PIX_FMT_YUV420P || f.color_range == AVCOL_RANGE_JPEG) return std::nullopt;
    if (f.colorspace != AVCOL_SPC_BT709 && f.colorspace != AVCOL_SPC_UNSPECIFIED) return std::nullopt;
    if (f.chroma_location != AVCHROMA_LOC_LEFT && f.chroma_location != AVCHROMA_LOC_UNSPECIFIED) return std::nullopt;
    YuvPlanes planes;
    for (int i = 0; i < 3; ++i) {
        planes.data[i] = f.data[i];
        planes.linesize[i] = f.linesize[i];
    }
    planes.width = f.width;
    planes.height = f.height;
    if (!planes.usable()) return std::nullopt;
    return planes;
}

}  // namespace reelcore::platform
