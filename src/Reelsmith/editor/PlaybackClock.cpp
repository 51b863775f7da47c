/*
 * Supplies the running time of a playback, either from what a sound output has played or from
 * elapsed real time. AudioSinkClock lets the sink pull the looped sound through Feed and reads its
 * time from the sink; without a sound, after a device error and after stop(), it reads the
 * SteadyClock it holds instead. failed_ chooses between the two, and running_ marks the span from
 * start() to stop(). start() stops a run still going, so a clock can be started again.
 */
#include "Reelsmith/editor/PlaybackClock.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace reelsmith {

namespace {

constexpr double preferredRate = 44'100;
// A modest buffer keeps the sound and the pictures close and leaves room for a busy main thread.
constexpr double bufferSeconds = 0.1;

QAudioFormat stereo16(double rate) {
    QAudioFormat format;
    format.setSampleRate(int(rate));
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

}  // namespace

// MARK: - Steady

void SteadyClock::start(std::shared_ptr<reelcore::LoopedSound>) { startAt(0); }

void SteadyClock::startAt(double seconds) {
    base_ = seconds;
    timer_.start();
}

void SteadyClock::stop() {
    // Read before the timer is invalidated; afterwards time() would only return the old
    // stoppedAt_.
    stoppedAt_ = time();
    timer_.invalidate();
}

double SteadyClock::time() const {
    if (!timer_.isValid()) return stoppedAt_;
    return base_ + double(timer_.nsecsElapsed()) / 1e9;
}

// MARK: - Sound device

// Hands the sink the looped sound; never runs dry.
class AudioSinkClock::Feed : public QIODevice {
public:
    Feed(std::shared_ptr<reelcore::LoopedSound> sound, QObject* parent) : QIODevice(parent), sound_(std::move(sound)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // The looped sound has no end, so at least 1 MiB is reported as waiting at any moment.
    qint64 bytesAvailable() const override { return (1 << 20) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 size) override {
        // Hands out whole frames only. With two channels a frame is 4 bytes, so a request for 4098
        // bytes yields 1024 frames and returns 4096.
        const qint64 frames = size / qint64(sizeof(int16_t) * reelcore::PCMAudio::channels);
        sound_->read(reinterpret_cast<int16_t*>(data), frames);
        return frames * qint64(sizeof(int16_t) * reelcore::PCMAudio::channels);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<reelcore::LoopedSound> sound_;
};

std::optional<double> AudioSinkClock::sampleRate() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return std::nullopt;
    if (device.isFormatSupported(stereo16(preferredRate))) return preferredRate;
    const double own = device.preferredFormat().sampleRate();
    if (own > 0 && device.isFormatSupported(stereo16(own))) return own;
    return std::nullopt;
}

std::unique_ptr<PlaybackClock> AudioSinkClock::make(double rate, QObject* parent) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(stereo16(rate))) return std::make_unique<SteadyClock>(parent);
    return std::make_unique<AudioSinkClock>(rate, parent);
}

AudioSinkClock::AudioSinkClock(double sampleRate, QObject* parent) : PlaybackClock(parent), sampleRate_(sampleRate) {}

AudioSinkClock::~AudioSinkClock() { stop(); }

void AudioSinkClock::start(std::shared_ptr<reelcore::LoopedSound> sound) {
    stop();
    failed_ = false;
    running_ = true;
    if (!sound) {
        takeOver();
        return;
    }
    feed_ = new Feed(std::move(sound), this);
    sink_ = new QAudioSink(QMediaDevices::defaultAudioOutput(), stereo16(sampleRate_), this);
    // Rounded to whole frames before the 4 bytes of each are counted: 0.1 s at 44100 Hz is 4410
    // frames, or 17640 bytes.
    sink_->setBufferSize(qsizetype(bufferSeconds * sampleRate_) * 4);
    connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError && running_) takeOver();
    });
    sink_->start(feed_);
    if (sink_->error() != QAudio::NoError) takeOver();
}

void AudioSinkClock::takeOver() {
    // The sink's position is taken before it is stopped, so real time goes on from there; without
    // a sink the time starts at 0.
    const double now = sink_ ? double(sink_->processedUSecs()) / 1e6 : 0;
    failed_ = true;
    fallback_.startAt(now);
    if (sink_) {
        // Disconnected first, so that stopping cannot call back into this method. The sink is not
        // deleted here, as this may run inside its own signal; stop() does that.
        sink_->disconnect(this);
        sink_->stop();
    }
}

void AudioSinkClock::stop() {
    if (!running_) return;
    // Must come before the sink is let go, since time() may read from it.
    const double now = time();
    running_ = false;
    if (sink_) {
        sink_->disconnect(this);
        sink_->stop();
        sink_->deleteLater();
        sink_ = nullptr;
    }
    if (feed_) {
        feed_->deleteLater();
        feed_ = nullptr;
    }
    // Starting and stopping at once parks the fallback at this time, and failed_ makes time()
    // return it from now on.
    fallback_.startAt(now);
    fallback_.stop();
    failed_ = true;
}

double AudioSinkClock::time() const {
    if (failed_ || !sink_) return fallback_.time();
    // In this sink the processed time already counts only what has been played.
    return double(sink_->processedUSecs()) / 1e6;
}

}  // namespace reelsmith
