// bench-export: one export through the library with a realistic overlay load, for the benchmarks
// (`reelcut export` takes no captions or taps).
//
//   bench-export <recording> -o <movie> [--target <id>] [--overlays] [--clean-status-bar] [--social]
//
// --overlays lays the captions and taps of bench/BenchOverlays.h over the preview.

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
#include "Reelcore/render/Exporter.h"
#include "BenchOverlays.h"

using namespace reelcore;

namespace {

[[noreturn]] void usage() {
    fmt::print(stderr,
               "usage: bench-export <recording> -o <movie> [--target <id>] [--overlays] [--clean-status-bar] "
               "[--social]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> recording, output;
    ExportOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (!bench::readExportOption(argc, argv, i, options)) {
            if (arg.starts_with("-") || recording) usage();
            recording = arg;
        }
    }
    if (!recording || !output) usage();
    try {
        PreviewExporter::exportPreview(*recording, *output, options);
    } catch (const std::exception& e) {
        fmt::print(stderr, "bench-export: {}\n", e.what());
        return 1;
    }
    return 0;
}
