#include "Reelcore/render/Thumbnails.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/AudioDecoder.h"
#include "Reelcore/platform/MediaProbe.h"
#include "Reelcore/platform/VideoFrames.h"

namespace reelcore {

namespace {

constexpr int waveformRate = 8'000;

// Times are asked for on the 1/600 s grid that movie time scales share.
double onTimeGrid(double seconds) { return std::round(seconds * 600) / 600; }

platform::RgbaImage picture(platform::VideoFrames& frames, double seconds, platform::VideoFrames::Accuracy accuracy,
                            PixelSize size) {
    platform::RgbaImage image;
    frames.frame(seconds, accuracy, size, image);
    return image;
}

platform::VideoFrames openFrames(const std::filesystem::path& url) {
    platform::VideoTrack track;
    {
        platform::MediaProbe probe = platform::MediaProbe::open(url, platform::MediaKind::movie);
        if (probe.videoTracks().empty()) throw platform::VideoFrameError("the movie has no video track");
        track = probe.videoTracks().front();
    }
    return platform::VideoFrames::open(url, track);
}

}  // namespace

Waveform Waveform::load(const std::filesystem::path& url, int bins) {
    if (bins < 1) throw std::invalid_argument("a waveform needs at least one bin");
    const std::string name = url.filename().string();
    std::vector<platform::AudioTrack> tracks;
    double duration = 0;
    try {
        platform::MediaProbe probe = platform::MediaProbe::open(url, platform::MediaKind::song);
        tracks = probe.audioTracks();
        duration = probe.duration();
    } catch (const platform::MediaOpenError& e) {
        // A file that holds no media at all has no sound either.
        if (e.notMedia()) throw MusicError::noAudio(name);
        throw;
    }
    if (tracks.empty() || !(duration > 0)) throw MusicError::noAudio(name);

    const int64_t expected = int64_t(waveformRate * duration);
    const int64_t perBin = std::max<int64_t>(1, expected / bins);
    std::vector<float> peaks(size_t(bins), 0.0f);
    int64_t sample = 0;
    try {
        platform::decodeAudio({url, platform::MediaKind::song, tracks, waveformRate, 1},
                              [&](const int16_t* samples, size_t count) {
                                  for (size_t i = 0; i < count; ++i, ++sample) {
                                      float& peak = peaks[size_t(std::min<int64_t>(sample / perBin, bins - 1))];
                                      peak = std::max(peak, float(std::abs(int(samples[i]))) / 32768.0f);
                                  }
                              });
    } catch (const platform::AudioDecodeError& e) {
        if (e.kind() == platform::AudioDecodeError::Kind::cannotDecode) throw MusicError::noAudio(name);
        throw ExportError::readerFailed(*e.what() ? e.what() : "audio");
    }
    const float loudest = *std::max_element(peaks.begin(), peaks.end());
    if (loudest > 0)
        for (float& p : peaks) p /= loudest;
    return Waveform{std::move(peaks), duration};
}

namespace Thumbnails {

std::vector<double> stripTimes(double duration, int count) {
    std::vector<double> times;
    if (count <= 0 || !(duration > 0)) return times;
    for (int i = 0; i < count; ++i) times.push_back(onTimeGrid((i + 0.5) * duration / count));
    return times;
}

std::vector<platform::RgbaImage> strip(const std::filesystem::path& url, double duration, int count, int64_t height) {
    std::vector<platform::RgbaImage> images;
    const std::vector<double> times = stripTimes(duration, count);
    if (times.empty()) return images;
    std::optional<platform::VideoFrames> frames;
    try {
        frames.emplace(openFrames(url));
    } catch (const std::exception&) {
        return images;
    }
    const PixelSize size = frames->fittedSize(PixelSize(2 * height, height));
    for (double t : times) {
        try {
            images.push_back(picture(*frames, t, platform::VideoFrames::Accuracy::nearby, size));
        } catch (const std::exception&) {
            // A picture that cannot be made is left out.
        }
    }
    return images;
}

platform::RgbaImage frame(const std::filesystem::path& url, double seconds, PixelSize maxSize) {
    platform::VideoFrames frames = openFrames(url);
    return picture(frames, onTimeGrid(seconds), platform::VideoFrames::Accuracy::exact, frames.fittedSize(maxSize));
}

}  // namespace Thumbnails

}  // namespace reelcore
