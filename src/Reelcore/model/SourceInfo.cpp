#include "Reelcore/model/SourceInfo.h"

#include <optional>

#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Files.h"

namespace reelcore {

SourceInfo SourceInfo::load(const std::filesystem::path& url) {
    // A recording that is missing or cannot be opened is named in the message.
    platform::files::requireReadable(url);
    std::optional<platform::MediaProbe> probe;
    try {
        probe.emplace(platform::MediaProbe::open(url, platform::MediaKind::movie));
    } catch (const platform::MediaOpenError& e) {
        throw ExportError::readerFailed(e.notMedia() ? "not a playable movie" : e.reason());
    }
    if (probe->videoTracks().empty() && probe->audioTracks().empty())
        throw ExportError::readerFailed("not a playable movie");
    if (probe->videoTracks().empty()) throw ExportError::noVideoTrack();
    if (probe->isCutShort()) throw ExportError::readerFailed(InspectionError::cutShort);

    SourceInfo info;
    info.url = url;
    info.videoTrack = probe->videoTracks().front();
    info.audioTracks = probe->audioTracks();
    const auto& track = info.videoTrack;
    info.displaySize = reelcore::displaySize(PixelSize(track.width, track.height), track.preferredTransform);
    info.orientation = imageOrientation(track.preferredTransform);
    info.duration = track.timeRangeStart + track.timeRangeDuration;
    return info;
}

namespace PreviewExporter {

SourceSummary summary(const std::filesystem::path& url) {
    SourceInfo info = SourceInfo::load(url);
    return SourceSummary{info.displaySize, info.duration, !info.audioTracks.empty()};
}

ExportPlan plan(const std::filesystem::path& source, const ExportOptions& options) {
    return plan(summary(source), options);
}

}  // namespace PreviewExporter

}  // namespace reelcore
