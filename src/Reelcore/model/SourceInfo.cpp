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

    // Frames whose times cannot be read, or that come less than once a second, cannot be laid on
    // the preview's 30 fps; the check's frame-rate row gives the same reason. (A rate the file
    // does not state is no reason: the frames' own times are what the export follows.)
    const platform::VideoTrack& video = probe->videoTracks().front();
    if (video.timeBaseUnreadable || (video.nominalFrameRate > 0 && video.nominalFrameRate < 1))
        throw ExportError::readerFailed(*MediaInspector::frameRateProblem(video.nominalFrameRate));
    // No plan is made for a picture of unknown size.
    if (auto problem = MediaInspector::pictureSizeProblem(PixelSize(video.width, video.height)))
        throw ExportError::readerFailed(*problem);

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
