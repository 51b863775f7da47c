#pragma once

// The song the screenshot mode lays under a preview: 70 s of a 220 Hz tone in two pulses a second,
// quiet for 12 s, rising to loud at 22 s, a dip from 48 to 54 s, so that its waveform has a shape.
#include <QString>

#include <cstdint>

namespace reelsmith::DemoSong {

inline constexpr int kSampleRate = 22'050;
inline constexpr int kChannels = 2;
inline constexpr int64_t kFrames = 1'543'500;

// The sample at frame `index` (the same in both channels).
float sample(int64_t index);

// Writes the song as a WAVE file of 32-bit float samples at `path`, replacing a file there.
// Throws Snapshot::Failure naming the file when it cannot be written.
void writeDemoSong(const QString& path);

}  // namespace reelsmith::DemoSong
