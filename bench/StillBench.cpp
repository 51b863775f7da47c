// bench-still: how long a still of the preview takes (the editor's scrub path), for a frame in the
// middle of a recording.
//
//   bench-still <recording> [--target <id>] [--overlays] [--clean-status-bar] [--social] [--runs N]
//   bench-still <recording> [--target <id>] … --frames | --encoder-frames
//
// Three cases, each printed with its median and slowest time in milliseconds:
//   first   a new StillRenderer per still at the middle (opens the file, seeks, decodes from the
//           key frame before the middle);
//   step    one renderer stepping forward one output frame at a time from the middle;
//   jump    one renderer jumping to times spread around the middle, forwards and back;
//   decode  the same jumps, decoding only (what of a jump is the decoder's).
// The last line is `still-median <jump median in ms>`: scrubbing is jumping with the renderer open.
//
// --frames writes every output frame of the preview, uncompressed, to standard output instead (raw
// RGBA rows, as stills show them). --encoder-frames writes them as the export hands them to the
// encoder (raw yuv420p, BT.709 limited range), for a recording the export draws in Y′CbCr: for
// measuring what encoding loses, and the encoder's time alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "BenchOverlays.h"
#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Scaler.h"
#include "Reelcore/platform/VideoDecoder.h"
#include "Reelcore/platform/YuvImage.h"
#include "Reelcore/render/BatchRenderer.h"
#include "Reelcore/render/Exporter.h"
#include "Reelcore/render/FrameRenderer.h"
#include "Reelcore/render/FrameSink.h"
#include "Reelcore/render/Stills.h"

using namespace reelcore;

namespace {

[[noreturn]] void usage() {
    fmt::print(stderr,
               "usage: bench-still <recording> [--target <id>] [--overlays] [--clean-status-bar] [--social] "
               "[--runs N | --frames | --encoder-frames]\n");
    std::exit(2);
}

struct Timings {
    double median = 0;
    double slowest = 0;
};

// Milliseconds each call of `still(i)` takes, for i = 0 ..< runs.
Timings measure(int runs, const std::function<void(int)>& still) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        still(i);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

bool writeRows(const uint8_t* data, int linesize, int width, int height) {
    for (int y = 0; y < height; ++y)
        if (std::fwrite(data + ptrdiff_t(y) * linesize, 1, size_t(width), stdout) != size_t(width)) return false;
    return true;
}

// Each output frame as the export hands it to the encoder, written as yuv420p.
int writeEncoderFrames(const std::filesystem::path& recording, const ExportOptions& options) {
    struct Writer : FrameSink {
        bool ok = true;
        void appendPicture(const platform::YuvPlanes& out, double) override {
            const int cw = (out.width + 1) / 2, ch = (out.height + 1) / 2;
            ok = ok && writeRows(out.data[0], out.linesize[0], out.width, out.height) &&
                 writeRows(out.data[1], out.linesize[1], cw, ch) && writeRows(out.data[2], out.linesize[2], cw, ch);
        }
        void appendSound(const int16_t*, size_t) override {}
        void finish() override {}
        void abort() noexcept override {}
    };
    Writer* writer = nullptr;
    PreviewExporter::render(recording, options, [&](const ExportPlan&, unsigned) {
        auto sink = std::make_unique<Writer>();
        writer = sink.get();
        return sink;
    });
    return writer && writer->ok && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> recording;
    ExportOptions options;
    int runs = 15;
    bool frames = false, encoderFrames = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--frames") {
            frames = true;
        } else if (arg == "--encoder-frames") {
            encoderFrames = true;
        } else if (!bench::readExportOption(argc, argv, i, options)) {
            if (arg.starts_with("-") || recording) usage();
            recording = arg;
        }
    }
    if (!recording) usage();
    try {
        const SourceSummary summary = PreviewExporter::summary(*recording);
        const ExportPlan plan = PreviewExporter::plan(summary, options);
        if (encoderFrames) return writeEncoderFrames(*recording, options);
        if (frames) {
            StillRenderer renderer(*recording);
            for (int64_t i = 0; i < plan.frameCount; ++i) {
                const SourceTime at = plan.sourceTime(double(i) / options.encoding.frameRate);
                const StillImage still = renderer.render(at.frame, plan, options);
                if (std::fwrite(still.rgba.data(), 1, still.rgba.size(), stdout) != still.rgba.size()) return 1;
            }
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        const double middle = summary.duration / 2;
        const double frame = 1.0 / options.encoding.frameRate;

        const Timings first = measure(runs, [&](int) { StillRenderer(*recording).render(middle, plan, options); });
        StillRenderer renderer(*recording);
        renderer.render(middle, plan, options);
        const Timings step = measure(runs, [&](int i) { renderer.render(middle + (i + 1) * frame, plan, options); });
        // Around the middle within ±3 s, alternating sides, so that every other still goes back.
        const auto around = [&](int i) {
            const double offset = 3.0 * (i + 1) / runs;
            return i % 2 ? middle - offset : middle + offset;
        };
        const Timings jump = measure(runs, [&](int i) { renderer.render(around(i), plan, options); });
        auto decoder = platform::VideoDecoder::open(*recording);
        decoder.frameAt(middle);
        const Timings decode = measure(runs, [&](int i) { decoder.frameAt(around(i)); });

        fmt::print("still at {:.1f} s of {}, {}×{}, {} runs each\n", middle, recording->filename().string(),
                   plan.outputSize.width, plan.outputSize.height, runs);
        for (const auto& [name, t] : {std::pair{"first", first}, std::pair{"step", step}, std::pair{"jump", jump},
                                     std::pair{"decode", decode}})
            fmt::print("  {:<6} median {:7.1f} ms   slowest {:7.1f} ms\n", name, t.median, t.slowest);
        fmt::print("still-median {:.1f}\n", jump.median);
    } catch (const std::exception& e) {
        fmt::print(stderr, "bench-still: {}\n", e.what());
        return 1;
    }
    return 0;
}
