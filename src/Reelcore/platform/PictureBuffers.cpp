#include "Reelcore/platform/PictureBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace reelcore::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Rows start on this boundary, and so does every plane; SIMD code may read this far past a plane.
constexpr int rowAlign = 64;
constexpr size_t planePadding = 64 + 16;
// Large pages are this big and start on this boundary.
constexpr size_t largePage = size_t(2) << 20;
// Memory let go by decoders is kept for others up to this much, and for at most this long.
constexpr size_t keptLimit = size_t(192) << 20;
constexpr auto keptFor = std::chrono::seconds(10);

size_t pageSize() {
    static const size_t size = size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    return size;
}

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Fresh zeroed memory from the system, starting on a large-page boundary so that the system can
// back it with large pages: one fault for 2 MB instead of one per 4 KB.
void* mapBlock(size_t size) {
    const size_t reach = size + largePage;
    void* p = mmap(nullptr, reach, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = roundUp(begin, largePage);
    if (start > begin) munmap(p, start - begin);
    const uintptr_t end = start + size;
    if (begin + reach > end) munmap(reinterpret_cast<void*>(end), begin + reach - end);
    void* block = reinterpret_cast<void*>(start);
    madvise(block, size, MADV_HUGEPAGE);  // a hint; without it the memory works the same
    return block;
}

// Blocks that decoders let go of, by size, for the next decoder to take.
class KeptBlocks {
public:
    void* take(size_t size) {
        std::lock_guard lock(mutex_);
        dropOld(Clock::now());
        const auto it = blocks_.find(size);
        if (it == blocks_.end()) return nullptr;
        void* block = it->second.block;
        blocks_.erase(it);
        bytes_ -= size;
        return block;
    }

    void give(void* block, size_t size) {
        {
            std::lock_guard lock(mutex_);
            const auto now = Clock::now();
            dropOld(now);
            if (bytes_ + size <= keptLimit) {
                blocks_.emplace(size, Kept{block, now});
                bytes_ += size;
                return;
            }
        }
        munmap(block, size);
    }

    size_t bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    struct Kept {
        void* block;
        Clock::time_point since;
    };

    void dropOld(Clock::time_point now) {
        for (auto it = blocks_.begin(); it != blocks_.end();) {
            if (now - it->second.since < keptFor) {
                ++it;
                continue;
            }
            munmap(it->second.block, it->first);
            bytes_ -= it->first;
            it = blocks_.erase(it);
        }
    }

    std::mutex mutex_;
    std::multimap<size_t, Kept> blocks_;
    size_t bytes_ = 0;
};

KeptBlocks& keptBlocks() {
    static auto* kept = new KeptBlocks;  // never destroyed: pictures may outlive static destruction
    return *kept;
}

void releaseBlock(void* opaque, uint8_t* data) { keptBlocks().give(data, reinterpret_cast<uintptr_t>(opaque)); }

AVBufferRef* allocateBlock(void*, size_t size) {
    size = roundUp(size, pageSize());
    void* block = keptBlocks().take(size);
    if (!block) block = mapBlock(size);
    if (!block) return nullptr;
    AVBufferRef* ref = av_buffer_create(static_cast<uint8_t*>(block), size, releaseBlock,
                                        reinterpret_cast<void*>(uintptr_t(size)), 0);
    if (!ref) releaseBlock(reinterpret_cast<void*>(uintptr_t(size)), static_cast<uint8_t*>(block));
    return ref;
}

}  // namespace

// One picture's layout for one size and format, and the pool of blocks of that layout. Every
// picture is one block with its planes one after another.
class PictureBuffers {
public:
    ~PictureBuffers() { av_buffer_pool_uninit(&pool_); }

    int get(AVCodecContext* codec, AVFrame* frame) {
        std::lock_guard lock(mutex_);
        const auto format = AVPixelFormat(frame->format);
        if (!pool_ || frame->width != width_ || frame->height != height_ || format != format_) {
            const int rc = lay(codec, frame->width, frame->height, format);
            if (rc < 0) return rc;
        }
        frame->buf[0] = av_buffer_pool_get(pool_);
        if (!frame->buf[0]) return AVERROR(ENOMEM);
        for (int i = 0; i < 4; ++i) {
            frame->data[i] = planes_[i] ? frame->buf[0]->data + offsets_[i] : nullptr;
            frame->linesize[i] = planes_[i] ? linesizes_[i] : 0;
        }
        frame->extended_data = frame->data;
        return 0;
    }

private:
    int lay(AVCodecContext* codec, int width, int height, AVPixelFormat format) {
        int w = width, h = height;
        int strideAlign[AV_NUM_DATA_POINTERS];
        avcodec_align_dimensions2(codec, &w, &h, strideAlign);
        int linesizes[4] = {};
        for (;;) {
            const int rc = av_image_fill_linesizes(linesizes, format, w);
            if (rc < 0) return rc;
            bool aligned = true;
            for (int i = 0; i < 4; ++i)
                aligned = aligned && linesizes[i] % std::max(strideAlign[i], rowAlign) == 0;
            if (aligned) break;
            if (w > (1 << 24)) return AVERROR(EINVAL);
            w += w & ~(w - 1);  // the next width with one more trailing zero bit
        }
        ptrdiff_t strides[4];
        for (int i = 0; i < 4; ++i) strides[i] = linesizes[i];
        size_t sizes[4] = {};
        const int rc = av_image_fill_plane_sizes(sizes, format, h, strides);
        if (rc < 0) return rc;
        size_t total = 0;
        for (int i = 0; i < 4; ++i) {
            planes_[i] = sizes[i] > 0;
            offsets_[i] = total;
            linesizes_[i] = linesizes[i];
            if (sizes[i] > 0) total = roundUp(total + sizes[i] + planePadding, rowAlign);
        }
        if (total == 0 || total > size_t(1) << 34) return AVERROR(EINVAL);
        av_buffer_pool_uninit(&pool_);  // pictures still out keep the old pool until they go
        pool_ = av_buffer_pool_init2(total, nullptr, allocateBlock, nullptr);
        if (!pool_) return AVERROR(ENOMEM);
        width_ = width;
        height_ = height;
        format_ = format;
        return 0;
    }

    std::mutex mutex_;  // frame threads ask at once
    int width_ = -1, height_ = -1;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    bool planes_[4] = {};
    size_t offsets_[4] = {};
    int linesizes_[4] = {};
    AVBufferPool* pool_ = nullptr;
};

namespace {

int getBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    auto* buffers = static_cast<PictureBuffers*>(codec->opaque);
    const bool ours = buffers && codec->codec_type == AVMEDIA_TYPE_VIDEO && desc &&
                      !(desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) &&
                      frame->width > 0 && frame->height > 0;
    if (!ours) return avcodec_default_get_buffer2(codec, frame, flags);
    return buffers->get(codec, frame);
}

}  // namespace

std::shared_ptr<PictureBuffers> usePictureBuffers(AVCodecContext* codec) {
    if (!codec || !codec->codec || !(codec->codec->capabilities & AV_CODEC_CAP_DR1)) return nullptr;
    auto buffers = std::make_shared<PictureBuffers>();
    codec->opaque = buffers.get();
    codec->get_buffer2 = getBuffer;
    return buffers;
}

size_t keptPictureBytes() { return keptBlocks().bytes(); }

}  // namespace reelcore::platform
