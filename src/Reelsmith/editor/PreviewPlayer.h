#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

#include "Reelcore/render/LivePreview.h"
#include "Reelsmith/editor/PlaybackClock.h"

namespace reelsmith {

// The engine behind the stage's live playback: plays a live preview item over a range of its
// timeline in an endless loop, shows the newest frame, reports the play time about 30 times a
// second, and tells whether it is playing. The library's playback decodes and draws on its own
// worker; the sound plays on the default output, whose played time is the clock (real time where
// there is no sound device). Lives on the main thread; every callback comes on it.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    // Makes the clock of each start: for an item's sample rate.
    using ClockMaker = std::function<std::unique_ptr<PlaybackClock>(double sampleRate)>;

    // `clocks`: empty for the default output's clock (AudioSinkClock::make).
    explicit PreviewPlayer(QObject* parent = nullptr, ClockMaker clocks = {});
    // Stops the sound and the worker; no callback follows.
    ~PreviewPlayer() override;

    // The sample rate to mix items at for the default output (44.1 kHz without one).
    static double soundSampleRate();

    // Plays `item` from `from`, looping over loopStart … loopEnd (preview seconds; `from` outside the
    // loop starts at its start). Replaces what played before, whose frames and callbacks are
    // dropped. `onTime` gets the preview time once per 1/30 s of clock time.
    void play(std::shared_ptr<const reelcore::LivePreviewItem> item, double loopStart, double loopEnd, double from,
              std::function<void(double)> onTime);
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
