#pragma once

#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>

#include <memory>

#include "Reelcore/render/LivePreview.h"

class QAudioSink;

namespace reelsmith {

// The time a playback runs by: seconds since it started, jumps over the loop's end included. Lives
// on the main thread.
class PlaybackClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts at 0; `sound` is the looped sound to play, when the clock plays any.
    virtual void start(std::shared_ptr<reelcore::LoopedSound> sound) = 0;
    // Stops the time and the sound; time() keeps its value.
    virtual void stop() = 0;
    virtual double time() const = 0;
};

// A clock that counts real time: where there is no sound device, or it will not play.
class SteadyClock : public PlaybackClock {
    Q_OBJECT
public:
    using PlaybackClock::PlaybackClock;
    void start(std::shared_ptr<reelcore::LoopedSound> sound) override;
    void stop() override;
    double time() const override;
    // Runs on from `seconds`.
    void startAt(double seconds);

private:
    QElapsedTimer timer_;
    double base_ = 0;
    double stoppedAt_ = 0;
};

// Plays the looped sound on the default sound output and counts what it has played, so the
// pictures follow the sound. When the device fails while playing, real time takes over from
// where the sound was.
class AudioSinkClock : public PlaybackClock {
    Q_OBJECT
public:
    // The sample rate items must be mixed at for this clock: 44.1 kHz when the default output
    // takes 16-bit stereo at it, else the output's own rate. Nothing without a usable output.
    static std::optional<double> sampleRate();
    // The clock for the default output, or a steady clock when there is none or it refuses the
    // sound's format.
    static std::unique_ptr<PlaybackClock> make(double sampleRate, QObject* parent = nullptr);

    AudioSinkClock(double sampleRate, QObject* parent);
    ~AudioSinkClock() override;
    void start(std::shared_ptr<reelcore::LoopedSound> sound) override;
    void stop() override;
    double time() const override;

private:
    class Feed;
    void takeOver();

    double sampleRate_;
    QAudioSink* sink_ = nullptr;
    Feed* feed_ = nullptr;
    SteadyClock fallback_;
    bool failed_ = false;
    bool running_ = false;
};

}  // namespace reelsmith
