// bench-player: the live preview as the editor plays it, for 30 s of clock time.
//
//   bench-player <recording> [--target <id>] [--overlays] [--clean-status-bar] [--social] [--seconds S]
//                [--load N] [--from S] [--clips A-B,C-D…]
//
// The editor's model on the real library, with the recording loaded and the clips 0.5–14.2 s and
// 15.3–29.9 s (a cut 1.3 s past a key frame of a recording with one every 2 s) or those given, the
// playhead at the first clip's start (or at recording second S: 13.2 starts a second before the
// cut). Two starts are timed, each from asking to play to the first frame handed to
// the view:
//   cold  a start from nothing made ahead: the item built at the press (its sound read, its
//         renderer readied, a decoder opened and sent to the start), after a still of the start
//         was drawn and once no decoder's memory is kept for the next decoder;
//   warm  the stage's own start, with the still at the playhead drawn and the stage left idle, as
//         it always is when the user presses play: the press on the model's transport.
// The warm start then plays on in a loop over the recorded part, so the run passes the cut and
// wraps once, paced by real time with the sound taken by a null output at the pace a device would
// take it. Prints the grid frames that were never shown, the worker's time per frame
// (p50/p95/p99/max), the largest distance between the sound played and the frame on show, and the
// starts. With --load N, N threads spin beside the player the whole time, and the run also prints
// how far the picture lagged the sound at most (sampled every 5 ms) and the longest stretch in which
// it lagged by more than 3 frames. The last line is
//   player dropped <n> p99-ratio <p99 / 33.3 ms> drift-frames <max> warm-ms <ms> cold-ms <ms>
//          [lag-frames <max> lag-s <longest stretch over 3 frames>]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "BenchOverlays.h"
#include "Reelcore/platform/PictureBuffers.h"
#include "Reelcore/render/LivePreview.h"
#include "Reelsmith/editor/PlaybackClock.h"
#include "Reelsmith/editor/PreviewPlayer.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/LibraryServices.h"
#include "Reelsmith/model/StageTransport.h"

using namespace reelcore;
using reelsmith::AppModel;
using reelsmith::PlaybackClock;
using reelsmith::PreviewPlayer;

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

// Threads that keep the cores busy until the object goes.
class Load {
public:
    explicit Load(int threads) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                uint64_t x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                sink_ += x;
            });
    }
    ~Load() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0))];
}

// Runs the event loop until `done` holds (looked at every 5 ms) or `seconds` pass; whether it held.
bool waitFor(const std::function<bool()>& done, double seconds = 60) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (double(waited.elapsed()) > seconds * 1000) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs the event loop for a while.
void pause(double seconds) { waitFor([] { return false; }, seconds); }

// Lets the model settle: the still at the playhead stored, then whatever the stage does while idle
// (every task of both pools) finished.
bool settle(AppModel& model, uint64_t stillsBefore) {
    if (!waitFor([&] { return model.stillGeneration() > stillsBefore; })) {
        fmt::print(stderr, "bench-player: no still at the playhead\n");
        return false;
    }
    pause(1.0);
    auto& tasks = *model.services().tasks;
    if (!waitFor([&] { return tasks.stillLane().activeThreadCount() == 0 && tasks.general().activeThreadCount() == 0; }))
        return false;
    pause(0.2);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::optional<std::filesystem::path> recording;
    ExportOptions options;
    double seconds = 30;
    int load = 0;
    std::optional<double> playhead;
    std::vector<ClipRange> clips{{0.5, 14.2}, {15.3, 29.9}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--load" && i + 1 < argc) {
            load = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--from" && i + 1 < argc) {
            playhead = std::atof(argv[++i]);
        } else if (arg == "--clips" && i + 1 < argc) {
            clips.clear();
            for (std::string_view rest = argv[++i]; !rest.empty();) {
                const std::string_view clip = rest.substr(0, rest.find(','));
                rest.remove_prefix(std::min(rest.size(), clip.size() + 1));
                const size_t dash = clip.find('-');
                if (dash == std::string_view::npos) return 2;
                clips.push_back({std::atof(std::string(clip.substr(0, dash)).c_str()),
                                 std::atof(std::string(clip.substr(dash + 1)).c_str())});
            }
        } else if (!bench::readExportOption(argc, argv, i, options)) {
            if (arg.starts_with("-") || recording) {
                fmt::print(stderr, "usage: bench-player <recording> [--target <id>] [--overlays] "
                                   "[--clean-status-bar] [--social] [--seconds S] [--load N] [--from S] [--clips A-B,C-D…]\n");
                return 2;
            }
            recording = arg;
        }
    }
    if (!recording || clips.empty()) return 2;
    const double start = playhead.value_or(clips.front().start);
    try {
        AppModel model(reelsmith::libraryServices(), false);
        std::optional<bool> loaded;
        model.load(*recording, [&](bool ok) { loaded = ok; });
        if (!waitFor([&] { return loaded.has_value(); }) || !*loaded) {
            fmt::print(stderr, "bench-player: the recording did not load\n");
            return 1;
        }
        if (options.target) model.setTarget(*options.target);
        model.setFit(FitMode::fill);
        model.setCleanStatusBar(options.cleanStatusBar);
        model.setOverlays(options.overlays);
        if (options.layout.watermark()) {
            model.setSocial(true);
            model.setStageLayout(AppModel::StageLayout::social);
        }
        model.setClips(clips);
        const auto& planned = model.stagePlan();
        if (!planned) {
            fmt::print(stderr, "bench-player: no plan\n");
            return 1;
        }
        const ExportPlan plan = *planned;
        // The stage's picture on a 2× screen: 330 points wide.
        const int viewWidth = 660;
        const PixelSize viewSize{viewWidth, std::lround(viewWidth * double(plan.outputSize.height) / plan.outputSize.width)};
        model.setStagePixels(viewSize);

        NullOutputClock* clock = nullptr;
        PreviewPlayer player(nullptr, [&](double rate) {
            auto made = std::make_unique<NullOutputClock>(rate);
            clock = made.get();
            return made;
        });
        player.setKeepsTimings(true);
        player.setViewSize({int(viewSize.width), int(viewSize.height)});
        model.transport().setPlayer(&player);
        std::optional<Load> busy;
        if (load > 0) busy.emplace(load);

        // Every start below is at the playhead.
        const PlaybackLoop loop = reelsmith::StageTransport::loop(plan, reelsmith::StageTransport::startTime(plan, start));
        QElapsedTimer sincePress;
        double firstFrameMs = -1;
        auto firstFrame = QObject::connect(&player, &PreviewPlayer::frameChanged, [&] {
            if (player.frame() && firstFrameMs < 0) firstFrameMs = double(sincePress.nsecsElapsed()) / 1e6;
        });
        const auto timeStart = [&](const std::function<void()>& press) {
            firstFrameMs = -1;
            sincePress.start();
            press();
            return waitFor([&] { return firstFrameMs >= 0; }) ? firstFrameMs : -1;
        };

        // Cold: the still of the start drawn, then the item made at the press.
        uint64_t stills = model.stillGeneration();
        model.setPlayhead(start + 0.1);
        model.setPlayhead(start);
        if (!settle(model, stills)) return 1;
        // As on a press a while after loading: no decoder's memory kept for the next one (the
        // filmstrip's is kept for a few seconds after it is made).
        waitFor([] { return platform::keptPictureBytes() == 0; }, 15);
        ExportOptions mixed = model.stageOptions();
        mixed.encoding.audioSampleRate = player.sampleRate();
        double itemMs = 0;
        const double coldMs = timeStart([&] {
            auto item = LivePreview::playerItem(*recording, plan, mixed, loop.from, viewSize);
            itemMs = double(sincePress.nsecsElapsed()) / 1e6;
            player.play(item, loop, [](double) {});
        });
        player.stop();

        // Warm: the stage's own start after the still at the playhead, idle.
        stills = model.stillGeneration();
        model.setPlayhead(start + 0.1);
        model.setPlayhead(start);
        if (!settle(model, stills)) return 1;
        const double warmMs = timeStart([&] { model.transport().play(); });
        QObject::disconnect(firstFrame);
        if (warmMs < 0 || !model.isPlaying()) {
            fmt::print(stderr, "bench-player: the stage did not start playing\n");
            return 1;
        }

        // Playing on from the warm start.
        std::set<int64_t> shown;
        double drift = 0;
        std::vector<double> timings;
        int64_t lastIndex = 0;
        const auto note = [&] {
            const auto& frame = player.frame();
            if (!frame) return;
            shown.insert(frame->index);
            drift = std::max(drift, std::abs(clock->played() - frame->clock) * options.encoding.frameRate);
        };
        note();
        // The picture's lag behind the sound, sampled.
        const double lagLimit = 3.0 / options.encoding.frameRate;
        double maxLag = 0, longest = 0, longestFrom = 0;
        std::optional<double> lagSince;
        QTimer sample;
        sample.setTimerType(Qt::PreciseTimer);
        QObject::connect(&sample, &QTimer::timeout, [&] {
            const auto& frame = player.frame();
            if (!frame || !clock) return;
            const double played = clock->played();
            const double lag = played - frame->clock;
            maxLag = std::max(maxLag, lag);
            if (lag > lagLimit) {
                if (!lagSince) lagSince = played;
                if (played - *lagSince > longest) {
                    longest = played - *lagSince;
                    longestFrom = *lagSince;
                }
            } else {
                lagSince.reset();
            }
        });
        sample.start(5);
        QEventLoop playing;
        QObject::connect(&player, &PreviewPlayer::frameChanged, [&] {
            note();
            if (player.clockTime() >= seconds && player.playback()) {
                lastIndex = player.playback()->indexAt(player.clockTime());
                timings = player.playback()->frameMilliseconds();
                sample.stop();
                model.transport().stop();
                playing.quit();
            }
        });
        playing.exec();
        busy.reset();

        int64_t dropped = 0;
        std::string where;
        for (int64_t i = 0; i < lastIndex; ++i)
            if (!shown.count(i)) {
                ++dropped;
                if (dropped <= 40) where += fmt::format(" {}", i);
            }
        const double p99 = percentile(timings, 0.99);
        fmt::print("played {:.1f} s of {} ({}×{} at a {}-pixel-wide view){}: {} grid frames, {} drawn\n", seconds,
                   recording->filename().string(), plan.outputSize.width, plan.outputSize.height, viewWidth,
                   load ? fmt::format(" beside {} busy threads", load) : "", lastIndex, timings.size());
        fmt::print("  frame ms  p50 {:.1f}  p95 {:.1f}  p99 {:.1f}  max {:.1f}\n", percentile(timings, 0.5),
                   percentile(timings, 0.95), p99, percentile(timings, 1));
        fmt::print("  dropped {}  largest drift {:.2f} frames  start warm {:.0f} ms  cold {:.0f} ms (item {:.0f} ms)\n",
                   dropped, drift, warmMs, coldMs, itemMs);
        if (dropped) fmt::print("  grid frames never shown:{}{}\n", where, dropped > 40 ? " …" : "");
        std::string lagged;
        if (load) {
            fmt::print("  picture behind the sound: at most {:.1f} frames, by more than 3 frames for {:.2f} s at most{}\n",
                       maxLag * options.encoding.frameRate, longest,
                       longest > 0 ? fmt::format(" (from {:.2f} s of clock time)", longestFrom) : "");
            lagged = fmt::format(" lag-frames {:.1f} lag-s {:.2f}", maxLag * options.encoding.frameRate, longest);
        }
        fmt::print("player dropped {} p99-ratio {:.2f} drift-frames {:.2f} warm-ms {:.0f} cold-ms {:.0f}{}\n", dropped,
                   p99 / (1000.0 / options.encoding.frameRate), drift, warmMs, coldMs, lagged);
    } catch (const std::exception& e) {
        fmt::print(stderr, "bench-player: {}\n", e.what());
        return 1;
    }
    return 0;
}
