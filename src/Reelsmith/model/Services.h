#pragma once

// Everything the model asks of the world outside it, behind small interfaces: the media library,
// batch rendering, the Simulator, the update feed, dialogs, the file manager, stored settings, the
// build's own values, the clock and the Movies folder. The real services (LibraryServices.h, and
// the shell for dialogs and the file manager) call the library and the system; the tests' fakes
// record the calls and answer when the test says so.
//
// Slow calls return a future of a Result and run on the bundle's TaskPool. Those that take a
// cancel token stop soon after it is cancelled, with a cancelled Result.
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/model/Project.h"
#include "Reelcore/model/RenderJob.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/platform/Image.h"
#include "Reelcore/render/BatchRenderer.h"
#include "Reelcore/render/FrameRenderer.h"
#include "Reelcore/render/LivePreview.h"
#include "Reelcore/render/Thumbnails.h"
#include "Reelcore/system/Simulator.h"
#include "Reelcore/system/Updates.h"
#include "Reelsmith/model/Tasks.h"

namespace reelsmith {

// A still of the stage, shared by the model and every view that shows it; compared by identity. Its
// bytes are in the form the view paints (premultiplied BGRA, see reelcore::FrameTarget::view).
using StillPicture = std::shared_ptr<const reelcore::StillImage>;
// One picture of the filmstrip.
using FilmstripPicture = std::shared_ptr<const reelcore::platform::RgbaImage>;
// What the stage's player plays: one plan of a recording, its sound mixed and its renderer made.
using PlayerItem = std::shared_ptr<const reelcore::LivePreviewItem>;
// A decoder of a recording standing at a frame, for a playback to take over (owned by whoever
// holds it; a playback moves it out).
using StandingDecoder = std::shared_ptr<reelcore::LivePreviewItem::OpenedDecoder>;

// Renders single frames of one recording. Calls come from the still lane, one at a time.
class StillSource {
public:
    virtual ~StillSource() = default;
    // The output frame of `plan` at a recording time with the overlays of `options` (already in
    // the stage's language), drawn at the largest size of the output's shape that fits in `room`
    // (empty: the output size) in the view's form. Blocks while it renders.
    virtual Result<StillPicture> render(double time, const reelcore::ExportPlan& plan,
                                        const reelcore::ExportOptions& options, reelcore::PixelSize room,
                                        const reelcore::platform::CancelToken& cancel) = 0;
    // Leaves the last still's decoder standing at its frame, ready to read on, for a playback to
    // start from (reelcore::StillRenderer::keepWarm). Runs on the still lane after a still; stops
    // early once `cancel` is cancelled.
    virtual void keepWarm(const reelcore::platform::CancelToken& cancel) = 0;
    // That decoder, when it stands at the recording time `time` and no still is under way: it
    // leaves the source, whose next still opens its own (reelcore::StillRenderer::handOver).
    // Nothing otherwise. Called on the main thread; never waits.
    virtual StandingDecoder handOver(double time) = 0;
};

// Reading recordings, songs, translations and project files.
class MediaLibrary {
public:
    virtual ~MediaLibrary() = default;
    virtual QFuture<Result<reelcore::SourceSummary>> summary(const std::filesystem::path& recording) = 0;
    virtual QFuture<Result<reelcore::MediaReport>> inspect(const std::filesystem::path& movie) = 0;
    virtual QFuture<Result<reelcore::PreflightReport>> preflight(const reelcore::MediaReport& report) = 0;
    // A renderer of stills for one recording; it opens the file on its first still.
    virtual std::shared_ptr<StillSource> stillSource(const std::filesystem::path& recording) = 0;
    // `count` pictures at equal spacing over `duration`, `height` pixels high; pictures that cannot
    // be made are left out.
    virtual QFuture<Result<std::vector<FilmstripPicture>>> filmstrip(const std::filesystem::path& recording,
                                                                     double duration, int count, int height,
                                                                     reelcore::platform::CancelToken cancel) = 0;
    virtual QFuture<Result<reelcore::Waveform>> waveform(const std::filesystem::path& song, int bins,
                                                         reelcore::platform::CancelToken cancel) = 0;
    // The live preview item of `plan` with `options` (captions already in the stage's language),
    // its sound mixed at `sampleRate` (the player's output's), ready to start at preview time `from`
    // in a view giving the picture `viewSize` device pixels of room (empty: not known); with
    // `opensDecoder`, holding a decoder opened at that start (LivePreview::playerItem).
    virtual QFuture<Result<PlayerItem>> livePreviewItem(const std::filesystem::path& recording,
                                                        const reelcore::ExportPlan& plan,
                                                        const reelcore::ExportOptions& options, double sampleRate,
                                                        double from, reelcore::PixelSize viewSize,
                                                        bool opensDecoder) = 0;
    // A decoder of the recording standing at recording time `time`, set up as playbacks decode
    // (LivePreview::decoderAt). Cancelling `cancel` stops it with a cancelled result.
    virtual QFuture<Result<StandingDecoder>> decoderAt(const std::filesystem::path& recording, double time,
                                                       reelcore::platform::CancelToken cancel) = 0;
    virtual QFuture<Result<reelcore::CaptionStrings>> loadStrings(const std::filesystem::path& url) = 0;
    virtual QFuture<Result<reelcore::PreviewProject>> loadProject(const std::filesystem::path& url) = 0;
    virtual QFuture<Result<Done>> writeProject(const reelcore::PreviewProject& project,
                                               const std::filesystem::path& url) = 0;
};

// Laying a project out as render jobs and rendering them.
class BatchRendering {
public:
    virtual ~BatchRendering() = default;
    // The files of a document of `options` laid out by `layout` in every language of `strings`
    // (BatchRenderer::jobs). Quick, creates and writes nothing.
    virtual Result<std::vector<reelcore::RenderJob>> jobs(const reelcore::ExportOptions& options,
                                                          const reelcore::BatchLayout& layout,
                                                          const reelcore::SourceSummary& summary,
                                                          const std::optional<reelcore::CaptionStrings>& strings) = 0;
    // Renders the jobs from `recording`. `progress` gets the job's index and its fraction done,
    // from the renderer's threads. Cancelling `cancel` stops the run with a cancelled result.
    virtual QFuture<Result<std::vector<reelcore::RenderResult>>> run(
        const std::vector<reelcore::RenderJob>& jobs, const std::filesystem::path& recording,
        std::function<void(size_t job, double fraction)> progress, reelcore::platform::CancelToken cancel) = 0;
};

// A Simulator screen recording under way.
class ScreenRecording {
public:
    virtual ~ScreenRecording() = default;
    virtual std::filesystem::path url() const = 0;
    // Whether the recorder has ended by itself. Asked on the main thread, and only before stop().
    virtual bool hasEnded() = 0;
    // Ends the recording and gives the finished movie.
    virtual QFuture<Result<std::filesystem::path>> stop() = 0;
};

// The iOS Simulator through its command-line tools.
class SimulatorControl {
public:
    virtual ~SimulatorControl() = default;
    virtual QFuture<Result<std::vector<reelcore::SimulatorDevice>>> bootedDevices() = 0;
    virtual QFuture<Result<std::vector<reelcore::SimulatorRuntime>>> runtimes() = 0;
    virtual QFuture<Result<Done>> cleanStatusBar(const std::string& device) = 0;
    virtual QFuture<Result<Done>> clearStatusBar(const std::string& device) = 0;
    // Starts recording the device's screen into `to`; returns as soon as the recorder runs.
    virtual Result<std::shared_ptr<ScreenRecording>> startRecording(const std::string& device,
                                                                    const std::filesystem::path& to) = 0;
    // For the program's end: stops a take still running, when there is one (so the movie is
    // finished), and then, when given, clears that device's status bar, one after the other on a
    // worker, each within a bound, so that the program ends within a second whatever the tools
    // do. Returns at once; the pool's end waits for it. Nothing it does reaches back.
    //
    // When the service goes (the program ends), every call of the tools under way is ended:
    // SIGTERM, then SIGKILL after a short grace.
    virtual void finishAtExit(std::shared_ptr<ScreenRecording> recording,
                              std::optional<std::string> statusBarDevice) = 0;
};

// The update feed.
class UpdateService {
public:
    virtual ~UpdateService() = default;
    // The feed's release when it is newer than `thanBuild` and runs here; nothing otherwise, also
    // when the feed cannot be read within `timeoutSeconds`.
    virtual QFuture<Result<std::optional<reelcore::UpdateFeed>>> newer(int64_t thanBuild, const std::string& feed,
                                                                      double timeoutSeconds,
                                                                      reelcore::platform::CancelToken cancel) = 0;
};

// The desktop's file manager (it needs D-Bus, so the shell provides it).
class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows the file or folder selected in a file manager window.
    virtual void reveal(const std::filesystem::path& path) = 0;
};

// The kinds of file a dialog offers.
enum class FileKind { movie, project, strings, audio, folder };

// What an open dialog offers.
struct OpenDialog {
    QString message;
    std::vector<FileKind> kinds;
};

// What a save dialog suggests.
struct SaveDialog {
    QString message;
    QString suggestedName;
    std::filesystem::path folder;
    std::vector<FileKind> kinds;
};

// Modal file dialogs (they need widgets, so the shell provides them).
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen file or folder; nothing when the user cancels.
    virtual std::optional<std::filesystem::path> chooseToOpen(const OpenDialog& dialog) = 0;
    virtual std::optional<std::filesystem::path> chooseToSave(const SaveDialog& dialog) = 0;
};

// Stored preferences. A value that was never stored is an invalid QVariant.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
};

// The build's own values. Each can be overridden for tests by an environment variable that is
// set (even to nothing): REELSMITH_VERSION, REELSMITH_BUILD, REELSMITH_UPDATE_FEED_URL.
struct BuildInfo {
    // The version shown to the user.
    QString version;
    // The build number compared with the update feed's, as text.
    QString build;
    // The update feed's address; empty when this build has none.
    QString updateFeedURL;

    // The values the build was configured with, with the environment's overrides.
    static BuildInfo current();
};

// Time and the model's fixed delays.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // How long a still request waits for a newer one before it renders.
    virtual std::chrono::milliseconds stillDelay() const = 0;
    // How long the stage rests after its still before it readies playing (StageTransport).
    virtual std::chrono::milliseconds readyDelay() const = 0;
    // How long a short status text stays.
    virtual std::chrono::milliseconds statusDelay() const = 0;
};

// Folders of the user's.
class Places {
public:
    virtual ~Places() = default;
    // The user's Movies folder.
    virtual std::filesystem::path moviesFolder() const = 0;
    // Whether this user may write into the folder.
    virtual bool isWritable(const std::filesystem::path& folder) const = 0;
};

// One model's services. The pool is shared by every service that runs work; `dialogs` and
// `fileManager` are absent until the shell provides them.
struct ModelServices {
    std::shared_ptr<TaskPool> tasks;
    std::shared_ptr<MediaLibrary> media;
    std::shared_ptr<BatchRendering> batch;
    std::shared_ptr<SimulatorControl> simulator;
    std::shared_ptr<UpdateService> updates;
    std::shared_ptr<FileManager> fileManager;
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Places> places;
    BuildInfo build;
};

}  // namespace reelsmith
