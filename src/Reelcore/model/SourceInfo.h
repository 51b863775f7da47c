#pragma once

#include <filesystem>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/platform/MediaProbe.h"

namespace reelcore {

// What the library reads from a recording's file before summarising, exporting or previewing
// it. The tracks are identified by their place in `url`; readers open the file again.
struct SourceInfo {
    std::filesystem::path url;
    platform::VideoTrack videoTrack;               // the first video track
    std::vector<platform::AudioTrack> audioTracks;  // every audio track, in file order
    PixelSize displaySize;                          // the stored size through the track's transform
    ImageOrientation orientation = ImageOrientation::up;  // shows the stored frames upright
    double duration = 0;  // the end of the video track's time range, seconds

    // Throws ExportError readerFailed ("not a playable movie", or the reason the file could not
    // be read) and noVideoTrack. The orientation comes from imageOrientation().
    static SourceInfo load(const std::filesystem::path& url);
};

namespace PreviewExporter {

// Display size, duration of the video track and whether there is sound; errors as
// SourceInfo::load.
SourceSummary summary(const std::filesystem::path& url);

// The plan for a recording file: its summary, then planning; errors of either.
ExportPlan plan(const std::filesystem::path& source, const ExportOptions& options);

}  // namespace PreviewExporter

}  // namespace reelcore
