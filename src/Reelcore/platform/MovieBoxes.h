#pragma once

#include <filesystem>
#include <map>

namespace reelcore::platform {

// The field count that the first sample description of each video track states in its 'fiel'
// box, by track ID (the number in the track header); tracks without such a box are absent.
// FFmpeg keeps only a known field order: two fields in an unstated order reach it as "unknown",
// the same as no box at all. Reads the movie box alone; a damaged or unreadable file gives what
// could be read before the damage, possibly nothing.
std::map<int, int> sampleFieldCounts(const std::filesystem::path& file);

}  // namespace reelcore::platform
