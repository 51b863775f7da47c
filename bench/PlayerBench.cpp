// bench-player: the live preview as the editor plays it, for 30 s of clock time.
//
//   bench-player <recording> [--target <id>] [--overlays] [--clean-status-bar] [--social] [--seconds S]
//
// Plays the clips 0.5–14.2 s and 15.3–29.9 s of the recording (a cut 1.3 s past a key frame of a
// recording with one every 2 s) in a loop over their recorded part, so the run passes the cut and
// wraps once, through the application's player, paced by real time with the sound taken by a null
// output at the pace a device would take it. Prints the grid frames that were never shown, the
// worker's time per frame (p50/p95/p99/max), the largest distance between the sound played and the
// frame on show, and the start latency (play asked for, item built included, to the first frame
// shown, after a still of the start was drawn as the editor's stage draws it); the last line is
//   player dropped <n> p99-ratio <p99 / 33.3 ms> drift-frames <max> start-ms <ms>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "BenchOverlays.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/render/LivePreview.h"
#include "Reelcore/render/Stills.h"
#include "Reelsmith/editor/PlaybackClock.h"
#include "Reelsmith/editor/PreviewPlayer.h"

using namespace reelcore;
using reelsmith::PlaybackClock;

namespace {

// Real time, with the sound taken as a device takes it: in periods of 10 ms as they come due.
class NullOutputClock : public PlaybackClock {
public:
    explicit NullOutputClock(double rate) : rate_(rate) {
        pull_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pull_, &QTimer::timeout, this, [this] { take(); });
    }
    void start(std::shared_ptr<LoopedSound> sound) override {
        sound_ = std::move(sound);
        timer_.start();
        pull_.start(10);
    }
    void stop() override {
        stopped_ = time();
        pull_.stop();
        timer_.invalidate();
    }
    double time() const override { return timer_.isValid() ? double(timer_.nsecsElapsed()) / 1e9 : stopped_; }
    // Seconds of sound played so far.
    double played() {
        take();
        return sound_ ? double(sound_->played()) / rate_ : 0;
    }

private:
    void take() {
        if (!sound_) return;
        const auto due = int64_t(time() * rate_);
        if (due > sound_->played()) {
            scratch_.resize(size_t(due - sound_->played()) * 2);
            sound_->read(scratch_.data(), due - sound_->played());
        }
    }
    double rate_;
    QElapsedTimer timer_;
    QTimer pull_;
    double stopped_ = 0;
    std::shared_ptr<LoopedSound> sound_;
    std::vector<int16_t> scratch_;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0))];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::optional<std::filesystem::path> recording;
    ExportOptions options;
    double seconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!bench::readExportOption(argc, argv, i, options)) {
            if (arg.starts_with("-") || recording) {
                fmt::print(stderr, "usage: bench-player <recording> [--target <id>] [--overlays] "
                                   "[--clean-status-bar] [--social] [--seconds S]\n");
                return 2;
            }
            recording = arg;
        }
    }
    if (!recording) return 2;
    options.clips = {{0.5, 14.2}, {15.3, 29.9}};
    try {
        const ExportPlan plan = PreviewExporter::plan(*recording, options);
        NullOutputClock* clock = nullptr;
        reelsmith::PreviewPlayer player(nullptr, [&](double rate) {
            auto made = std::make_unique<NullOutputClock>(rate);
            clock = made.get();
            return made;
        });
        player.setKeepsTimings(true);
        // The stage's picture on a 2× screen: 330 points wide.
        const int viewWidth = 660;
        const PixelSize viewSize{viewWidth, std::lround(viewWidth * double(plan.outputSize.height) / plan.outputSize.width)};
        player.setViewSize({int(viewSize.width), int(viewSize.height)});

        std::set<int64_t> shown;
        double startMs = -1, drift = 0;
        std::vector<double> timings;
        int64_t lastIndex = 0;
        QElapsedTimer sinceStart;
        QObject::connect(&player, &reelsmith::PreviewPlayer::frameChanged, [&] {
            const auto& frame = player.frame();
            if (!frame) return;
            if (startMs < 0) startMs = double(sinceStart.nsecsElapsed()) / 1e6;
            shown.insert(frame->index);
            drift = std::max(drift, std::abs(clock->played() - frame->clock) * options.encoding.frameRate);
            if (player.clockTime() >= seconds) {
                lastIndex = player.playback()->indexAt(player.clockTime());
                timings = player.playback()->frameMilliseconds();
                player.pause();
                app.quit();
            }
        });
        // The editor's stage shows the still at the playhead before play can be pressed: the
        // process has read and drawn this recording once, as the editor has.
        StillRenderer stills(*recording);
        stills.render(plan.sourceTime(0).frame, plan, options);
        sinceStart.start();
        auto item = LivePreview::playerItem(*recording, plan, options, 0, viewSize);
        const double itemMs = double(sinceStart.nsecsElapsed()) / 1e6;
        player.play(item, PlaybackLoop(0, plan.sourceSeconds, 0), [](double) {});
        app.exec();

        int64_t dropped = 0;
        std::string where;
        for (int64_t i = 0; i < lastIndex; ++i)
            if (!shown.count(i)) {
                ++dropped;
                where += fmt::format(" {}", i);
            }
        const double p99 = percentile(timings, 0.99);
        fmt::print("played {:.1f} s of {} ({}×{} at a {}-pixel-wide view): {} grid frames, {} drawn\n", seconds,
                   recording->filename().string(), plan.outputSize.width, plan.outputSize.height, viewWidth,
                   lastIndex, timings.size());
        fmt::print("  frame ms  p50 {:.1f}  p95 {:.1f}  p99 {:.1f}  max {:.1f}\n", percentile(timings, 0.5),
                   percentile(timings, 0.95), p99, percentile(timings, 1));
        fmt::print("  dropped {}  largest drift {:.2f} frames  start {:.0f} ms (item {:.0f} ms)\n", dropped, drift,
                   startMs, itemMs);
        if (dropped) fmt::print("  grid frames never shown:{}\n", where);
        fmt::print("player dropped {} p99-ratio {:.2f} drift-frames {:.2f} start-ms {:.0f}\n", dropped,
                   p99 / (1000.0 / options.encoding.frameRate), drift, startMs);
    } catch (const std::exception& e) {
        fmt::print(stderr, "bench-player: {}\n", e.what());
        return 1;
    }
    return 0;
}
