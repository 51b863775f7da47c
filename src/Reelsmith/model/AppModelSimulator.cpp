// The iOS Simulator: recording a take with a clean status bar, and the set-up probe. simctl's
// listings and status-bar commands block until it ends, so the Simulator service runs them on the
// pool; starting the recorder only launches it and runs here.
#include <QChar>
#include <QTimer>

#include <algorithm>
#include <system_error>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/Prefs.h"

namespace reelsmith {

using namespace reelcore;
namespace fs = std::filesystem;

namespace {

constexpr const char* recordingsFolderName = "Recordings";
// How often a running take's recorder is looked at.
constexpr int recorderWatchMs = 100;

// A device name as part of a file name: "/" and control characters become "-".
QString fileNamePart(const std::string& name) {
    QString part = QString::fromStdString(name);
    for (QChar& c : part)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control) c = QLatin1Char('-');
    return part;
}

// "<device> <UTC time with "-" for ":">.mov" in `folder`; " 2", " 3" … before ".mov" when the name
// is taken, as the recorder would replace the older take.
fs::path takeFile(const fs::path& folder, const std::string& device, const QDateTime& now) {
    const QString stem =
        fileNamePart(device) + QLatin1Char(' ') + now.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stem : stem + QStringLiteral(" %1").arg(n);
        const fs::path file = folder / (name + QStringLiteral(".mov")).toStdString();
        std::error_code error;
        if (!fs::exists(fs::symlink_status(file, error))) return file;
    }
}

}  // namespace

void AppModel::startRecording() {
    requireOwnThread();
    // A second recorder would orphan the first, and its status-bar override with it.
    if (takeInProgress()) return;
    abandonExport();
    setErrorMessage(std::nullopt);
    takeStarting_ = true;
    whenDone(this, services_.simulator->bootedDevices(), [this](Result<std::vector<SimulatorDevice>> listed) {
        std::vector<SimulatorDevice> devices = listed.ok() ? std::move(listed.value()) : std::vector<SimulatorDevice>{};
        setBootedDevices(devices);
        if (devices.empty()) {
            takeStarting_ = false;
            setErrorMessage(QString::fromUtf8(SimulatorError::noBootedDevice().what()));
            return;
        }
        const SimulatorDevice device = devices.front();
        const fs::path folder = libraryFolder() / recordingsFolderName;
        std::error_code ignored;  // the recorder reports a folder it cannot write into
        fs::create_directories(folder, ignored);
        const fs::path file = takeFile(folder, device.name, services_.clock->now());
        if (!Prefs::cleanStatusBar(*services_.settings)) return beginTake(device.udid, file);
        whenDone(this, services_.simulator->cleanStatusBar(device.udid), [this, udid = device.udid, file](Result<Done>) {
            // Restored afterwards even when the override failed: it may have half worked.
            statusBarDevice_ = udid;
            beginTake(udid, file);
        });
    });
}

void AppModel::beginTake(const std::string& device, const fs::path& file) {
    takeStarting_ = false;
    Result<std::shared_ptr<ScreenRecording>> started = services_.simulator->startRecording(device, file);
    if (!started.ok()) {
        restoreStatusBar();
        setErrorMessage(started.message());
        return;
    }
    recording_ = std::move(started.value());
    // A load still under way must not end the recording screen when it lands.
    loads_.advance();
    setRecordingStarted(services_.clock->now());
    setPhase(Phase::recording);
    // A recorder that ends by itself (the Simulator shut down, simctl failed) ends the take as
    // Stop would, at once: the screen must not go on counting a take that is no longer made.
    if (!recorderWatch_) {
        recorderWatch_ = new QTimer(this);
        recorderWatch_->setInterval(recorderWatchMs);
        connect(recorderWatch_, &QTimer::timeout, this, [this] {
            if (!recording_) return recorderWatch_->stop();
            if (recording_->hasEnded()) stopRecording();
        });
    }
    recorderWatch_->start();
}

void AppModel::stopRecording() {
    requireOwnThread();
    if (!recording_) return;
    // Detached at once, so that a second stop does nothing.
    const std::shared_ptr<ScreenRecording> take = std::move(recording_);
    recording_.reset();
    if (recorderWatch_) recorderWatch_->stop();
    setRecordingStarted(std::nullopt);
    takeStopping_ = true;
    whenDone(this, take->stop(), [this](Result<fs::path> movie) {
        takeStopping_ = false;
        if (movie.ok()) {
            load(movie.value(), [this](bool) { restoreStatusBar(); });
            return;
        }
        setPhase(sourceURL_ ? Phase::editing : Phase::empty);
        if (!movie.isCancelled()) setErrorMessage(movie.message());
        restoreStatusBar();
    });
}

void AppModel::restoreStatusBar() {
    if (!statusBarDevice_) return;
    const std::string device = std::move(*statusBarDevice_);
    statusBarDevice_.reset();
    // Nothing waits for it, and its failure is of no use to anyone.
    services_.simulator->clearStatusBar(device);
}

bool AppModel::takeInProgress() const { return takeStarting_ || recording_ || takeStopping_; }

void AppModel::refreshDevices() {
    requireOwnThread();
    whenDone(this, services_.simulator->bootedDevices(), [this](Result<std::vector<SimulatorDevice>> listed) {
        setBootedDevices(listed.ok() ? std::move(listed.value()) : std::vector<SimulatorDevice>{});
    });
}

void AppModel::refreshSetup() {
    requireOwnThread();
    if (snapshotMode_) return;
    refreshDevices();
    whenDone(this, services_.simulator->runtimes(), [this](Result<std::vector<SimulatorRuntime>> listed) {
        if (!listed.ok()) {
            setRuntimes(std::vector<SimulatorRuntime>{});
            setToolsMissing(true);
            return;
        }
        std::vector<SimulatorRuntime> runtimes;
        std::copy_if(listed.value().begin(), listed.value().end(), std::back_inserter(runtimes),
                     [](const SimulatorRuntime& r) { return !r.platform || *r.platform == "iOS"; });
        setRuntimes(std::move(runtimes));
        setToolsMissing(false);
    });
}

void AppModel::finishIntro() {
    requireOwnThread();
    setShowIntro(false);
    services_.settings->setValue(QString::fromLatin1(Prefs::introSeenKey), true);
}

void AppModel::finishWorkAtExit() {
    if (exportTask_) exportTask_->cancel();
    if (recording_ || statusBarDevice_)
        services_.simulator->finishAtExit(std::move(recording_), std::move(statusBarDevice_));
    statusBarDevice_.reset();
}

}  // namespace reelsmith
