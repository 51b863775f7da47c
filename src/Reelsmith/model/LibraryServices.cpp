// Every call the model makes into the library, the Simulator's tools and the system, in one place.
#include "Reelsmith/model/LibraryServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QVariantMap>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <utility>

#include "Reelcore/BuildInfo.h"
#include "Reelcore/model/RenderJob.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/render/Stills.h"
#include "Reelcore/system/SimulatorRecording.h"

namespace reelsmith {

using namespace reelcore;
namespace fs = std::filesystem;

namespace {

class LibraryStillSource : public StillSource {
public:
    explicit LibraryStillSource(fs::path recording) : renderer_(std::move(recording)) {}

    Result<StillPicture> render(double time, const ExportPlan& plan, const ExportOptions& options, PixelSize room,
                                const platform::CancelToken& cancel) override {
        return attempt([&] {
            return StillPicture(
                std::make_shared<const StillImage>(renderer_.renderForView(time, plan, options, room, cancel)));
        });
    }

    void keepWarm(const platform::CancelToken& cancel) override { renderer_.keepWarm(cancel); }

    StandingDecoder handOver(double time) override {
        auto opened = renderer_.handOver(time);
        return opened ? std::make_shared<LivePreviewItem::OpenedDecoder>(std::move(*opened)) : nullptr;
    }

private:
    StillRenderer renderer_;
};

class LibraryMediaLibrary : public MediaLibrary {
public:
    explicit LibraryMediaLibrary(std::shared_ptr<TaskPool> tasks) : tasks_(std::move(tasks)) {}

    QFuture<Result<SourceSummary>> summary(const fs::path& recording) override {
        return runTask(tasks_->general(), [recording] { return PreviewExporter::summary(recording); });
    }

    QFuture<Result<MediaReport>> inspect(const fs::path& movie) override {
        return runTask(tasks_->general(), [movie] { return MediaInspector::inspect(movie); });
    }

    QFuture<Result<PreflightReport>> preflight(const MediaReport& report) override {
        return runTask(tasks_->general(), [report] { return Preflight::run(report); });
    }

    std::shared_ptr<StillSource> stillSource(const fs::path& recording) override {
        return std::make_shared<LibraryStillSource>(recording);
    }

    QFuture<Result<std::vector<FilmstripPicture>>> filmstrip(const fs::path& recording, double duration, int count,
                                                             int height, platform::CancelToken cancel) override {
        return runTask(tasks_->general(), [=] {
            std::vector<FilmstripPicture> pictures;
            for (auto& image : Thumbnails::strip(recording, duration, count, height, cancel))
                pictures.push_back(std::make_shared<const platform::RgbaImage>(std::move(image)));
            return pictures;
        });
    }

    QFuture<Result<Waveform>> waveform(const fs::path& song, int bins, platform::CancelToken cancel) override {
        return runTask(tasks_->general(), [=] { return Waveform::load(song, bins, cancel); });
    }

    QFuture<Result<PlayerItem>> livePreviewItem(const fs::path& recording, const ExportPlan& plan,
                                                const ExportOptions& options, double sampleRate, double from,
                                                PixelSize viewSize, bool opensDecoder) override {
        ExportOptions mixed = options;
        mixed.encoding.audioSampleRate = sampleRate;
        return runTask(tasks_->general(), [=] {
            return PlayerItem(LivePreview::playerItem(recording, plan, mixed, from, viewSize, opensDecoder));
        });
    }

    QFuture<Result<StandingDecoder>> decoderAt(const fs::path& recording, double time,
                                               platform::CancelToken cancel) override {
        return runTask(tasks_->general(), [=] {
            return std::make_shared<LivePreviewItem::OpenedDecoder>(LivePreview::decoderAt(recording, time, cancel));
        });
    }

    QFuture<Result<CaptionStrings>> loadStrings(const fs::path& url) override {
        return runTask(tasks_->general(), [url] { return CaptionStrings::load(url); });
    }

    QFuture<Result<PreviewProject>> loadProject(const fs::path& url) override {
        return runTask(tasks_->general(), [url] { return PreviewProject::load(url); });
    }

    QFuture<Result<Done>> writeProject(const PreviewProject& project, const fs::path& url) override {
        return runTask(tasks_->general(), [project, url] { project.write(url); });
    }

private:
    std::shared_ptr<TaskPool> tasks_;
};

class LibraryBatchRendering : public BatchRendering {
public:
    explicit LibraryBatchRendering(std::shared_ptr<TaskPool> tasks) : tasks_(std::move(tasks)) {}

    Result<std::vector<RenderJob>> jobs(const ExportOptions& options, const BatchLayout& layout,
                                        const SourceSummary& summary,
                                        const std::optional<CaptionStrings>& strings) override {
        return attempt([&] { return BatchRenderer::jobs(options, layout, summary, strings ? &*strings : nullptr); });
    }

    QFuture<Result<std::vector<RenderResult>>> run(const std::vector<RenderJob>& jobs, const fs::path& recording,
                                                   std::function<void(size_t, double)> progress,
                                                   platform::CancelToken cancel) override {
        return runTask(tasks_->general(), [=] { return BatchRenderer::run(jobs, recording, progress, cancel); });
    }

private:
    std::shared_ptr<TaskPool> tasks_;
};

// How long the program's end waits for the Simulator's tools: the recorder to finish its movie
// once interrupted, before it is ended, and a status-bar clear, before it is killed.
constexpr std::chrono::milliseconds takeEndPatience{300};
constexpr std::chrono::milliseconds statusBarClearAtExit{300};

class LibraryScreenRecording : public ScreenRecording {
public:
    LibraryScreenRecording(std::shared_ptr<TaskPool> tasks, SimulatorRecording recording, platform::CancelToken ending)
        : tasks_(std::move(tasks)),
          recording_(std::make_shared<SimulatorRecording>(std::move(recording))),
          ending_(std::move(ending)) {}

    fs::path url() const override { return recording_->url(); }

    // Looks without waiting; the stop that follows finds the recorder's end already collected.
    bool hasEnded() override { return !recording_->isRunning(); }

    QFuture<Result<fs::path>> stop() override {
        return runTask(tasks_->general(),
                       [recording = recording_, ending = ending_] { return recording->stop(ending, takeEndPatience); });
    }

    const std::shared_ptr<SimulatorRecording>& recording() const { return recording_; }

private:
    std::shared_ptr<TaskPool> tasks_;
    std::shared_ptr<SimulatorRecording> recording_;
    platform::CancelToken ending_;
};

class LibrarySimulatorControl : public SimulatorControl {
public:
    explicit LibrarySimulatorControl(std::shared_ptr<TaskPool> tasks) : tasks_(std::move(tasks)) {}
    // The program ends: the tools still running are ended too, so that the pool's end does not
    // wait for them.
    ~LibrarySimulatorControl() override { ending_.cancel(); }

    QFuture<Result<std::vector<SimulatorDevice>>> bootedDevices() override {
        return runTask(tasks_->general(), [limits = limits()] { return Simulator::bootedDevices(limits); });
    }

    QFuture<Result<std::vector<SimulatorRuntime>>> runtimes() override {
        return runTask(tasks_->general(), [limits = limits()] { return Simulator::runtimes(limits); });
    }

    QFuture<Result<Done>> cleanStatusBar(const std::string& device) override {
        return runTask(tasks_->general(), [device, limits = limits()] { Simulator::cleanStatusBar(device, limits); });
    }

    QFuture<Result<Done>> clearStatusBar(const std::string& device) override {
        return runTask(tasks_->general(), [device, limits = limits()] { Simulator::clearStatusBar(device, limits); });
    }

    Result<std::shared_ptr<ScreenRecording>> startRecording(const std::string& device, const fs::path& to) override {
        return attempt([&] {
            return std::shared_ptr<ScreenRecording>(
                std::make_shared<LibraryScreenRecording>(tasks_, Simulator::startRecording(device, to), ending_));
        });
    }

    void finishAtExit(std::shared_ptr<ScreenRecording> recording, std::optional<std::string> statusBarDevice) override {
        auto take = std::dynamic_pointer_cast<LibraryScreenRecording>(recording);
        // Holds nothing of the services: the pool may be on its way out. The ending token is
        // cancelled as the services go, which hurries the recorder; the clear has a time of its own.
        runTask(tasks_->general(), [take = take ? take->recording() : nullptr, device = std::move(statusBarDevice),
                                    ending = ending_] {
            if (take) attempt([&] { take->stop(ending, takeEndPatience); });
            if (!device) return;
            SimctlLimits limits;
            limits.time = statusBarClearAtExit;
            attempt([&] { Simulator::clearStatusBar(*device, limits); });
        });
    }

private:
    SimctlLimits limits() const {
        SimctlLimits l;
        l.cancel = ending_;
        return l;
    }

    std::shared_ptr<TaskPool> tasks_;
    platform::CancelToken ending_;
};

class LibraryUpdateService : public UpdateService {
public:
    explicit LibraryUpdateService(std::shared_ptr<TaskPool> tasks) : tasks_(std::move(tasks)) {}

    QFuture<Result<std::optional<UpdateFeed>>> newer(int64_t thanBuild, const std::string& feed, double timeoutSeconds,
                                                    platform::CancelToken cancel) override {
        return runTask(tasks_->general(), [=] {
            std::optional<UpdateFeed> found = UpdateCheck::newer(thanBuild, feed, timeoutSeconds, {}, cancel);
            // A cancelled check finds nothing, which is no answer for whoever cancelled it.
            cancel.throwIfCancelled();
            return found;
        });
    }

private:
    std::shared_ptr<TaskPool> tasks_;
};

class QSettingsStore : public SettingsStore {
public:
    QSettingsStore() = default;
    QSettingsStore(const QString& path, QSettings::Format format) : settings_(path, format) {}

    QVariant value(const QString& key) const override { return settings_.value(key); }
    void setValue(const QString& key, const QVariant& value) override { settings_.setValue(key, value); }

private:
    QSettings settings_;
};

// Settings that live for this run only: what stands in for a settings file that cannot be read.
class SettingsInMemory : public SettingsStore {
public:
    QVariant value(const QString& key) const override { return values_.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values_.insert(key, value); }

private:
    QVariantMap values_;
};

// QSettings opens its file itself and reads it whole as it starts. Settings are read from and
// written to a regular file only: anything else at the path (a pipe, which would hold the start
// for good; a folder; a device), a file that cannot be read, and one far beyond any settings (a
// hostile or damaged one) are passed over with a word on standard error and left as they are. The
// settings of this run then stand in for the file, and nothing writes to it; null when the file
// may be used (or is not there yet: QSettings makes it when it first writes).
std::shared_ptr<SettingsStore> inPlaceOfUnusable(const QString& path) {
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 && errno == ENOENT) return nullptr;
    try {
        // Opened without waiting, and refused unless it is a regular file.
        reelcore::platform::files::requireReadable(file);
        reelcore::platform::files::requireTextSize(file, uint64_t(std::max<off_t>(info.st_size, 0)));
        return nullptr;
    } catch (const reelcore::platform::files::ReadError& error) {
        std::fprintf(stderr, "%s Starting with the default settings; changes last until Reelsmith quits.\n",
                     error.what());
        return std::make_shared<SettingsInMemory>();
    }
}

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::milliseconds stillDelay() const override { return std::chrono::milliseconds(40); }
    // Long enough for a pause between key strokes, short against reaching for the play button.
    std::chrono::milliseconds readyDelay() const override { return std::chrono::milliseconds(250); }
    std::chrono::milliseconds statusDelay() const override { return std::chrono::seconds(4); }
};

class XdgPlaces : public Places {
public:
    // $XDG_VIDEOS_DIR, else the videos folder of the user's XDG folders (~/Videos unless renamed).
    fs::path moviesFolder() const override {
        const QString fromEnvironment = qEnvironmentVariable("XDG_VIDEOS_DIR");
        if (!fromEnvironment.isEmpty()) return fs::path(fromEnvironment.toStdString());
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (!videos.isEmpty()) return fs::path(videos.toStdString());
        return fs::path(QDir::homePath().toStdString()) / "Videos";
    }

    bool isWritable(const fs::path& folder) const override { return ::access(folder.c_str(), W_OK) == 0; }
};

QString overridden(const char* variable, const char* built) {
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(built);
}

}  // namespace

BuildInfo BuildInfo::current() {
    return BuildInfo{overridden("REELSMITH_VERSION", build::version), overridden("REELSMITH_BUILD", build::buildNumber),
                     overridden("REELSMITH_UPDATE_FEED_URL", build::updateFeedURL)};
}

std::shared_ptr<SettingsStore> applicationSettings() {
    // Where QSettings keeps the application's own settings on this system.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
                         QCoreApplication::organizationName() + QLatin1Char('/') +
                         QCoreApplication::applicationName() + QStringLiteral(".conf");
    if (auto store = inPlaceOfUnusable(path)) return store;
    return std::make_shared<QSettingsStore>();
}

std::shared_ptr<SettingsStore> settingsFile(const QString& path) {
    if (auto store = inPlaceOfUnusable(path)) return store;
    return std::make_shared<QSettingsStore>(path, QSettings::IniFormat);
}

ModelServices libraryServices() {
    ModelServices s;
    s.tasks = std::make_shared<TaskPool>();
    s.media = std::make_shared<LibraryMediaLibrary>(s.tasks);
    s.batch = std::make_shared<LibraryBatchRendering>(s.tasks);
    s.simulator = std::make_shared<LibrarySimulatorControl>(s.tasks);
    s.updates = std::make_shared<LibraryUpdateService>(s.tasks);
    s.settings = applicationSettings();
    s.clock = std::make_shared<SystemClock>();
    s.places = std::make_shared<XdgPlaces>();
    s.build = BuildInfo::current();
    return s;
}

}  // namespace reelsmith
