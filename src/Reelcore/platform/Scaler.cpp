#include "Reelcore/platform/Scaler.h"

#include <vector>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace reelcore {

namespace {

struct Key {
    int srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags;
    friend bool operator==(const Key&, const Key&) = default;
};

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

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
    FramePtr source{av_frame_alloc()};
    FramePtr target{av_frame_alloc()};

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
        av_opt_set_int(c, "threads", threads, 0);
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

bool usable(const YuvPlanes& p) {
    return p.width > 0 && p.height > 0 && p.data[0] && p.data[1] && p.data[2] && p.linesize[0] > 0 &&
           p.linesize[1] > 0 && p.linesize[2] > 0;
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
    if (source.empty() || !usable(into)) return false;
    if (!impl_->wrapImage(impl_->source.get(), source) || !impl_->wrapYuv(impl_->target.get(), into)) return false;
    return impl_->run({source.width(), source.height(), AV_PIX_FMT_BGRA, into.width, into.height, AV_PIX_FMT_YUV420P,
                       swsFlags(ScaleFilter::lanczos)});
}

bool Scaler::toRgba(const YuvPlanes& source, RgbaImage& into) {
    if (!usable(source) || into.empty()) return false;
    if (!impl_->wrapYuv(impl_->source.get(), source) || !impl_->wrapImage(impl_->target.get(), into)) return false;
    return impl_->run({source.width, source.height, AV_PIX_FMT_YUV420P, into.width(), into.height(), AV_PIX_FMT_BGRA,
                       swsFlags(ScaleFilter::lanczos)});
}

}  // namespace reelcore
