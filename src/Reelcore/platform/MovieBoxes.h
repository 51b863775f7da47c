#pragma once

#include <cstdint>
#include <filesystem>
#include <map>

namespace reelcore::platform {

// The field count that the first sample description of each video track states in its 'fiel'
// box, by track ID (the number in the track header); tracks without such a box are absent.
// FFmpeg keeps only a known field order: two fields in an unstated order reach it as "unknown",
// the same as no box at all. Reads the movie box alone; a damaged or unreadable file gives what
// could be read before the damage, possibly nothing.
std::map<int, int> sampleFieldCounts(const std::filesystem::path& file);

// The time scale (ticks per second) that the media header of each video track states, by track ID;
// tracks without a readable one are absent. FFmpeg puts 1 in place of a time scale of 0, so that
// only this tells such a track from one whose time scale is 1. Reads as sampleFieldCounts does.
std::map<int, uint32_t> mediaTimeScales(const std::filesystem::path& file);

}  // namespace reelcore::platform
