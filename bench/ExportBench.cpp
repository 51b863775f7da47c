// bench-export: one export through the library with a realistic overlay load, for the benchmarks
// (`reelcut export` takes no captions or taps).
//
//   bench-export <recording> -o <movie> [--target <id>] [--overlays] [--clean-status-bar] [--social]
//                [--timeline]
//
// --overlays lays the captions and taps of bench/BenchOverlays.h over the preview. --timeline prints
// where the export's time went, per 100 ms: the share of each step the decoder spent decoding or
// waiting with its frames ahead, the video pump waiting for a decoded picture or for room, the
// render workers drawing or idle (workers on average), the encoder taking a frame or waiting for
// the next one in order, the frames decoded, drawn and handed over, and the process's busy cores.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/PreviewSpec.h"
#include "Reelcore/render/BatchRenderer.h"
#include "Reelcore/render/ExportTimeline.h"
#include "Reelcore/render/Exporter.h"
#include "BenchOverlays.h"

using namespace reelcore;

namespace {

[[noreturn]] void usage() {
    fmt::print(stderr,
               "usage: bench-export <recording> -o <movie> [--target <id>] [--overlays] [--clean-status-bar] "
               "[--social] [--timeline]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> recording, output;
    ExportOptions options;
    bool timeline = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (arg == "--timeline") {
            timeline = true;
        } else if (!bench::readExportOption(argc, argv, i, options)) {
            if (arg.starts_with("-") || recording) usage();
            recording = arg;
        }
    }
    if (!recording || !output) usage();
    try {
        ExportTimeline steps;
        ExportTuning tuning;
        if (timeline) {
            tuning.timeline = &steps;
            steps.start();
        }
        PreviewExporter::exportPreview(*recording, *output, options, {}, {}, tuning);
        if (timeline) {
            steps.stop();
            fmt::print("{}", steps.table());
        }
    } catch (const std::exception& e) {
        fmt::print(stderr, "bench-export: {}\n", e.what());
        return 1;
    }
    return 0;
}
