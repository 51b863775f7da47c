#include "Reelcore/render/Exporter.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/MovieWriter.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/render/ExportJob.h"
#include "Reelcore/render/ExportTimeline.h"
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
    if (auto why = platform::files::whyNotReplaceable(output))
        throw ExportError::writerFailed(platform::text::escapedControls(platform::files::lastComponent(output)) + " " +
                                        *why);
}

// What makes an export refuse its output before it opens anything, so the file at the output
// path stays: a type it cannot write, or the recording or the song itself.
void refuseBeforeOpening(const fs::path& source, const fs::path& output, const ExportOptions& options) {
    if (!platform::MovieWriter::containerFor(output)) {
        std::string extension = output.extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        throw ExportError::unsupportedOutputType(extension);
    }
    // The finished movie would take the place of the recording or the song it is made from.
    std::vector<Input> inputs{{source, "recording"}};
    if (options.music) inputs.push_back({options.music->url(), "song"});
    refuseOverwritingInputs(output, inputs);
}

platform::VideoDecoder openPicture(const std::filesystem::path& source, const DecodedCut& cut) {
    platform::VideoDecoder::Options options;
    options.endTime = cut.endTime;
    // Each render worker converts its own frames. A few decoding threads keep well ahead of the
    // encoder; every further one holds more decoded pictures in memory. With two cores or fewer
    // the encoder keeps them all busy, and a second decoding thread would only hold more.
    options.conversionThreads = 1;
    const unsigned cores = platform::usableCores();
    options.decodeThreads = cores <= 2 ? 1 : int(std::min(3u, cores));
    options.shownTimes = cut.shownTimes;
    try {
        platform::VideoDecoder decoder = platform::VideoDecoder::open(source, options);
        if (cut.seekTo) decoder.seek(*cut.seekTo);
        return decoder;
    } catch (const platform::MediaOpenError& e) {
        throw ExportError::readerFailed(e.reason());
    } catch (const platform::VideoDecodeError&) {
        throw ExportError::readerFailed("can't decode the video track");
    }
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ExportError& e) {
        return e.kind() == ExportError::Case::cancelled;
    } catch (...) {
        return false;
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

DecodedCut decodedCut(const ExportPlan& plan, double recordingDuration, double frameRate) {
    DecodedCut cut;
    // Decoding stops 1 s after the last clip.
    const double end = plan.clips.empty() ? plan.start + plan.sourceSeconds : plan.clips.back().end;
    cut.endTime = std::max(0.1, std::min(recordingDuration, end + 1.0));
    // Frames before the key frame ahead of the first clip are never shown.
    if (!plan.clips.empty() && plan.clips.front().start > 1.0) cut.seekTo = plan.clips.front().start;
    // The recording times the export shows, as the video pump asks for them: pictures none of
    // them shows (every other one of a 60 fps recording) need not be decoded when nothing
    // refers to them.
    cut.shownTimes.reserve(size_t(std::max<int64_t>(plan.frameCount, 0)));
    for (int64_t i = 0; i < plan.frameCount; ++i) cut.shownTimes.push_back(plan.sourceTime(double(i) / frameRate).frame);
    return cut;
}

std::vector<ExportPlan> renderTogether(const fs::path& source, const std::vector<Version>& versions,
                                       platform::CancelToken cancel, const ExportTuning& tuning, ExportCounts* counts) {
    if (versions.empty()) return {};
    const size_t count = versions.size();
    const SourceInfo info = SourceInfo::load(source);
    const SourceSummary summary{info.displaySize, info.duration, !info.audioTracks.empty()};
    std::vector<ExportPlan> plans;
    for (const Version& version : versions) plans.push_back(PreviewExporter::plan(summary, version.options));
    const DecodedCut cut = decodedCut(plans.front(), info.duration, versions.front().options.encoding.frameRate);
    for (size_t i = 1; i < count; ++i)
        if (decodedCut(plans[i], info.duration, versions[i].options.encoding.frameRate) != cut)
            throw std::invalid_argument("versions rendered together must show the same recording frames");

    // The whole sound track is read before anything is encoded: a song that cannot be read fails
    // the export before the output is touched, and the audio pump never waits for a file.
    // Versions that differ only in their picture share it. It is read on a thread of its own while
    // the recording opens and the overlays are laid out.
    auto reading = std::async(std::launch::async, [&] {
        std::vector<std::shared_ptr<const PCMAudio>> sounds(count);
        for (size_t i = 0; i < count; ++i) {
            const auto sameSound = [&](size_t j) {
                const ExportOptions &a = versions[i].options, &b = versions[j].options;
                return plans[i].keepsSourceAudio == plans[j].keepsSourceAudio && plans[i].clips == plans[j].clips &&
                       plans[i].duration == plans[j].duration && a.music == b.music && a.encoding == b.encoding;
            };
            for (size_t j = 0; j < i && !sounds[i]; ++j)
                if (sameSound(j)) sounds[i] = sounds[j];
            if (!sounds[i])
                sounds[i] =
                    std::make_shared<const PCMAudio>(soundTrack(source, info.audioTracks, plans[i], versions[i].options));
        }
        return sounds;
    });

    // Decoding starts here and runs ahead of the drawing on a thread of its own, a few frames
    // ahead of the slowest version.
    ExportTimeline::Counters* timeline = tuning.timeline ? &tuning.timeline->counters() : nullptr;
    const auto feed = std::make_shared<FrameFeed>(openPicture(source, cut), count, count == 1 ? 1 : 2, timeline);
    // Counted however the versions end.
    struct Tally {
        ExportCounts* counts;
        const FrameFeed& feed;
        ~Tally() {
            if (!counts) return;
            counts->decodedFrames += feed.decoded();
            counts->decoders += 1;
        }
    } tally{counts, *feed};
    std::vector<std::unique_ptr<FrameSource>> frames;
    for (size_t i = 0; i < count; ++i) frames.push_back(std::make_unique<FrameSource>(feed, i));

    // The cores are split between the versions; an export on its own leaves its encoder to choose.
    const unsigned cores =
        tuning.cores > 0 ? std::min(unsigned(tuning.cores), platform::usableCores()) : platform::usableCores();
    const unsigned share = std::max(1u, cores / unsigned(count));
    const unsigned sinkCores = count == 1 && tuning.cores <= 0 ? 0 : share;
    // Two workers keep ahead of x264 at the App Store sizes; each costs a few frame buffers.
    const int renderThreads = tuning.renderThreads > 0 ? tuning.renderThreads : (share >= 4 ? 2 : 1);

    // Once the recording's picture decodes, the sinks are made (opening an encoder takes a while)
    // while the overlays are laid out and the sound is read; in order, and a failure to make one
    // drops those made before.
    auto making = std::async(std::launch::async, [&] {
        std::vector<std::unique_ptr<FrameSink>> made;
        try {
            for (size_t i = 0; i < count; ++i) made.push_back(versions[i].makeSink(plans[i], sinkCores));
        } catch (...) {
            for (auto& sink : made) sink->abort();
            throw;
        }
        return made;
    });
    // Whatever fails before the jobs run drops the sinks made meanwhile; a song that cannot be
    // read is the export's failure even when making a sink failed too.
    const auto dropSinks = [&] {
        try {
            for (auto& sink : making.get()) sink->abort();
        } catch (...) {
        }
    };

    // The versions that lay the picture out alike share the pictures they lay out.
    std::vector<std::shared_ptr<SharedPictures>> pictures;
    std::vector<std::shared_ptr<const OverlayRenderer>> overlays;
    std::vector<ExportJob::Parts> parts(count);
    std::vector<std::shared_ptr<const PCMAudio>> sounds;
    try {
        for (size_t i = 0; i < count; ++i) {
            const ExportPlan& plan = plans[i];
            const ExportOptions& options = versions[i].options;
            // The overlays that show in the clips, laid out once for every frame.
            const FrameGeometry geometry(info.displaySize, plan.outputSize, plan.fit, options.layout);
            overlays.push_back(std::make_shared<const OverlayRenderer>(options.overlays.visible(plan.shownRanges()),
                                                                       geometry, options.layout.watermark()));
            const std::optional<StatusBarCleaner> statusBar =
                plan.cleansStatusBar ? StatusBarCleaner::make(geometry.sourceSize) : std::nullopt;

            ExportJob::Parts& part = parts[i];
            part.frames = frames[i].get();
            part.timeline = timeline;
            // Each worker scales and converts on its own thread: slice threads would finish a frame
            // sooner but spend more CPU on it, which the encoder's threads could use.
            for (int w = 0; w < renderThreads; ++w) {
                FrameRenderer renderer(geometry, info.orientation, overlays.back(), statusBar, 1);
                if (count > 1) {
                    auto shared = std::find_if(pictures.begin(), pictures.end(),
                                               [&](const auto& p) { return p->fits(renderer); });
                    if (shared == pictures.end()) {
                        // The versions of a batch draw a few frames apart, each frame in its workers.
                        pictures.push_back(std::make_shared<SharedPictures>(4 + 2 * count * size_t(renderThreads)));
                        shared = pictures.end() - 1;
                    }
                    renderer.sharePictures(*shared);
                }
                part.painters.push_back(std::make_unique<RendererPainter>(std::move(renderer)));
            }
            part.overlays = overlays.back().get();
            part.plan = plan;
            part.encoding = options.encoding;
            part.progress = versions[i].progress;
            part.totalAudioFrames = soundFrames(plan, options.encoding);
        }
        sounds = reading.get();
    } catch (...) {
        dropSinks();
        throw;
    }
    std::vector<std::unique_ptr<FrameSink>> sinks = making.get();
    std::vector<std::unique_ptr<ExportJob>> jobs;
    for (size_t i = 0; i < count; ++i) {
        parts[i].sink = sinks[i].get();
        parts[i].audio = sounds[i].get();
        jobs.push_back(std::make_unique<ExportJob>(std::move(parts[i])));
    }

    // The first failure stops every version; one that was only cancelled gives way to it.
    std::mutex mutex;
    std::exception_ptr failure;
    const auto stopAll = [&] {
        for (auto& job : jobs) job->cancel();
    };
    const auto runJob = [&](size_t i) {
        try {
            jobs[i]->run();
        } catch (...) {
            {
                std::lock_guard lock(mutex);
                if (!failure || (isCancellation(failure) && !isCancellation(std::current_exception())))
                    failure = std::current_exception();
            }
            stopAll();
        }
    };
    {
        auto handler = cancel.onCancel(stopAll);
        std::vector<std::thread> threads;
        for (size_t i = 1; i < count; ++i) threads.emplace_back(runJob, i);
        runJob(0);
        for (auto& thread : threads) thread.join();
    }
    for (auto& reader : frames) reader->stop();
    // Each job aborted its own sink; one that had finished before the failure keeps its file.
    if (failure) std::rethrow_exception(failure);
    return plans;
}

void checkBeforeExport(const fs::path& source, const fs::path& output, const ExportOptions& options) {
    refuseBeforeOpening(source, output, options);
    // In the order the export meets them: a song that cannot be read wins over an output that
    // cannot be written.
    if (options.music) songTracks(*options.music);
    checkOutput(output);
}

ExportPlan render(const fs::path& source, const ExportOptions& options, const SinkMaker& makeSink,
                  std::function<void(double)> progress, platform::CancelToken cancel, const ExportTuning& tuning) {
    return renderTogether(source, {Version{options, makeSink, std::move(progress)}}, std::move(cancel), tuning)
        .front();
}

std::vector<ExportPlan> exportTogether(const fs::path& source, const std::vector<Output>& outputs,
                                       platform::CancelToken cancel, const ExportTuning& tuning, ExportCounts* counts) {
    std::vector<Version> versions;
    std::set<fs::path> files;
    for (const Output& out : outputs) {
        const fs::path& output = out.file;
        refuseBeforeOpening(source, output, out.options);
        if (!files.insert(fs::absolute(output).lexically_normal()).second)
            throw std::invalid_argument("two versions rendered together write one file");

        const EncodingSettings encoding = out.options.encoding;
        const std::string preset = tuning.preset;
        const auto makeSink = [output, encoding, preset](const ExportPlan& plan,
                                                         unsigned cores) -> std::unique_ptr<FrameSink> {
            checkOutput(output);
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
            settings.preset = preset;
            // x264 on its own takes one and a half frame threads per core of the process.
            if (cores > 0) settings.encoderThreads = int(cores) * 3 / 2;
            return std::make_unique<MovieSink>(output, settings);
        };
        versions.push_back(Version{out.options, makeSink, out.progress});
    }
    return renderTogether(source, versions, std::move(cancel), tuning, counts);
}

ExportPlan exportPreview(const fs::path& source, const fs::path& output, const ExportOptions& options,
                         std::function<void(double)> progress, platform::CancelToken cancel,
                         const ExportTuning& tuning) {
    return exportTogether(source, {Output{output, options, std::move(progress)}}, std::move(cancel), tuning).front();
}

}  // namespace PreviewExporter

}  // namespace reelcore
