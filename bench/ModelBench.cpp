// bench-model: the application model's two reactions that run while the user works, on the real
// library.
//
//   bench-model scrub <recording> [--runs N]
//   bench-model edit [--runs N]
//
// scrub: the playhead is dragged across the recording, set 60 times a second for 3 s. Every set
// restarts the still's 40 ms wait, so what the user waits for is the still after the last set.
// Measured: the time from the last set until its still is stored, against 40 ms plus what the
// library alone takes for the same jump (a StillRenderer that rendered the drag's first frame,
// rendering its last). Also counted: renders that started during the drags (none should).
// The last line is `model-scrub-ratio <median ratio>`.
//
// edit: twelve captions in six languages; one caption's text is changed in place, as a key
// stroke does. Measured: the model's whole reaction until the caption checks in the preview
// language and every locale are stored (they run on the pool), still request included, against
// the caption check of that caption alone in the six locales. Also printed: the longest the edit
// itself held the main thread. The last line is `model-edit-ratio <median ratio>`.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/core.h>
#include <functional>
#include <string>
#include <vector>

#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/render/CaptionCheck.h"
#include "Reelcore/render/Stills.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/LibraryServices.h"
#include "model/AppModelTestPeer.h"

using namespace reelcore;
using namespace reelsmith;

namespace {

[[noreturn]] void usage() {
    fmt::print(stderr, "usage: bench-model scrub <recording> [--runs N] | edit [--runs N]\n");
    std::exit(2);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Counts the renders the model asks for and notes when each started.
class CountingStillSource : public StillSource {
public:
    explicit CountingStillSource(std::shared_ptr<StillSource> real) : real_(std::move(real)) {}
    Result<StillPicture> render(double time, const ExportPlan& plan, const ExportOptions& options, PixelSize room,
                                const platform::CancelToken& cancel) override {
        lastStart = std::chrono::steady_clock::now().time_since_epoch().count();
        ++started;
        return real_->render(time, plan, options, room, cancel);
    }
    void keepWarm(const platform::CancelToken& cancel) override { real_->keepWarm(cancel); }
    StandingDecoder handOver(double time) override { return real_->handOver(time); }
    std::atomic<int> started{0};
    std::atomic<std::chrono::steady_clock::rep> lastStart{0};

private:
    std::shared_ptr<StillSource> real_;
};

class CountingMedia : public MediaLibrary {
public:
    explicit CountingMedia(std::shared_ptr<MediaLibrary> real) : real_(std::move(real)) {}
    QFuture<Result<SourceSummary>> summary(const std::filesystem::path& p) override { return real_->summary(p); }
    QFuture<Result<MediaReport>> inspect(const std::filesystem::path& p) override { return real_->inspect(p); }
    QFuture<Result<PreflightReport>> preflight(const MediaReport& r) override { return real_->preflight(r); }
    std::shared_ptr<StillSource> stillSource(const std::filesystem::path& p) override {
        stills = std::make_shared<CountingStillSource>(real_->stillSource(p));
        return stills;
    }
    QFuture<Result<std::vector<FilmstripPicture>>> filmstrip(const std::filesystem::path& p, double d, int c, int h,
                                                             platform::CancelToken cancel) override {
        return real_->filmstrip(p, d, c, h, cancel);
    }
    QFuture<Result<Waveform>> waveform(const std::filesystem::path& p, int bins, platform::CancelToken cancel) override {
        return real_->waveform(p, bins, cancel);
    }
    QFuture<Result<PlayerItem>> livePreviewItem(const std::filesystem::path& p, const ExportPlan& plan,
                                                const ExportOptions& options, double rate, double from,
                                                PixelSize viewSize, bool opensDecoder) override {
        return real_->livePreviewItem(p, plan, options, rate, from, viewSize, opensDecoder);
    }
    QFuture<Result<StandingDecoder>> decoderAt(const std::filesystem::path& p, double time,
                                               platform::CancelToken cancel) override {
        return real_->decoderAt(p, time, cancel);
    }
    QFuture<Result<CaptionStrings>> loadStrings(const std::filesystem::path& p) override {
        return real_->loadStrings(p);
    }
    QFuture<Result<PreviewProject>> loadProject(const std::filesystem::path& p) override {
        return real_->loadProject(p);
    }
    QFuture<Result<Done>> writeProject(const PreviewProject& project, const std::filesystem::path& p) override {
        return real_->writeProject(project, p);
    }
    std::shared_ptr<CountingStillSource> stills;

private:
    std::shared_ptr<MediaLibrary> real_;
};

// Runs the event loop until the model stores its next still (or 20 s pass).
bool waitForStill(AppModel& model, uint64_t after) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&model, &AppModel::stillGenerationChanged, &loop, [&] {
        if (model.stillGeneration() > after) loop.quit();
    });
    deadline.start(20000);
    if (model.stillGeneration() <= after) loop.exec();
    return model.stillGeneration() > after;
}

// Runs the event loop until the model's caption checks are stored (or 20 s pass).
bool waitForChecks(AppModel& model) {
    QElapsedTimer waited;
    waited.start();
    while (model.isCheckingCaptions() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    if (model.isCheckingCaptions()) fmt::print(stderr, "the caption checks did not end within 20 s\n");
    return !model.isCheckingCaptions();
}

int scrub(const std::filesystem::path& recording, int runs) {
    ModelServices services = libraryServices();
    auto media = std::make_shared<CountingMedia>(services.media);
    services.media = media;
    AppModel model(services, false);
    const SourceSummary summary = PreviewExporter::summary(recording);
    AppModelTestPeer(model).installRecording(recording, summary);
    if (!waitForStill(model, 0)) {
        fmt::print(stderr, "no first still\n");
        return 1;
    }

    constexpr int setsPerSecond = 60, sets = 3 * setsPerSecond;
    std::vector<double> latencies, references, ratios;
    int rendersDuringDrags = 0;
    for (int run = 0; run < runs; ++run) {
        // Drags of 3 to 12 s over the middle of the recording, forwards and back.
        const double from = 8 + (run % 3) * 2.1, to = run % 2 ? from + 3 + run % 10 : std::max(1.0, from - 6.3);
        model.setPlayhead(from);
        if (!waitForStill(model, model.stillGeneration())) return 1;
        const uint64_t before = model.stillGeneration();
        const int startedBefore = media->stills->started;

        int set = 0;
        QEventLoop drag;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        auto lastSet = std::chrono::steady_clock::now();
        QObject::connect(&ticks, &QTimer::timeout, &drag, [&] {
            ++set;
            model.setPlayhead(from + (to - from) * set / sets);
            lastSet = std::chrono::steady_clock::now();
            if (set == sets) {
                ticks.stop();
                drag.quit();
            }
        });
        ticks.start(1000 / setsPerSecond);
        drag.exec();
        rendersDuringDrags += media->stills->started - startedBefore;
        if (!waitForStill(model, before)) return 1;
        const double latency = milliseconds(std::chrono::steady_clock::now() - lastSet);

        // The library alone: the same jump on a renderer that drew the drag's first frame.
        StillRenderer reference(recording);
        const ExportOptions options = model.stageOptions();
        const ExportPlan plan = PreviewExporter::plan(summary, options);
        reference.render(from, plan, options);
        const auto begin = std::chrono::steady_clock::now();
        reference.render(to, plan, options);
        const double alone = milliseconds(std::chrono::steady_clock::now() - begin) + 40;

        latencies.push_back(latency);
        references.push_back(alone);
        ratios.push_back(latency / alone);
        fmt::print("drag {:2}: {:5.1f} s → {:5.1f} s  still after {:6.1f} ms, 40 ms + library {:6.1f} ms, ratio {:.2f}\n",
                   run + 1, from, to, latency, alone, latency / alone);
    }
    fmt::print("renders started during the drags: {}\n", rendersDuringDrags);
    fmt::print("median: still after {:.1f} ms, reference {:.1f} ms\n", median(latencies), median(references));
    fmt::print("model-scrub-ratio {:.2f}\n", median(ratios));
    return 0;
}

int edit(int runs) {
    const std::vector<std::string> locales{"de", "es", "fr", "it", "ja", "pt-BR"};
    CaptionStrings strings;
    Overlays overlays;
    for (int i = 0; i < 12; ++i) {
        Caption c;
        c.text = fmt::format("Swipe left on any reminder to move it to another list, number {}", i + 1);
        c.start = 2.4 * i + 0.2;
        c.end = c.start + 2.2;
        c.position = i % 2 ? CaptionPosition::bottom : CaptionPosition::top;
        for (const auto& locale : locales)
            strings.table[locale][c.text] = fmt::format("[{}] {} — translated text for caption {}", locale, c.text, i);
        overlays.captions.push_back(std::move(c));
    }

    ModelServices services = libraryServices();
    AppModel model(services, false);
    AppModelTestPeer peer(model);
    const SourceSummary summary{{1206, 2622}, 30, true};
    peer.installRecording("/nonexistent/ScreenRecording.mov", summary);
    peer.setStrings(strings);
    model.setOverlays(overlays);
    model.setPreviewLocale("de");  // the first checks: every caption in every language
    if (!waitForChecks(model)) return 1;
    if (model.localeSummaries().size() != locales.size()) {
        fmt::print(stderr, "expected {} locales, got {}\n", locales.size(), model.localeSummaries().size());
        return 1;
    }

    const FrameGeometry geometry(summary.displaySize, model.plan()->outputSize, model.plan()->fit,
                                 OutputLayout::appStore());
    const auto ranges = model.plan()->shownRanges();
    const size_t edited = 5;
    std::vector<double> reactions, references, ratios;
    double longestHold = 0;
    for (int run = 0; run < runs; ++run) {
        // A key stroke: a text never laid out before.
        const std::string typed = fmt::format("Swipe left on any reminder to move it to another list {}", run);
        auto begin = std::chrono::steady_clock::now();
        model.editOverlays([&](Overlays& o) { o.captions[edited].text = typed; });
        longestHold = std::max(longestHold, milliseconds(std::chrono::steady_clock::now() - begin));
        if (!waitForChecks(model)) return 1;
        const double reaction = milliseconds(std::chrono::steady_clock::now() - begin);

        // The check of that caption alone in the six languages, with a text as new.
        Overlays one{{overlays.captions[edited]}, {}, CaptionStyle::light, {}};
        one.captions[0].text = fmt::format("Swipe left on any reminder to move it to another list, ref {}", run);
        begin = std::chrono::steady_clock::now();
        size_t found = 0;
        for (const auto& locale : locales) {
            const auto localized = one.localized(&strings, locale);
            found += CaptionCheck::check(localized.overlays, geometry, ranges, locale, localized.missing).size();
        }
        const double reference = milliseconds(std::chrono::steady_clock::now() - begin);
        if (found == 0) return 1;  // the check really ran

        reactions.push_back(reaction);
        references.push_back(reference);
        ratios.push_back(reaction / reference);
        fmt::print("edit {:2}: reaction {:6.2f} ms, the caption alone {:6.2f} ms, ratio {:.2f}\n", run + 1, reaction,
                   reference, reaction / reference);
    }
    fmt::print("longest hold of the main thread by an edit: {:.2f} ms\n", longestHold);
    fmt::print("median: reaction {:.2f} ms, the caption alone {:.2f} ms\n", median(reactions), median(references));
    fmt::print("model-edit-ratio {:.2f}\n", median(ratios));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) usage();
    int runs = 0;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::atoi(args[++i].c_str());
        else
            words.push_back(args[i]);
    }
    try {
        if (words.size() == 2 && words[0] == "scrub") return scrub(words[1], runs > 0 ? runs : 9);
        if (words.size() == 1 && words[0] == "edit") return edit(runs > 0 ? runs : 21);
    } catch (const std::exception& e) {
        fmt::print(stderr, "bench-model: {}\n", e.what());
        return 1;
    }
    usage();
}
