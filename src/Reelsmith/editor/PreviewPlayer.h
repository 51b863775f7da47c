#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

#include "Reelcore/render/LivePreview.h"
#include "Reelsmith/editor/LivePicture.h"
#include "Reelsmith/editor/PlaybackClock.h"
#include "Reelsmith/model/StageTransport.h"

namespace reelsmith {

// The player of the stage's live playback, as the model's transport drives it: plays a live preview
// item along a loop of its timeline, shows the newest frame, reports the play time of each new
// frame, and tells whether it is playing. The library's playback decodes and draws on its own
// worker; the sound plays on the default output, whose played time is the clock (real time where
// there is no sound device). Lives on the main thread; every callback comes on it.
class PreviewPlayer : public QObject, public LivePlayer {
    Q_OBJECT
public:
    // Makes the clock of each start: for an item's sample rate.
    using ClockMaker = std::function<std::unique_ptr<PlaybackClock>(double sampleRate)>;

    // `clocks`: empty for the default output's clock (AudioSinkClock::make).
    explicit PreviewPlayer(QObject* parent = nullptr, ClockMaker clocks = {});
    // Stops the sound and the worker; no callback follows.
    ~PreviewPlayer() override;

    // The stage's live picture: a player and the view of its frames.
    static LivePicture forStage(QWidget* stage);

    // The sample rate to mix items at for the default output (44.1 kHz without one).
    static double soundSampleRate();
    double sampleRate() const override { return soundSampleRate(); }

    // Plays `item` along `loop` (preview seconds; from its `from`, then the loop over and over),
    // taking over the decoders given where they stand ready. Replaces what played before, whose
    // frames and callbacks are dropped. `onTime` gets the preview time once per 1/30 s of clock
    // time; `onFailure` (may be empty) comes once when decoding or drawing fails, after playback
    // stopped, as failed() does.
    void play(PlayerItem item, reelcore::PlaybackLoop loop, std::function<void(double)> onTime,
              std::function<void(const QString&)> onFailure = {},
              reelcore::LivePreviewPlayback::Decoders decoders = {}) override;
    // Stops the sound, the pictures and the reports.
    void stop() override;
    // Stops reporting the time; neither pauses nor changes isPlaying().
    void removeObservers();
    // Stops the sound and the pictures (the last frame stays) and ends playing.
    void pause();
    bool isPlaying() const { return playing_; }

    // The newest frame to show; null before the first.
    const reelcore::LivePreviewPlayback::FramePtr& frame() const { return frame_; }
    // The view's room for the picture in device pixels: frames are drawn at the largest size of the
    // output's shape that fits; empty: at the output size.
    void setViewSize(QSize pixels);
    // The clock time of the current run (0 before the first).
    double clockTime() const;
    // The current run's playback (null when stopped), for measuring it.
    const reelcore::LivePreviewPlayback* playback() const { return playback_.get(); }
    // Runs from the next play() on keep each frame's drawing time (LivePreviewPlayback::frameMilliseconds).
    void setKeepsTimings(bool keeps) { keepsTimings_ = keeps; }

signals:
    void isPlayingChanged(bool playing);
    // frame() has a new frame.
    void frameChanged();
    // Decoding or drawing failed while playing: playback has stopped. Once per run.
    void failed(const QString& message);

private:
    void setPlaying(bool playing);
    void stopRun();
    void firstFrame(uint64_t run);
    void tick();
    void showFrame();
    void schedule();

    ClockMaker clocks_;
    std::unique_ptr<PlaybackClock> clock_;
    std::unique_ptr<reelcore::LivePreviewPlayback> playback_;
    std::function<void(double)> onTime_;
    std::function<void(const QString&)> onFailure_;
    reelcore::LivePreviewPlayback::FramePtr frame_;
    QTimer timer_;
    QSize viewSize_;
    uint64_t run_ = 0;
    bool started_ = false;  // the clock runs: the first frame of the run is there
    int64_t lastIndex_ = -1;
    bool playing_ = false;
    bool keepsTimings_ = false;
};

}  // namespace reelsmith
