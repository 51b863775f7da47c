#include "Reelcore/render/Exporter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/MovieWriter.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/render/ExportJob.h"
#include "Reelcore/render/FrameSink.h"
#include "Reelcore/render/FrameGeometry.h"
#include "Reelcore/render/FrameRenderer.h"
#include "Reelcore/render/Music.h"
#include "Reelcore/render/OverlayRenderer.h"
#include "Reelcore/render/StatusBar.h"

namespace reelcore {

namespace fs = std::filesystem;

namespace PreviewExporter {

namespace {

// The finished movie replaces only a file or a link at the output path; a folder or anything else
// there is an error and stays. Nothing there is fine. What is there stays untouched until the
// movie is finished.
void checkOutput(const fs::path& output) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(output, ec);
    if (ec || status.type() == fs::file_type::not_found) return;
    const std::string name = platform::files::lastComponent(output);
    if (status.type() == fs::file_type::directory) throw ExportError::writerFailed(name + " is a folder");
    if (status.type() != fs::file_type::regular && status.type() != fs::file_type::symlink)
        throw ExportError::writerFailed(name + " is not a regular file");
}

platform::VideoDecoder openPicture(const SourceInfo& info, const ExportPlan& plan, double frameRate) {
    // Decoding stops 1 s after the last clip.
    const double end = plan.clips.empty() ? plan.start + plan.sourceSeconds : plan.clips.back().end;
    platform::VideoDecoder::Options options;
    options.endTime = std::max(0.1, std::min(info.duration, end + 1.0));
    // Each render worker converts its own frames. A few decoding threads keep well ahead of the
    // encoder; every further one holds more decoded pictures in memory. With two cores or fewer
    // the encoder keeps them all busy, and a second decoding thread would only hold more.
    options.conversionThreads = 1;
    const unsigned cores = platform::usableCores();
    options.decodeThreads = cores <= 2 ? 1 : int(std::min(3u, cores));
    // The recording times the export shows, as the video pump asks for them: pictures none of
    // them shows (every other one of a 60 fps recording) need not be decoded when nothing
    // refers to them.
    options.shownTimes.reserve(size_t(std::max<int64_t>(plan.frameCount, 0)));
    for (int64_t i = 0; i < plan.frameCount; ++i)
        options.shownTimes.push_back(plan.sourceTime(double(i) / frameRate).frame);
    try {
        platform::VideoDecoder decoder = platform::VideoDecoder::open(info.url, options);
        // Frames before the key frame ahead of the first clip are never shown.
        if (!plan.clips.empty() && plan.clips.front().start > 1.0) decoder.seek(plan.clips.front().start);
        return decoder;
    } catch (const platform::MediaOpenError& e) {
        throw ExportError::readerFailed(e.reason());
    } catch (const platform::VideoDecodeError&) {
        throw ExportError::readerFailed("can't decode the video track");
    }
}

// Draws output frames through a frame renderer of its own, which picks the route.
class RendererPainter : public ExportJob::Painter {
public:
    explicit RendererPainter(FrameRenderer renderer) : renderer_(std::move(renderer)) {}

    void draw(const platform::VideoFrame& frame, double time, const platform::YuvPlanes& into) override {
        renderer_.draw(frame, time, FrameTarget::encoder(into));
    }

private:
    FrameRenderer renderer_;
};

}  // namespace

ExportPlan render(const fs::path& source, const ExportOptions& options, const SinkMaker& makeSink,
                  std::function<void(double)> progress, platform::CancelToken cancel, const ExportTuning& tuning) {
    const SourceInfo info = SourceInfo::load(source);
    const ExportPlan plan =
        PreviewExporter::plan(SourceSummary{info.displaySize, info.duration, !info.audioTracks.empty()}, options);
    // The whole sound track is read before anything is encoded: a song that cannot be read fails
    // the export before the output is touched, and the audio pump never waits for a file.
    const PCMAudio sound = soundTrack(source, info.audioTracks, plan, options);

    // Decoding starts here and runs ahead of the drawing on a thread of its own.
    FrameSource frames(openPicture(info, plan, options.encoding.frameRate), 1);

    const unsigned cores =
        tuning.cores > 0 ? std::min(unsigned(tuning.cores), platform::usableCores()) : platform::usableCores();
    // Only once the recording's picture decodes is anything written.
    const std::unique_ptr<FrameSink> sink = makeSink(plan, tuning.cores > 0 ? cores : 0);

    // The overlays that show in the clips, laid out once for every frame.
    const FrameGeometry geometry(info.displaySize, plan.outputSize, plan.fit, options.layout);
    const auto overlays = std::make_shared<const OverlayRenderer>(options.overlays.visible(plan.shownRanges()), geometry,
                                                                  options.layout.watermark());
    const std::optional<StatusBarCleaner> statusBar =
        plan.cleansStatusBar ? StatusBarCleaner::make(geometry.sourceSize) : std::nullopt;
    // Two workers keep ahead of x264 at the App Store sizes; each costs a few frame buffers.
    const int renderThreads = tuning.renderThreads > 0 ? tuning.renderThreads : (cores >= 4 ? 2 : 1);

    ExportJob::Parts parts;
    parts.sink = sink.get();
    parts.frames = &frames;
    // Each worker scales and converts on its own thread: slice threads would finish a frame sooner
    // but spend more CPU on it, which the encoder's threads could use.
    for (int i = 0; i < renderThreads; ++i)
        parts.painters.push_back(
            std::make_unique<RendererPainter>(FrameRenderer(geometry, info.orientation, overlays, statusBar, 1)));
    parts.overlays = overlays.get();
    parts.audio = &sound;
    parts.plan = plan;
    parts.encoding = options.encoding;
    parts.progress = std::move(progress);
    parts.totalAudioFrames = soundFrames(plan, options.encoding);

    ExportJob job(std::move(parts));
    {
        auto handler = cancel.onCancel([&job] { job.cancel(); });
        job.run();
    }
    frames.stop();
    return plan;
}

ExportPlan exportPreview(const fs::path& source, const fs::path& output, const ExportOptions& options,
                         std::function<void(double)> progress, platform::CancelToken cancel,
                         const ExportTuning& tuning) {
    // Refused before anything is opened, so the file at the output path stays.
    if (!platform::MovieWriter::containerFor(output)) {
        std::string extension = output.extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        throw ExportError::unsupportedOutputType(extension);
    }
    // The finished movie would take the place of the recording or the song it is made from.
    std::vector<Input> inputs{{source, "recording"}};
    if (options.music) inputs.push_back({options.music->url(), "song"});
    refuseOverwritingInputs(output, inputs);

    const auto makeSink = [&](const ExportPlan& plan, unsigned cores) -> std::unique_ptr<FrameSink> {
        checkOutput(output);
        const EncodingSettings& encoding = options.encoding;
        platform::MovieWriter::Settings settings;
        settings.width = int(plan.outputSize.width);
        settings.height = int(plan.outputSize.height);
        settings.frameRate = encoding.frameRate;
        settings.videoBitRate = encoding.videoBitRate;
        settings.maxBitRate = encoding.maxVideoBitRate();
        settings.bufferSize = encoding.videoBufferSize();
        settings.keyFrameInterval = encoding.keyFrameInterval;
        settings.audioBitRate = encoding.audioBitRate;
        settings.audioSampleRate = encoding.audioSampleRate;
        settings.preset = tuning.preset;
        // x264 on its own takes one and a half frame threads per core of the process.
        if (cores > 0) settings.encoderThreads = int(cores) * 3 / 2;
        return std::make_unique<MovieSink>(output, settings);
    };
    return render(source, options, makeSink, std::move(progress), std::move(cancel), tuning);
}

}  // namespace PreviewExporter

}  // namespace reelcore
