#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Reelcore/platform/YuvImage.h"
#include "Reelcore/render/Exporter.h"
#include "Reelcore/render/FrameSink.h"

namespace reelcore::testing {

// The planes of a picture, packed into `bytes` (its storage kept): Y, then Cb, then Cr, each row
// only as wide as the picture.
inline void pack(const platform::YuvPlanes& picture, std::vector<uint8_t>& bytes) {
    bytes.clear();
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (picture.width + 1) / 2 : picture.width, h = p ? (picture.height + 1) / 2 : picture.height;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = picture.data[p] + ptrdiff_t(y) * picture.linesize[p];
            bytes.insert(bytes.end(), row, row + w);
        }
    }
}

inline std::vector<uint8_t> packed(const platform::YuvPlanes& picture) {
    std::vector<uint8_t> bytes;
    pack(picture, bytes);
    return bytes;
}

// Keeps what an export hands over: every picture's time, the first and the last picture, the
// sound, and how it ended. `onPicture`, when set, sees every picture as it comes.
class RecordingSink : public FrameSink {
public:
    void appendPicture(const platform::YuvPlanes& picture, double time) override {
        if (onPicture) onPicture(picture, times.size());
        times.push_back(time);
        pack(picture, last);
        if (times.size() == 1) first = last;
    }
    void appendSound(const int16_t* samples, size_t frames) override {
        std::lock_guard lock(mutex_);
        sound.insert(sound.end(), samples, samples + frames * 2);
    }
    void finish() override { finished = true; }
    void abort() noexcept override { aborted = true; }

    std::function<void(const platform::YuvPlanes& picture, size_t index)> onPicture;
    std::vector<double> times;
    std::vector<uint8_t> first, last;
    std::vector<int16_t> sound;
    bool finished = false;
    bool aborted = false;

private:
    std::mutex mutex_;
};

// An export of `source` into `sink`, which the caller keeps.
inline ExportPlan renderInto(RecordingSink& sink, const std::filesystem::path& source, const ExportOptions& options,
                             const ExportTuning& tuning = ExportTuning{"ultrafast", 2}) {
    struct Borrowed : FrameSink {
        explicit Borrowed(FrameSink& s) : sink(s) {}
        void appendPicture(const platform::YuvPlanes& p, double t) override { sink.appendPicture(p, t); }
        void appendSound(const int16_t* s, size_t n) override { sink.appendSound(s, n); }
        void finish() override { sink.finish(); }
        void abort() noexcept override { sink.abort(); }
        FrameSink& sink;
    };
    return PreviewExporter::render(
        source, options, [&](const ExportPlan&, unsigned) { return std::make_unique<Borrowed>(sink); }, {}, {}, tuning);
}

}  // namespace reelcore::testing
