#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Media.h"
#include "Reelcore/platform/MediaProbe.h"

namespace reelcore {

static_assert(std::endian::native == std::endian::little, "PCMAudio keeps its samples little-endian in memory");

// A whole sound held in memory: 16-bit signed stereo at one sample rate. An export builds its
// sound track as one of these before encoding starts and hands it to the encoder in chunks.
struct PCMAudio {
    static constexpr int channels = 2;

    // Interleaved samples, left then right, one frame per pair. Empty: silence of no length.
    std::vector<int16_t> data;
    // Frames per second.
    double sampleRate = 44'100;

    int64_t frameCount() const { return int64_t(data.size()) / channels; }

    // The sound of `tracks` of `asset` (a recording opens as a movie, a song as a song) over
    // `seconds` from `start` of the file's time, all tracks mixed, at `sampleRate`. Empty without
    // tracks or when `seconds` is not above 0. Sound that begins after `start` is preceded by
    // silence up to its time; the length is what the file has for the range.
    // Throws ExportError::readerFailed: "can't decode the audio track" when a track cannot be
    // decoded here, else the reason the file could not be read.
    static PCMAudio read(const std::filesystem::path& asset, platform::MediaKind kind,
                         const std::vector<platform::AudioTrack>& tracks, double start, double seconds,
                         double sampleRate);

    // The clips' sound back to back. One clip: its range as read. Several: each forced to
    // exactly round(length × rate) frames, with 10 ms linear fades on both sides of every join
    // (none at the very start and end). Throws as the range read.
    static PCMAudio read(const std::filesystem::path& asset, platform::MediaKind kind,
                         const std::vector<platform::AudioTrack>& tracks, const std::vector<ClipRange>& clips,
                         double sampleRate);

    // This sound (the recording's) with `other` (the song, at this rate) laid under it at the
    // gain and fades of `music`, as exactly `frames` frames: the recording is cut or followed by
    // silence; the song plays until its own end or the end, whichever comes first, and fades out
    // there. Sums saturate at the 16-bit limits.
    PCMAudio mixed(const PCMAudio& other, const MusicTrack& music, int64_t frames) const;

    // Writes `count` frames from frame `from` to `out` (2 × count samples); frames outside the
    // sound are silence.
    void copyFrames(int64_t from, int64_t count, int16_t* out) const;

    friend bool operator==(const PCMAudio&, const PCMAudio&) = default;
};

// The song at `url` opened for its sound. Throws MusicError noAudio for a file that holds no
// media, and platform::files::ReadError naming the file for one that cannot be read (missing,
// not permitted).
platform::MediaProbe openSong(const std::filesystem::path& url);

// The sound tracks of the song, read from its header: the check that the song can be read and has
// sound. Throws MusicError noAudio for a file without sound, platform::files::ReadError for one
// that cannot be read.
std::vector<platform::AudioTrack> songTracks(const MusicTrack& music);

// The song's sound over a preview of `seconds`, from its offset, at `sampleRate`. Throws
// MusicError noAudio for a file without sound, platform::files::ReadError for one that cannot be
// read, and as PCMAudio::read.
PCMAudio readSong(const MusicTrack& music, double seconds, double sampleRate);

// The sound frames of a preview: exactly as long as its pictures.
int64_t soundFrames(const ExportPlan& plan, const EncodingSettings& encoding);

// The whole sound track of a preview of `recording`, as the export hands it to the encoder and the
// live preview plays it: the recording's sound over the plan's clips when the plan keeps it, with
// the song of `options` laid under it at its gain and fades, then soundFrames() long. Without a
// song it is the recording's sound as read (silence when none is kept). A song with no more than
// `shortestSong` seconds to play is left out as if there were none. Throws as readSong and
// PCMAudio::read.
PCMAudio soundTrack(const std::filesystem::path& recording, const std::vector<platform::AudioTrack>& tracks,
                    const ExportPlan& plan, const ExportOptions& options, double shortestSong = 0);

}  // namespace reelcore
