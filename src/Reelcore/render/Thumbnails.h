#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/platform/Image.h"

namespace reelcore {

// A song reduced to the peak level of each of a fixed number of equal stretches, for drawing.
struct Waveform {
    // One per bin, each in 0 ... 1; the loudest bin is 1 unless the whole song is silent.
    std::vector<float> peaks;
    // The song's duration in seconds.
    double duration = 0;

    // Reads the song at `url` mixed down to one channel at 8,000 Hz into `bins` (at least 1)
    // peaks of 8,000 × duration / bins samples each; samples past that count go to the last bin.
    // Throws MusicError::noAudio (naming the file) when the file holds no sound that can be
    // decoded here, ExportError::readerFailed when reading fails part way, and
    // platform::MediaOpenError when the file cannot be read at all. Once `cancel` is cancelled it
    // stops within a chunk of sound with ExportError cancelled.
    static Waveform load(const std::filesystem::path& url, int bins,
                         const platform::CancelToken& cancel = platform::CancelToken());

    friend bool operator==(const Waveform&, const Waveform&) = default;
};

namespace Thumbnails {

// The times the strip shows: the middle of each of `count` equal parts of `duration`, on a
// 1/600 s grid.
std::vector<double> stripTimes(double duration, int count);

// Opaque pictures of the movie at stripTimes(duration, count), upright, each fitted into 2 × height
// by height. A picture may come from the key frame before its time. Pictures that cannot be
// made are left out, so an unreadable file gives none; count ≤ 0 or duration ≤ 0 gives none
// without opening the file. `onPicture`, when given, gets each picture as soon as it is made,
// with the number of its time, so that a filmstrip fills in while the rest are made. Once
// `cancel` is cancelled it stops within a picture's work with ExportError cancelled.
using StripPicture = std::function<void(size_t index, const platform::RgbaImage& picture)>;
std::vector<platform::RgbaImage> strip(const std::filesystem::path& url, double duration, int count, int64_t height,
                                       const platform::CancelToken& cancel = platform::CancelToken(),
                                       const StripPicture& onPicture = {});

// The movie's frame at exactly `seconds` (on a 1/600 s grid; past the last frame: the last
// frame), upright, fitted into `maxSize` (a side of 0 or less does not limit). Throws
// platform::MediaOpenError and platform::VideoDecodeError (also for a file without video).
platform::RgbaImage frame(const std::filesystem::path& url, double seconds, PixelSize maxSize);

}  // namespace Thumbnails

}  // namespace reelcore

template <>
struct std::hash<reelcore::Waveform> {
    size_t operator()(const reelcore::Waveform& w) const noexcept {
        size_t h = 0;
        for (float p : w.peaks) reelcore::detail::hashCombine(h, std::hash<float>()(p));
        // std::hash gives 0 and -0 the same value.
        reelcore::detail::hashCombine(h, std::hash<double>()(w.duration));
        return h;
    }
};
