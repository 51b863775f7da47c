#include "Reelcore/platform/PictureConverter.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <utility>

namespace reelcore::platform {

namespace {

bool isRGB(int format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(format));
    return desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
}

// The colour matrix of a YUV picture for libswscale: the frame's own tag, BT.709 when untagged.
int colourSpace(const AVFrame& frame) {
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709:
        case AVCOL_SPC_FCC:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_SMPTE240M:
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return frame.colorspace;
        default: return AVCOL_SPC_BT709;
    }
}

// 1 for full range. The JPEG pixel formats are full range whatever the tag says.
int fullRange(const AVFrame& frame) {
    if (isRGB(frame.format)) return 1;
    switch (frame.format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P: return 1;
        default: return frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    }
}

// Where the chroma samples of a subsampled Y′CbCr picture sit, in 1/256 of a luma pixel from the
// left and the top: the frame's own tag, else where H.264, HEVC and MPEG-2 put them (level with
// the first of each pair of columns, halfway down each pair of rows). -1 for an axis that is not
// subsampled (libswscale's own choice, which then shifts nothing).
std::pair<int, int> chromaSite(const AVFrame& frame) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    if (!desc || isRGB(frame.format) || desc->nb_components < 3) return {-1, -1};
    int x = 0, y = 128;
    switch (frame.chroma_location) {
        case AVCHROMA_LOC_CENTER: x = 128; break;
        case AVCHROMA_LOC_TOPLEFT: y = 0; break;
        case AVCHROMA_LOC_TOP: x = 128, y = 0; break;
        case AVCHROMA_LOC_BOTTOMLEFT: y = 256; break;
        case AVCHROMA_LOC_BOTTOM: x = 128, y = 256; break;
        default: break;
    }
    return {desc->log2_chroma_w ? x : -1, desc->log2_chroma_h ? y : -1};
}

void freeNothing(void*, uint8_t*) {}

}  // namespace

PictureConverter::PictureConverter(int threads) : threads_(threads) {}
PictureConverter::PictureConverter(PictureConverter&&) noexcept = default;
PictureConverter& PictureConverter::operator=(PictureConverter&&) noexcept = default;
PictureConverter::~PictureConverter() = default;

int PictureConverter::convert(const AVFrame& src, AVFrame& dst, int swsFlags) {
    const auto [chromaX, chromaY] = chromaSite(src);
    const auto [dstChromaX, dstChromaY] = chromaSite(dst);
    Key key{src.width, src.height, src.format, colourSpace(src), fullRange(src), chromaX, chromaY,
            dst.width, dst.height, dst.format, colourSpace(dst), fullRange(dst), dstChromaX, dstChromaY, swsFlags};
    if (!context_ || !(key == key_)) {
        context_.reset();
        SwsContextPtr c(sws_alloc_context());
        if (!c) return AVERROR(ENOMEM);
        av_opt_set_int(c.get(), "srcw", src.width, 0);
        av_opt_set_int(c.get(), "srch", src.height, 0);
        av_opt_set_int(c.get(), "src_format", src.format, 0);
        av_opt_set_int(c.get(), "dstw", dst.width, 0);
        av_opt_set_int(c.get(), "dsth", dst.height, 0);
        av_opt_set_int(c.get(), "dst_format", dst.format, 0);
        av_opt_set_int(c.get(), "sws_flags", swsFlags, 0);
        setSliceThreads(c.get(), threads_);
        const std::pair<const char*, int> sites[] = {{"src_h_chr_pos", chromaX},
                                                     {"src_v_chr_pos", chromaY},
                                                     {"dst_h_chr_pos", dstChromaX},
                                                     {"dst_v_chr_pos", dstChromaY}};
        for (const auto& [name, site] : sites)
            if (site >= 0) av_opt_set_int(c.get(), name, site, 0);
        if (int rc = sws_init_context(c.get(), nullptr, nullptr); rc < 0) return rc;
        // libswscale assumes BT.601 unless told otherwise; set both sides (it passes the
        // details on to its slice contexts).
        const bool yuvIn = !isRGB(src.format), yuvOut = !isRGB(dst.format);
        if (yuvIn || yuvOut) {
            int* inverse = nullptr;
            int* table = nullptr;
            int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
            sws_getColorspaceDetails(c.get(), &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                     &saturation);
            sws_setColorspaceDetails(c.get(), sws_getCoefficients(yuvIn ? key.srcSpace : key.dstSpace), key.srcRange,
                                     sws_getCoefficients(yuvOut ? key.dstSpace : key.srcSpace), key.dstRange,
                                     brightness, contrast, saturation);
        }
        context_ = std::move(c);
        key_ = key;
    }
    return sws_scale_frame(context_.get(), &dst, &src);
}

int borrowPixels(AVFrame& frame, const uint8_t* data, int stride, int width, int height, int format) {
    return borrowPixels(frame, &data, &stride, 1, width, height, format);
}

int borrowPixels(AVFrame& frame, const uint8_t* const data[], const int strides[], int planes, int width, int height,
                 int format) {
    av_frame_unref(&frame);
    auto* first = const_cast<uint8_t*>(data[0]);
    frame.buf[0] = av_buffer_create(first, size_t(strides[0]) * size_t(height), freeNothing, nullptr, 0);
    if (!frame.buf[0]) return AVERROR(ENOMEM);
    for (int i = 0; i < planes; ++i) {
        frame.data[i] = const_cast<uint8_t*>(data[i]);
        frame.linesize[i] = strides[i];
    }
    frame.width = width;
    frame.height = height;
    frame.format = format;
    return 0;
}

bool hasAlpha(const AVFrame& frame) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    return !desc || (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

}  // namespace reelcore::platform
