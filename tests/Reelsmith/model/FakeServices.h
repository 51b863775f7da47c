/*
 * Lets a test drive the model by hand, without real recordings, simulators or dialogs. An
 * asynchronous call becomes an entry in a PendingCalls list, which logs it and returns its future;
 * the model gets no result until the test answers that entry. Arguments that a log line can't hold
 * go into vectors beside the list, where index i belongs to call i. Still renders work
 * differently: they block their worker thread inside FakeStillSource, so that class guards its
 * requests and answers with a mutex and must be released before the pool is joined. FakeServices
 * builds the whole set around one log and bundles it for the model.
 */
#pragma once

// Fakes of every model service: each records its calls in a shared log and hands back futures
// that the test finishes, in any order, with a value or a failure.
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Reelsmith/model/Services.h"
#include "Reelsmith/model/StageTransport.h"

namespace reelsmith::testing {

// Every call a fake received, in order, as "service.call argument".
class CallLog {
public:
    void add(const QString& call) {
        std::lock_guard lock(mutex_);
        calls_.append(call);
    }
    QStringList calls() const {
        // Returns a copy taken under the lock, so a test can go through the list while other
        // threads still add to it.
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    QStringList calls_;
};

// One call whose answer the test gives.
template <class T>
class PendingCall {
public:
    // The promise starts at once, so the model sees a running future from the moment of the call.
    // If the entry is destroyed unanswered, QPromise cancels and finishes the future, and a
    // watcher is not left waiting forever.
    explicit PendingCall(QString what) : what_(std::move(what)) { promise_.start(); }

    const QString& what() const { return what_; }
    QFuture<Result<T>> future() { return promise_.future(); }
    // A plain flag without a lock: an entry is meant to be answered and queried on one thread.
    bool isAnswered() const { return answered_; }

    void finish(T value) { answer(Result<T>::success(std::move(value))); }
    void fail(const QString& message) { answer(Result<T>::failure(message)); }
    // The future still finishes normally and carries a Result that says cancelled. The QFuture
    // itself is not put into its cancelled state, so continuations run and read the Result.
    void cancel() { answer(Result<T>::cancelled()); }

private:
    void answer(Result<T> result) {
        // The first answer wins and later ones are ignored, because a finished promise can't take
        // another result.
        if (answered_) return;
        // Set before the promise finishes: a continuation may run inside finish() and come back to
        // this entry, and it must already find it answered.
        answered_ = true;
        promise_.addResult(std::move(result));
        promise_.finish();
    }

    QString what_;
    QPromise<Result<T>> promise_;
    bool answered_ = false;
};

// The calls of one kind, in the order they came.
template <class T>
class PendingCalls {
public:
    QFuture<Result<T>> add(CallLog& log, const QString& what) {
        log.add(what);
        calls_.push_back(std::make_shared<PendingCall<T>>(what));
        return calls_.back()->future();
    }
    size_t size() const { return calls_.size(); }
    // Throws std::out_of_range when call i has not come yet, so a test that answers too early
    // fails at this point.
    PendingCall<T>& operator[](size_t i) { return *calls_.at(i); }
    // Needs at least one call; back() on an empty deque is undefined. The reference stays good
    // when more calls arrive, since the list holds pointers to its entries.
    PendingCall<T>& last() { return *calls_.back(); }

private:
    // Entries sit behind shared pointers, so growth of the list never has to move a PendingCall,
    // whose promise can't be copied.
    std::deque<std::shared_ptr<PendingCall<T>>> calls_;
};

inline QString describe(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A still source whose renders wait until the test answers them. Renders run on the model's
// still lane; the test answers on the main thread.
class FakeStillSource : public StillSource {
public:
    struct Request {
        double time = 0;
        reelcore::ExportPlan plan;
        reelcore::ExportOptions options;
        reelcore::PixelSize room;
        // Kept so that a test can see whether the model cancelled this render. The wait in
        // render() does not look at it, so a cancelled render still needs an answer or a release.
        reelcore::platform::CancelToken cancel;
    };

    explicit FakeStillSource(std::filesystem::path recording) : recording_(std::move(recording)) {}
    // Wakes renders that still wait, so that none sleeps out its full time limit because the test
    // ended early.
    ~FakeStillSource() override { releaseAll(); }

    // Answers every render at once with a new picture, from now on, and the renders that already
    // wait: one of them would hold the still lane for the rest of the test.
    void answerAutomatically() {
        // The flag and the waiting slots change under one lock. A render therefore either
        // registered before and is filled by the loop, or comes later and sees the flag; none
        // falls between. Slots that already have an answer keep it.
        std::lock_guard lock(mutex_);
        automatic_ = true;
        for (auto& answer : answers_)
            if (!answer) answer = Result<StillPicture>::success(picture());
        changed_.notify_all();
    }

    Result<StillPicture> render(double time, const reelcore::ExportPlan& plan, const reelcore::ExportOptions& options,
                                reelcore::PixelSize room, const reelcore::platform::CancelToken& cancel) override {
        std::unique_lock lock(mutex_);
        // The index is kept instead of a reference to the slot: the wait below gives up the lock,
        // and another render may then grow the vectors and move their elements.
        const size_t index = requests_.size();
        requests_.push_back({time, plan, options, room, cancel});
        answers_.emplace_back();
        if (automatic_) answers_[index] = Result<StillPicture>::success(picture());
        changed_.notify_all();
        // A test that never answers must not hang the run: give up after a while.
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return answers_[index].has_value() || released_; });
        // Reached after a release or after 30 seconds without an answer. An answer given before
        // the release still counts, since only an empty slot fails.
        if (!answers_[index]) return Result<StillPicture>::failure(QStringLiteral("never answered"));
        // The slot is copied, not emptied, but the picture in it is shared, so the caller gets the
        // same object that finish() gave the test.
        return *answers_[index];
    }

    // Only notes the token and returns at once; no decoder is opened, and the render queue is
    // untouched.
    void keepWarm(const reelcore::platform::CancelToken& cancel) override {
        std::lock_guard lock(mutex_);
        warmings_.push_back(cancel);
    }
    // Gives `standing` (null: nothing) when it stands at the time asked for (`standingAt`; unset:
    // at any), as the real one does, and notes the time.
    StandingDecoder handOver(double time) override {
        std::lock_guard lock(mutex_);
        // Noted before the check, so the list also holds requests that got nothing.
        handOvers.push_back(time);
        // The tolerance absorbs rounding in the time. With standingAt 2.0, a request for
        // 2.0000000001 is off by 1e-10 and gets the decoder, while one for 2.1 gets null and
        // leaves the decoder in place for a later request.
        if (standingAt && std::abs(*standingAt - time) > 1e-9) return nullptr;
        // Ownership moves to the caller and null stays behind, so one decoder is handed over at
        // most once until the test sets another.
        return std::exchange(standing, nullptr);
    }
    // The tokens of the calls that kept its decoder warm, in order.
    std::vector<reelcore::platform::CancelToken> warmings() const {
        std::lock_guard lock(mutex_);
        return warmings_;
    }
    // Set on the main thread, read there by handOver.
    StandingDecoder standing;
    std::optional<double> standingAt;
    std::vector<double> handOvers;

    const std::filesystem::path& recording() const { return recording_; }

    // Renders register on a worker thread, so a test waits for this count to pass i before it
    // calls request(i), finish(i) or fail(i), which throw std::out_of_range for a render that has
    // not started.
    size_t requestCount() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    // Returns a copy, because a reference into the vector could dangle as soon as the lock is gone
    // and another render registers.
    Request request(size_t i) const {
        std::lock_guard lock(mutex_);
        return requests_.at(i);
    }
    // Answers render `i` with a new picture, which it returns.
    StillPicture finish(size_t i) {
        StillPicture made = picture();
        answer(i, Result<StillPicture>::success(made));
        return made;
    }
    void fail(size_t i, const QString& message) { answer(i, Result<StillPicture>::failure(message)); }

    // Lets every waiting render return, unanswered ones as failures; for the end of a test.
    void releaseAll() {
        std::lock_guard lock(mutex_);
        // Stays set for good: a render that starts after the release fails at once instead of
        // waiting, unless automatic answers are on.
        released_ = true;
        // All renders wait on one condition variable, each for its own slot, so waking a single
        // one could pick the wrong thread.
        changed_.notify_all();
    }

    // A new 2×2 picture, told apart from others by its identity.
    static StillPicture picture() {
        auto image = std::make_shared<reelcore::StillImage>();
        image->width = 2;
        image->height = 2;
        // 2 × 2 pixels of 4 bytes each make 16 bytes, all at 255. Every picture has the same
        // content, which is why only its identity can tell it apart.
        image->rgba.assign(16, 255);
        return image;
    }

private:
    void answer(size_t i, Result<StillPicture> result) {
        std::lock_guard lock(mutex_);
        answers_.at(i) = std::move(result);
        // Wakes every waiting render; those whose slot is still empty go back to sleep.
        changed_.notify_all();
    }

    std::filesystem::path recording_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
    std::vector<std::optional<Result<StillPicture>>> answers_;
    bool automatic_ = false;
    bool released_ = false;
    std::vector<reelcore::platform::CancelToken> warmings_;
};

// A live player that only records what it is asked to play; the test moves its time and fails it.
class FakeLivePlayer : public LivePlayer {
public:
    double sampleRate() const override { return 48'000; }
    void play(PlayerItem item, reelcore::PlaybackLoop loop, std::function<void(double)> report,
              std::function<void(const QString&)> failure, reelcore::LivePreviewPlayback::Decoders given) override {
        plays.push_back(loop);
        items.push_back(std::move(item));
        decoders.push_back(std::move(given));
        // A new play replaces the callbacks of the one before without counting a stop, so the test
        // always reaches the latest play.
        onTime = std::move(report);
        onFailure = std::move(failure);
        playing = true;
    }
    void stop() override {
        // After a stop both callbacks are empty, and calling an empty std::function throws. A test
        // that wants to send a late report must copy the callback before the stop.
        onTime = {};
        onFailure = {};
        playing = false;
        // Counts each call, also one that comes when nothing is playing.
        ++stops;
    }

    std::vector<reelcore::PlaybackLoop> plays;
    // What each play was given.
    std::vector<PlayerItem> items;
    std::vector<reelcore::LivePreviewPlayback::Decoders> decoders;
    std::function<void(double)> onTime;
    std::function<void(const QString&)> onFailure;
    bool playing = false;
    int stops = 0;
};

// Each asynchronous method stores its extra arguments first and then adds the pending call, so
// filmstripTokens[i], for example, belongs to filmstrips[i]. Only stillSource answers directly.
class FakeMediaLibrary : public MediaLibrary {
public:
    explicit FakeMediaLibrary(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    QFuture<Result<reelcore::SourceSummary>> summary(const std::filesystem::path& recording) override {
        return summaries.add(*log_, "media.summary " + describe(recording));
    }
    QFuture<Result<reelcore::MediaReport>> inspect(const std::filesystem::path& movie) override {
        return inspections.add(*log_, "media.inspect " + describe(movie));
    }
    QFuture<Result<reelcore::PreflightReport>> preflight(const reelcore::MediaReport& report) override {
        return preflights.add(*log_, "media.preflight " + describe(report.url));
    }
    std::shared_ptr<StillSource> stillSource(const std::filesystem::path& recording) override {
        log_->add("media.stillSource " + describe(recording));
        // A new source for each call, even for the same recording. The library keeps a share of
        // it, so the test can still answer or release its renders after the model has let go.
        stillSources.push_back(std::make_shared<FakeStillSource>(recording));
        return stillSources.back();
    }
    QFuture<Result<std::vector<FilmstripPicture>>> filmstrip(const std::filesystem::path& recording, double duration,
                                                             int count, int height,
                                                             reelcore::platform::CancelToken cancel) override {
        filmstripTokens.push_back(cancel);
        return filmstrips.add(*log_, QStringLiteral("media.filmstrip %1 %2 %3 %4")
                                         .arg(describe(recording))
                                         .arg(duration)
                                         .arg(count)
                                         .arg(height));
    }
    QFuture<Result<reelcore::Waveform>> waveform(const std::filesystem::path& song, int bins,
                                                 reelcore::platform::CancelToken cancel) override {
        waveformTokens.push_back(cancel);
        return waveforms.add(*log_, QStringLiteral("media.waveform %1 %2").arg(describe(song)).arg(bins));
    }
    // What the model asked a live item for.
    struct LiveItemRequest {
        reelcore::ExportPlan plan;
        reelcore::ExportOptions options;
        double from = 0;
        reelcore::PixelSize viewSize;
        bool opensDecoder = true;
    };
    QFuture<Result<PlayerItem>> livePreviewItem(const std::filesystem::path& recording, const reelcore::ExportPlan& plan,
                                                const reelcore::ExportOptions& options, double sampleRate, double from,
                                                reelcore::PixelSize viewSize, bool opensDecoder) override {
        // The sample rate is missing here because it goes into the log line. The rest is copied,
        // so later changes in the model don't alter what the test inspects.
        liveItemRequests.push_back({plan, options, from, viewSize, opensDecoder});
        return liveItems.add(*log_, QStringLiteral("media.livePreviewItem %1 %2").arg(describe(recording)).arg(sampleRate));
    }
    QFuture<Result<StandingDecoder>> decoderAt(const std::filesystem::path& recording, double time,
                                               reelcore::platform::CancelToken cancel) override {
        decoderTimes.push_back(time);
        decoderTokens.push_back(cancel);
        return decoders.add(*log_, QStringLiteral("media.decoderAt %1 %2").arg(describe(recording)).arg(time));
    }
    QFuture<Result<reelcore::CaptionStrings>> loadStrings(const std::filesystem::path& url) override {
        return strings.add(*log_, "media.loadStrings " + describe(url));
    }
    QFuture<Result<reelcore::PreviewProject>> loadProject(const std::filesystem::path& url) override {
        return projects.add(*log_, "media.loadProject " + describe(url));
    }
    QFuture<Result<Done>> writeProject(const reelcore::PreviewProject& project,
                                       const std::filesystem::path& url) override {
        // Stored when the call comes, before it is answered, so a project is listed here even if
        // the test then makes the write fail.
        written.push_back(project);
        return writes.add(*log_, "media.writeProject " + describe(url));
    }

    PendingCalls<reelcore::SourceSummary> summaries;
    PendingCalls<reelcore::MediaReport> inspections;
    PendingCalls<reelcore::PreflightReport> preflights;
    PendingCalls<std::vector<FilmstripPicture>> filmstrips;
    PendingCalls<reelcore::Waveform> waveforms;
    PendingCalls<PlayerItem> liveItems;
    std::vector<LiveItemRequest> liveItemRequests;
    PendingCalls<StandingDecoder> decoders;
    std::vector<double> decoderTimes;
    std::vector<reelcore::platform::CancelToken> decoderTokens;
    PendingCalls<reelcore::CaptionStrings> strings;
    PendingCalls<reelcore::PreviewProject> projects;
    PendingCalls<Done> writes;
    std::vector<reelcore::PreviewProject> written;
    std::vector<std::shared_ptr<FakeStillSource>> stillSources;
    // The tokens each filmstrip and waveform call was given, in call order.
    std::vector<reelcore::platform::CancelToken> filmstripTokens;
    std::vector<reelcore::platform::CancelToken> waveformTokens;

private:
    std::shared_ptr<CallLog> log_;
};

// jobs() answers on the spot, while run() stays pending: the test feeds its progress handler and
// then answers the entry in runs.
class FakeBatchRendering : public BatchRendering {
public:
    explicit FakeBatchRendering(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    Result<std::vector<reelcore::RenderJob>> jobs(const reelcore::ExportOptions& options,
                                                  const reelcore::BatchLayout& layout,
                                                  const reelcore::SourceSummary& summary,
                                                  const std::optional<reelcore::CaptionStrings>& strings) override {
        // Output folder and base name are joined into one path: /out and Demo give "batch.jobs
        // /out/Demo".
        log_->add("batch.jobs " + describe(layout.output / layout.baseName));
        layouts.push_back(layout);
        documents.push_back(options);
        if (layOutJobs)
            return attempt(
                [&] { return reelcore::BatchRenderer::jobs(options, layout, summary, strings ? &*strings : nullptr); });
        return jobsAnswer;
    }
    QFuture<Result<std::vector<reelcore::RenderResult>>> run(const std::vector<reelcore::RenderJob>& jobs,
                                                             const std::filesystem::path& recording,
                                                             std::function<void(size_t, double)> progress,
                                                             reelcore::platform::CancelToken cancel) override {
        ranJobs.push_back(jobs);
        // The handler is kept after the run is answered, so a test can also send progress that
        // comes late.
        progressHandlers.push_back(std::move(progress));
        cancelTokens.push_back(cancel);
        return runs.add(*log_, "batch.run " + describe(recording));
    }

    // By default a success with no jobs; a test sets its own list or a failure. It is not used up
    // and answers each call until it is changed.
    Result<std::vector<reelcore::RenderJob>> jobsAnswer = Result<std::vector<reelcore::RenderJob>>::success({});
    // Lay the jobs out as the library does, instead of answering jobsAnswer.
    bool layOutJobs = false;
    // What each jobs() call laid out.
    std::vector<reelcore::BatchLayout> layouts;
    std::vector<reelcore::ExportOptions> documents;
    std::vector<std::vector<reelcore::RenderJob>> ranJobs;
    std::vector<std::function<void(size_t, double)>> progressHandlers;
    std::vector<reelcore::platform::CancelToken> cancelTokens;
    PendingCalls<std::vector<reelcore::RenderResult>> runs;

private:
    std::shared_ptr<CallLog> log_;
};

class FakeScreenRecording : public ScreenRecording {
public:
    FakeScreenRecording(std::shared_ptr<CallLog> log, std::filesystem::path url)
        : log_(std::move(log)), url_(std::move(url)) {}
    std::filesystem::path url() const override { return url_; }
    // Independent of stop(): answering a stop does not set the flag, so a test that needs both
    // must set it itself.
    bool hasEnded() override { return ended; }
    QFuture<Result<std::filesystem::path>> stop() override { return stops.add(*log_, "recording.stop " + describe(url_)); }

    PendingCalls<std::filesystem::path> stops;
    // The recorder ended by itself.
    bool ended = false;

private:
    std::shared_ptr<CallLog> log_;
    std::filesystem::path url_;
};

// Device queries and status bar changes are pending calls, while startRecording answers at once.
// The recordings it makes write to the same log, so their stops appear in order with the simulator
// calls.
class FakeSimulatorControl : public SimulatorControl {
public:
    explicit FakeSimulatorControl(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    QFuture<Result<std::vector<reelcore::SimulatorDevice>>> bootedDevices() override {
        return devices.add(*log_, "simulator.bootedDevices");
    }
    QFuture<Result<std::vector<reelcore::SimulatorRuntime>>> runtimes() override {
        return runtimeListings.add(*log_, "simulator.runtimes");
    }
    QFuture<Result<Done>> cleanStatusBar(const std::string& device) override {
        return cleans.add(*log_, "simulator.cleanStatusBar " + QString::fromStdString(device));
    }
    QFuture<Result<Done>> clearStatusBar(const std::string& device) override {
        return clears.add(*log_, "simulator.clearStatusBar " + QString::fromStdString(device));
    }
    Result<std::shared_ptr<ScreenRecording>> startRecording(const std::string& device,
                                                            const std::filesystem::path& to) override {
        log_->add("simulator.startRecording " + QString::fromStdString(device) + " " + describe(to));
        // The attempt is already logged at this point, but no recording is added. The failure
        // stays in force for later starts until the test resets it.
        if (startFailure) return Result<std::shared_ptr<ScreenRecording>>::failure(*startFailure);
        recordings.push_back(std::make_shared<FakeScreenRecording>(log_, to));
        return Result<std::shared_ptr<ScreenRecording>>::success(recordings.back());
    }

    void finishAtExit(std::shared_ptr<ScreenRecording> recording, std::optional<std::string> statusBarDevice) override {
        // Only logs; the recording is not stopped. A missing part is written as "-", so no
        // recording with device D1 gives "simulator.finishAtExit - D1".
        log_->add("simulator.finishAtExit " + (recording ? describe(recording->url()) : QStringLiteral("-")) + " " +
                  QString::fromStdString(statusBarDevice.value_or("-")));
    }

    PendingCalls<std::vector<reelcore::SimulatorDevice>> devices;
    PendingCalls<std::vector<reelcore::SimulatorRuntime>> runtimeListings;
    PendingCalls<Done> cleans;
    PendingCalls<Done> clears;
    std::optional<QString> startFailure;
    std::vector<std::shared_ptr<FakeScreenRecording>> recordings;

private:
    std::shared_ptr<CallLog> log_;
};

// An answer has three shapes: a success that holds a feed, a success that holds nothing, and a
// failure. The entries in tokens and checks share an index.
class FakeUpdateService : public UpdateService {
public:
    explicit FakeUpdateService(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    QFuture<Result<std::optional<reelcore::UpdateFeed>>> newer(int64_t thanBuild, const std::string& feed,
                                                              double timeoutSeconds,
                                                              reelcore::platform::CancelToken cancel) override {
        tokens.push_back(cancel);
        return checks.add(*log_, QStringLiteral("updates.newer %1 %2 %3")
                                     .arg(thanBuild)
                                     .arg(QString::fromStdString(feed))
                                     .arg(timeoutSeconds));
    }
    PendingCalls<std::optional<reelcore::UpdateFeed>> checks;
    std::vector<reelcore::platform::CancelToken> tokens;

private:
    std::shared_ptr<CallLog> log_;
};

class FakeFileManager : public FileManager {
public:
    explicit FakeFileManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void reveal(const std::filesystem::path& path) override { log_->add("fileManager.reveal " + describe(path)); }

private:
    std::shared_ptr<CallLog> log_;
};

// Answers each dialog with the next prepared answer (nothing: the user cancels).
class FakeDialogs : public Dialogs {
public:
    explicit FakeDialogs(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    std::optional<std::filesystem::path> chooseToOpen(const OpenDialog& dialog) override {
        log_->add("dialogs.open " + dialog.message);
        opened.push_back(dialog);
        return next();
    }
    std::optional<std::filesystem::path> chooseToSave(const SaveDialog& dialog) override {
        log_->add("dialogs.save " + dialog.message);
        saved.push_back(dialog);
        return next();
    }
    // Open and save dialogs draw from this one queue, so answers must be in the order in which the
    // dialogs appear, whatever their kind.
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<OpenDialog> opened;
    std::vector<SaveDialog> saved;

private:
    std::optional<std::filesystem::path> next() {
        // An empty queue means cancel, so a test prepares nothing for that. To cancel the first
        // dialog and answer the second, the queue needs an explicit nullopt in front of the path,
        // because each dialog takes one entry.
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::shared_ptr<CallLog> log_;
};

// Settings in memory; reading does not count as a call.
class FakeSettings : public SettingsStore {
public:
    // A key that was never set gives an invalid QVariant, so the caller's own default applies.
    // Tests can fill the map beforehand and read back what was written.
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values.insert(key, value); }
    QVariantMap values;
};

class FakeClock : public Clock {
public:
    QDateTime now() const override { return time; }
    std::chrono::milliseconds stillDelay() const override { return stillWait; }
    std::chrono::milliseconds readyDelay() const override { return readyWait; }
    std::chrono::milliseconds statusDelay() const override { return statusWait; }

    // Time stands still until the test assigns a new value, so results that depend on it are the
    // same on each run.
    QDateTime time = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Long, so that no test depends on how fast the machine is; tests that need the still lift it.
    std::chrono::milliseconds stillWait = std::chrono::hours(1);
    std::chrono::milliseconds readyWait = std::chrono::hours(1);
    std::chrono::milliseconds statusWait = std::chrono::hours(1);
};

// Answers from its fields and never looks at the disk, so the folders don't have to exist.
class FakePlaces : public Places {
public:
    std::filesystem::path moviesFolder() const override { return movies; }
    // Only an exact match counts: with /a listed, /a/b is still writable, and so is /a/ with its
    // trailing slash, which std::filesystem treats as a different path.
    bool isWritable(const std::filesystem::path& folder) const override { return !readOnly.count(folder); }
    std::filesystem::path movies = "/nonexistent/Movies";
    // Folders it calls read-only; every other one is writable.
    std::set<std::filesystem::path> readOnly;
};

// One set of fakes and the bundle made of them.
struct FakeServices {
    // Must stay ahead of the fakes: members are initialised in the order of declaration, and the
    // ones below copy this pointer.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    // A real pool, not a fake: work handed to it runs on real threads, which is why blocked still
    // renders matter at the end of a test.
    std::shared_ptr<TaskPool> tasks = std::make_shared<TaskPool>();
    std::shared_ptr<FakeMediaLibrary> media = std::make_shared<FakeMediaLibrary>(log);
    std::shared_ptr<FakeBatchRendering> batch = std::make_shared<FakeBatchRendering>(log);
    std::shared_ptr<FakeSimulatorControl> simulator = std::make_shared<FakeSimulatorControl>(log);
    std::shared_ptr<FakeUpdateService> updates = std::make_shared<FakeUpdateService>(log);
    std::shared_ptr<FakeFileManager> fileManager = std::make_shared<FakeFileManager>(log);
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>(log);
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePlaces> places = std::make_shared<FakePlaces>();
    BuildInfo build{QStringLiteral("1.2.3"), QStringLiteral("42"), QString()};

    // The bundle shares the fakes rather than copying them, so what the test changes here
    // afterwards reaches the model. Only the build info goes in as a value: set it before the
    // bundle is made.
    ModelServices bundle() const {
        return ModelServices{tasks, media, batch, simulator, updates, fileManager, dialogs, settings, clock, places, build};
    }

    // Lets every still render that still waits return; call before the pool is joined.
    void releaseStills() {
        // Reaches only the sources made so far; one that the model asks for later needs another
        // call. Without this, joining the pool could wait up to 30 seconds for an unanswered
        // render.
        for (auto& source : media->stillSources) source->releaseAll();
    }
};

}  // namespace reelsmith::testing
