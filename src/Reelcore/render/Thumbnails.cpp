/*
 * Reduces media to small pictures for drawing: a song's peak levels, a filmstrip of a movie, or
 * one movie frame. Waveform::load streams decoded samples into bins and then scales them by the
 * loudest. strip() and frame() both go through Pictures, which probes the movie once, keeps its
 * decoder open and turns each decoded frame upright. strip() settles for frames near its times and
 * skips those that fail, while frame() asks for the exact one and lets errors out.
 */
#include "Reelcore/render/Thumbnails.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/AudioDecoder.h"
#include "Reelcore/platform/MediaProbe.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/render/Music.h"

namespace reelcore {

namespace {

constexpr int waveformRate = 8'000;

// Times are asked for on the 1/600 s grid that movie time scales share.
double onTimeGrid(double seconds) { return std::round(seconds * 600) / 600; }

// One movie's pictures as thumbnails: upright as the track's transform shows them, scaled to a size.
class Pictures {
public:
    // Throws platform::MediaOpenError and platform::VideoDecodeError (also for a file without video).
    explicit Pictures(const std::filesystem::path& url)
        : track_(firstVideoTrack(url)),
          orientation_(imageOrientation(track_.preferredTransform)),
          shown_(displaySize(PixelSize(track_.width, track_.height), track_.preferredTransform)),
          // Thumbnails are small: each is converted on the calling thread alone.
          decoder_(platform::VideoDecoder::open(url, {.conversionThreads = 1})) {}

    // The shown size scaled down to fit `box` with its shape kept (a side of 0 or less does not
    // limit), never enlarged, at least 1×1.
    PixelSize fitted(PixelSize box) const {
        // Starting at 1 and only taking minimums is what rules out enlarging. A 1920×1080 picture
        // in a 320×160 box: 320/1920 is 0.167, 160/1080 is 0.148, so the height decides and the
        // result is 284×160.
        double scale = 1;
        if (box.width > 0 && shown_.width > 0) scale = std::min(scale, double(box.width) / double(shown_.width));
        if (box.height > 0 && shown_.height > 0) scale = std::min(scale, double(box.height) / double(shown_.height));
        return PixelSize(std::max<int64_t>(1, std::llround(double(shown_.width) * scale)),
                         std::max<int64_t>(1, std::llround(double(shown_.height) * scale)));
    }

    // The picture at `seconds`, upright at `size`. Throws platform::VideoDecodeError and
    // platform::Cancelled.
    platform::RgbaImage at(double seconds, platform::VideoDecoder::Accuracy accuracy, PixelSize size,
                           const platform::CancelToken* cancel = nullptr) {
        const std::optional<platform::VideoFrame> frame = decoder_.frameAt(seconds, accuracy, cancel);
        if (!frame) throw platform::VideoDecodeError("the movie has no frames");
        const bool turned = liesOnItsSide(orientation_);
        // `size` is the upright size, but the frame is converted as stored, so a picture on its
        // side swaps the two: 90×160 upright is converted at 160×90 and turned afterwards.
        const int width = int(turned ? size.height : size.width), height = int(turned ? size.width : size.height);
        platform::RgbaImage image;
        // An upright picture is converted straight into the result; others go through `stored_`
        // first, since orient() reads one image and writes another.
        platform::RgbaImage& stored = orientation_ == ImageOrientation::up ? image : stored_;
        stored.reset(width, height);
        frame->convertTo(stored.data(), int(stored.stride()), width, height, platform::VideoFrame::Filter::area);
        if (orientation_ != ImageOrientation::up) platform::orient(stored_, int(orientation_), image);
        return image;
    }

private:
    static platform::VideoTrack firstVideoTrack(const std::filesystem::path& url) {
        platform::MediaProbe probe = platform::MediaProbe::open(url, platform::MediaKind::movie);
        if (probe.videoTracks().empty()) throw platform::VideoDecodeError("the movie has no video track");
        return probe.videoTracks().front();
    }

    // Declared ahead of the two members below because their initialisers read it; members are
    // initialised in declaration order.
    platform::VideoTrack track_;
    ImageOrientation orientation_;
    PixelSize shown_;
    platform::VideoDecoder decoder_;
    platform::RgbaImage stored_;  // a turned picture as stored
};

}  // namespace

Waveform Waveform::load(const std::filesystem::path& url, int bins, const platform::CancelToken& cancel) {
    if (bins < 1) throw std::invalid_argument("a waveform needs at least one bin");
    if (cancel.isCancelled()) throw ExportError::cancelled();
    const std::string name = platform::files::lastComponent(url);
    const platform::MediaProbe probe = openSong(url);
    const std::vector<platform::AudioTrack> tracks = probe.audioTracks();
    const double duration = probe.duration();
    // Written as !(duration > 0) so that a NaN duration is refused too.
    if (tracks.empty() || !(duration > 0)) throw MusicError::noAudio(name);

    const int64_t expected = int64_t(waveformRate * duration);
    // Rounds down, so the last bin takes the remainder: 10 s into 300 bins is 80,000 / 300 = 266
    // samples each, and the last bin gets 200 more. With fewer samples than bins each sample has
    // its own bin and the rest stay 0.
    const int64_t perBin = std::max<int64_t>(1, expected / bins);
    std::vector<float> peaks(size_t(bins), 0.0f);
    int64_t sample = 0;
    try {
        platform::decodeAudio({url, platform::MediaKind::song, tracks, waveformRate, 1},
                              [&](const int16_t* samples, size_t count) {
                                  // Leaves the decoder by exception; the handler below turns it
                                  // into ExportError.
                                  cancel.throwIfCancelled();
                                  for (size_t i = 0; i < count; ++i, ++sample) {
                                      // `sample` runs on across chunks, and the limit of bins - 1
                                      // keeps sound beyond the stated duration inside the vector.
                                      float& peak = peaks[size_t(std::min<int64_t>(sample / perBin, bins - 1))];
                                      // Widened to int first: the magnitude of -32768 does not fit
                                      // in 16 bits. Dividing by 32768 keeps the peak at 1 or less.
                                      peak = std::max(peak, float(std::abs(int(samples[i]))) / 32768.0f);
                                  }
                              });
    } catch (const platform::AudioDecodeError& e) {
        if (e.kind() == platform::AudioDecodeError::Kind::cannotDecode) throw MusicError::noAudio(name);
        throw ExportError::readerFailed(*e.what() ? e.what() : "audio");
    } catch (const platform::Cancelled&) {
        throw ExportError::cancelled();
    }
    const float loudest = *std::max_element(peaks.begin(), peaks.end());
    // Silence skips the division, which would be 0 / 0.
    if (loudest > 0)
        for (float& p : peaks) p /= loudest;
    return Waveform{std::move(peaks), duration};
}

namespace Thumbnails {

std::vector<double> stripTimes(double duration, int count) {
    std::vector<double> times;
    if (count <= 0 || !(duration > 0)) return times;
    // For 10 s and 4 pictures this gives 1.25, 3.75, 6.25 and 8.75.
    for (int i = 0; i < count; ++i) times.push_back(onTimeGrid((i + 0.5) * duration / count));
    return times;
}

std::vector<platform::RgbaImage> strip(const std::filesystem::path& url, double duration, int count, int64_t height,
                                       const platform::CancelToken& cancel, const StripPicture& onPicture) {
    std::vector<platform::RgbaImage> images;
    const std::vector<double> times = stripTimes(duration, count);
    if (times.empty()) return images;
    if (cancel.isCancelled()) throw ExportError::cancelled();
    // An optional lets the movie be opened inside the try block and still be used after it.
    std::optional<Pictures> pictures;
    try {
        pictures.emplace(url);
    } catch (const std::exception&) {
        return images;
    }
    const PixelSize size = pictures->fitted(PixelSize(2 * height, height));
    for (size_t i = 0; i < times.size(); ++i) {
        try {
            images.push_back(pictures->at(times[i], platform::VideoDecoder::Accuracy::nearby, size, &cancel));
        } catch (const platform::Cancelled&) {
            // Caught ahead of the general handler, so a cancel ends the strip instead of counting
            // as one missing picture.
            throw ExportError::cancelled();
        } catch (const std::exception&) {
            continue;  // a picture that cannot be made is left out
        }
        // `i` numbers the time, not the place in `images`: if time 1 fails, the picture for time 2
        // is images[1] but is reported as 2.
        if (onPicture) onPicture(i, images.back());
        // Also notices a cancel made from within `onPicture`, before another frame is decoded.
        if (cancel.isCancelled()) throw ExportError::cancelled();
    }
    return images;
}

platform::RgbaImage frame(const std::filesystem::path& url, double seconds, PixelSize maxSize) {
    if (std::isnan(seconds)) throw platform::VideoDecodeError("no time");
    Pictures pictures(url);
    return pictures.at(onTimeGrid(seconds), platform::VideoDecoder::Accuracy::exact, pictures.fitted(maxSize));
}

}  // namespace Thumbnails

}  // namespace reelcore
