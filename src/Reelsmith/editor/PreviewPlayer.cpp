/*
 * Plays a preview item in step with a clock. play() builds the library's playback, its first frame
 * starts the clock, and from then on a single-shot timer brings tick() round for each next frame.
 * run_ numbers the runs and stopRun() raises it, so a queued call from an older run can be told
 * apart and dropped. Handlers and signal receivers may stop or restart playback, which is why
 * tick() compares the number again after calling out.
 */
#include "Reelsmith/editor/PreviewPlayer.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Reelsmith/editor/PlayerView.h"

namespace reelsmith {

PreviewPlayer::PreviewPlayer(QObject* parent, ClockMaker clocks) : QObject(parent), clocks_(std::move(clocks)) {
    if (!clocks_) clocks_ = [](double rate) { return AudioSinkClock::make(rate); };
    timer_.setSingleShot(true);
    // A coarse timer would fire up to 5 % late and skip a frame every few seconds.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PreviewPlayer::tick);
}

PreviewPlayer::~PreviewPlayer() { stopRun(); }

LivePicture PreviewPlayer::forStage(QWidget* stage) {
    auto player = std::make_unique<PreviewPlayer>();
    auto* view = new PlayerView(player.get(), stage);
    // Hidden at first; the stage owns the view as its parent, while the player goes to the caller.
    view->hide();
    return LivePicture{std::move(player), view};
}

double PreviewPlayer::soundSampleRate() { return AudioSinkClock::sampleRate().value_or(44'100); }

void PreviewPlayer::play(PlayerItem item, reelcore::PlaybackLoop loop, std::function<void(double)> onTime,
                         std::function<void(const QString&)> onFailure,
                         reelcore::LivePreviewPlayback::Decoders decoders) {
    stopRun();
    removeObservers();
    onTime_ = std::move(onTime);
    onFailure_ = std::move(onFailure);
    // Taken after stopRun() has raised the number, so it names the new run.
    const uint64_t run = run_;
    clock_ = clocks_(item->sound().sampleRate);

    reelcore::LivePreviewPlayback::Options options;
    options.viewSize = {viewSize_.width(), viewSize_.height()};
    options.keepTimings = keepsTimings_;
    options.decoders = std::move(decoders);
    // The worker's calls come back to the main thread; one of an older run, or one that arrives after
    // this object is gone, is dropped.
    options.onFrame = [this, run] {
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (run != run_ || !playback_) return;
                // The clock waits for the first frame, so the time it takes to decode that frame
                // is not counted as played.
                if (started_) {
                    showFrame();
                } else {
                    firstFrame(run);
                }
            },
            Qt::QueuedConnection);
    };
    options.onFailure = [this, run](const std::string& message) {
        QMetaObject::invokeMethod(
            this,
            [this, run, text = QString::fromStdString(message)] {
                if (run != run_ || !playback_) return;
                // Moved out before pause() and the signal, because a receiver may call play() and
                // store a new handler in onFailure_.
                const auto report = std::move(onFailure_);
                pause();
                emit failed(text);
                if (report) report(text);
            },
            Qt::QueuedConnection);
    };
    playback_ = std::make_unique<reelcore::LivePreviewPlayback>(std::move(item), loop, std::move(options));
    // Frames of the last item must not stand for the new one; viewers are told that there is no
    // frame now.
    if (frame_) {
        frame_.reset();
        emit frameChanged();
    }
    setPlaying(true);
}

void PreviewPlayer::firstFrame(uint64_t run) {
    started_ = true;
    clock_->start(std::make_shared<reelcore::LoopedSound>(playback_->item(), playback_->loop()));
    if (run == run_) tick();
}

void PreviewPlayer::removeObservers() { onTime_ = nullptr; }

void PreviewPlayer::stop() {
    onFailure_ = nullptr;
    pause();
}

void PreviewPlayer::pause() {
    stopRun();
    removeObservers();
    setPlaying(false);
}

void PreviewPlayer::setPlaying(bool playing) {
    if (playing_ == playing) return;
    playing_ = playing;
    emit isPlayingChanged(playing);
}

void PreviewPlayer::stopRun() {
    // Calls already queued by the worker turn stale here, before anything is taken down.
    ++run_;
    timer_.stop();
    playback_.reset();
    if (clock_) clock_->stop();
    started_ = false;
    // No frame has this index, so the first one of the next run counts as new and is reported.
    lastIndex_ = -1;
}

void PreviewPlayer::setViewSize(QSize pixels) {
    // Kept as well as passed on, so a size set while nothing plays reaches the next play().
    viewSize_ = pixels;
    if (playback_) playback_->setViewSize({pixels.width(), pixels.height()});
}

double PreviewPlayer::clockTime() const { return clock_ ? clock_->time() : 0; }

void PreviewPlayer::tick() {
    if (!playback_ || !started_) return;
    const uint64_t run = run_;
    const double now = clock_->time();
    const int64_t index = playback_->indexAt(now);
    // The timer can fire more than once within a frame; the time is reported only when the index
    // moves.
    if (index != lastIndex_) {
        lastIndex_ = index;
        // The handler may stop or restart playback.
        if (onTime_) onTime_(playback_->loop().previewTime(now));
        if (run != run_ || !playback_) return;
    }
    // So may a view told of the new frame.
    showFrame();
    if (run != run_ || !playback_) return;
    schedule();
}

void PreviewPlayer::showFrame() {
    auto frame = playback_->frame(clock_->time());
    // Nothing new is drawn yet, so the last picture stays and no signal is sent.
    if (!frame || frame == frame_) return;
    frame_ = std::move(frame);
    emit frameChanged();
}

void PreviewPlayer::schedule() {
    const double next = playback_->dueClock(lastIndex_ + 1);
    // Without a finite due time no timer is set, and ticking ends here.
    if (!std::isfinite(next)) return;
    // Rounded up so the timer does not fire just before the frame is due: 12.2 ms becomes 13. An
    // overdue frame still waits 1 ms, and a wait over a second is cut to one, after which tick()
    // schedules again.
    const double wait = std::ceil((next - clock_->time()) * 1000);
    timer_.start(int(std::clamp(wait, 1.0, 1000.0)));
}

}  // namespace reelsmith
