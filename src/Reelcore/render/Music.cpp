/*
 * Builds the sound of a preview in memory: the recording's clips are decoded and joined, then a
 * song is mixed under them. soundTrack drives this, taking the recording through PCMAudio::read
 * and the song through readSong, and passing both to mixed at one sample rate. Both reads end in
 * appendRange, which adds decoded samples to the end of a vector that may already hold earlier
 * clips. Decoding failures surface as ExportError, while trouble opening the song surfaces as
 * MusicError or ReadError before its decoding starts.
 */
#include "Reelcore/render/Music.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/AudioDecoder.h"
#include "Reelcore/platform/Files.h"

namespace reelcore {

namespace {

int wholeRate(double sampleRate) {
    // The test is negated so that NaN, which fails both comparisons, is refused too. The upper
    // bound keeps the rounded rate within an int.
    if (!(sampleRate >= 1 && sampleRate <= 1'000'000)) throw std::invalid_argument("sample rate");
    return int(std::lround(sampleRate));
}

// Decodes through the platform layer, with its failures told as reader failures.
std::optional<int64_t> decode(const platform::AudioDecodeRequest& request, const platform::AudioSink& sink) {
    try {
        return platform::decodeAudio(request, sink);
    } catch (const platform::MediaOpenError& e) {
        throw ExportError::readerFailed(e.reason());
    } catch (const platform::AudioDecodeError& e) {
        if (e.kind() == platform::AudioDecodeError::Kind::cannotDecode)
            throw ExportError::readerFailed("can't decode the audio track");
        throw ExportError::readerFailed(*e.what() ? e.what() : "audio");
    }
}

// Appends the sound of `tracks` over `seconds` from `start` to `into`, as PCMAudio::read of a range
// reads it.
void appendRange(const std::filesystem::path& asset, platform::MediaKind kind,
                 const std::vector<platform::AudioTrack>& tracks, double start, double seconds, double sampleRate,
                 std::vector<int16_t>& into) {
    constexpr int channels = PCMAudio::channels;
    if (tracks.empty() || !(seconds > 0)) return;
    platform::AudioDecodeRequest request{asset, kind, tracks, wholeRate(sampleRate), channels};
    // Frame n of the file's timeline lies at n / rate seconds; the range is whole frames. A start
    // beyond any timeline (a song offset of 1e15 s) has nothing to play.
    const auto first = platform::wholeUnits(start, request.sampleRate);
    const auto length = platform::wholeUnits(seconds, request.sampleRate);
    // The limit is compared by subtraction, so first + length is formed only once it is known to
    // lie within the timeline. On this return `into` is left as it was.
    if (!first || !length || *first > platform::timelineLimit - *length) return;
    request.first = *first;
    request.end = *first + *length;
    // Samples before base belong to earlier clips; the shifting below must touch only what this
    // call appends.
    const size_t base = into.size();
    into.reserve(base + size_t(*request.end - request.first) * channels);
    std::optional<int64_t> firstFrame = decode(request, [&](const int16_t* samples, size_t frames) {
        into.insert(into.end(), samples, samples + frames * channels);
    });
    // Sound that began after the start is moved to its own time; sound from before the start,
    // were any delivered, is dropped.
    if (firstFrame) {
        // Example: at 44100 Hz with start 1 s, request.first is 44100. If the first decoded frame
        // is 44541, late is 441 and 882 zero samples go in at base.
        const int64_t late = *firstFrame - request.first;
        // Taken after decoding, because the sink's inserts can reallocate the vector and
        // invalidate earlier iterators.
        const auto at = into.begin() + std::ptrdiff_t(base);
        if (late > 0) {
            into.insert(at, size_t(late) * channels, int16_t(0));
        } else if (late < 0) {
            // Bounded by what was appended, so the erase cannot run past the end when the decoder
            // delivered less than the early part.
            const size_t drop = std::min(into.size() - base, size_t(-late) * channels);
            into.erase(at, at + std::ptrdiff_t(drop));
        }
    }
}

}  // namespace

PCMAudio PCMAudio::read(const std::filesystem::path& asset, platform::MediaKind kind,
                        const std::vector<platform::AudioTrack>& tracks, double start, double seconds,
                        double sampleRate) {
    PCMAudio result{{}, sampleRate};
    appendRange(asset, kind, tracks, start, seconds, sampleRate, result.data);
    return result;
}

PCMAudio PCMAudio::read(const std::filesystem::path& asset, platform::MediaKind kind,
                        const std::vector<platform::AudioTrack>& tracks, const std::vector<ClipRange>& clips,
                        double sampleRate) {
    // A single clip has no joins, so it skips both the fades and the forced length below.
    if (clips.size() == 1) return read(asset, kind, tracks, clips.front().start, clips.front().length(), sampleRate);
    PCMAudio result{{}, sampleRate};
    if (clips.empty()) return result;

    // Each clip's sound goes straight into its place: the whole is allocated once.
    const auto frameCount = [&](const ClipRange& clip) {
        return std::max<int64_t>(0, std::llround(clip.length() * sampleRate));
    };
    int64_t total = 0;
    for (const ClipRange& clip : clips) total += frameCount(clip);
    // A frame more per clip: a range's whole frames can round one above the clip's length.
    result.data.reserve(size_t(total + int64_t(clips.size())) * channels);
    const int64_t fade = int64_t(0.01 * sampleRate);
    for (size_t k = 0; k < clips.size(); ++k) {
        const ClipRange& clip = clips[k];
        const size_t base = result.data.size();
        appendRange(asset, kind, tracks, clip.start, clip.length(), sampleRate, result.data);
        const int64_t n = frameCount(clip);
        // Trims a surplus frame or pads a short clip with silence, so that later clips start at
        // their planned place. It also guarantees the n frames that the fade loop indexes.
        result.data.resize(base + size_t(n) * channels);
        // Half the clip at most, so the two fades never overlap: 100 frames give m = 50, fading in
        // over 0 to 49 and out over 50 to 99. With n below 2, m is 0 and the loop, with its
        // division by m, does not run.
        const int64_t m = std::min(fade, n / 2);
        // Fetched only after the append and resize, either of which may move the buffer.
        int16_t* frames = result.data.data() + base;
        for (int64_t i = 0; i < m; ++i) {
            // One gain serves both ends, counted inward: i = 0 silences the clip's outermost
            // frames, and with m = 441 the last step reaches 440/441.
            const double gain = double(i) / double(m);
            // Products drop their fraction, toward zero.
            if (k > 0)
                for (int c = 0; c < channels; ++c) frames[i * channels + c] = int16_t(frames[i * channels + c] * gain);
            if (k + 1 < clips.size())
                for (int c = 0; c < channels; ++c)
                    frames[(n - 1 - i) * channels + c] = int16_t(frames[(n - 1 - i) * channels + c] * gain);
        }
    }
    return result;
}

PCMAudio PCMAudio::mixed(const PCMAudio& other, const MusicTrack& music, int64_t frames) const {
    // A negative count would turn into a huge size_t in the allocation below.
    frames = std::max<int64_t>(frames, 0);
    PCMAudio result{std::vector<int16_t>(size_t(frames) * channels, 0), sampleRate};
    std::copy_n(data.begin(), std::min(data.size(), result.data.size()), result.data.begin());

    const int64_t n = std::min(other.frameCount(), frames);
    // The moment the song stops within the result, given to gain so the fade-out ends there even
    // when the song is shorter than the pictures.
    const double end = double(n) / sampleRate;
    for (int64_t k = 0; k < n; ++k) {
        const double gain = music.gain(double(k) / sampleRate, end);
        if (gain <= 0) continue;
        for (int c = 0; c < channels; ++c) {
            int16_t& out = result.data[size_t(k * channels + c)];
            // Summed as double, so the total can exceed 16 bits before it is clamped: 30000 +
            // 10000 × 0.5 = 35000 becomes 32767.
            const double v = std::round(double(out) + double(other.data[size_t(k * channels + c)]) * gain);
            out = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    }
    return result;
}

void PCMAudio::copyFrames(int64_t from, int64_t count, int16_t* out) const {
    if (count <= 0) return;
    std::fill_n(out, count * channels, int16_t(0));
    // Both ends are clamped to the sound, then shifted by from on output. For a 1000-frame sound,
    // from = -10 and count = 30 copy frames 0 to 19 to output frames 10 to 29; a range wholly
    // outside gives begin == end and stays silent.
    const int64_t begin = std::clamp<int64_t>(from, 0, frameCount());
    const int64_t end = std::clamp<int64_t>(from + count, 0, frameCount());
    if (begin < end)
        std::copy(data.begin() + begin * channels, data.begin() + end * channels, out + (begin - from) * channels);
}

platform::MediaProbe openSong(const std::filesystem::path& url) {
    const std::string name = platform::files::lastComponent(url);
    try {
        return platform::MediaProbe::open(url, platform::MediaKind::song);
    } catch (const platform::MediaOpenError& e) {
        if (e.notMedia()) throw MusicError::noAudio(name);
        throw platform::files::ReadError(name, e.reason());
    }
}

std::vector<platform::AudioTrack> songTracks(const MusicTrack& music) {
    std::vector<platform::AudioTrack> tracks = openSong(music.url()).audioTracks();
    // A file can open as media and still list no sound track, so this check is needed besides the
    // one in openSong.
    if (tracks.empty()) throw MusicError::noAudio(platform::files::lastComponent(music.url()));
    return tracks;
}

PCMAudio readSong(const MusicTrack& music, double seconds, double sampleRate) {
    return PCMAudio::read(music.url(), platform::MediaKind::song, songTracks(music), music.offset(), seconds,
                          sampleRate);
}

int64_t soundFrames(const ExportPlan& plan, const EncodingSettings& encoding) {
    // Half a frame rounds up: one picture at 24 per second and 44100 Hz is 1837.5, giving 1838.
    return std::llround(double(plan.frameCount) * encoding.audioSampleRate / double(encoding.frameRate));
}

PCMAudio soundTrack(const std::filesystem::path& recording, const std::vector<platform::AudioTrack>& tracks,
                    const ExportPlan& plan, const ExportOptions& options, double shortestSong) {
    const double rate = options.encoding.audioSampleRate;
    PCMAudio sound = plan.keepsSourceAudio
                         ? PCMAudio::read(recording, platform::MediaKind::movie, tracks, plan.clips, rate)
                         : PCMAudio{{}, rate};
    if (!options.music) return sound;
    const PCMAudio song = readSong(*options.music, plan.duration, rate);
    // With shortestSong at 0 this still catches an empty song, such as one whose offset lies past
    // its end. The recording's sound then keeps its own length, since only mixed cuts or pads to
    // soundFrames.
    if (double(song.frameCount()) <= shortestSong * rate) return sound;
    return sound.mixed(song, *options.music, soundFrames(plan, options.encoding));
}

}  // namespace reelcore
