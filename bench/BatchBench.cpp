// bench-batch: what `reelcut render` decodes for a project, for bench/batch.
//
//   bench-batch <project.json>
//
// Renders every job of the project as `reelcut render` does and prints
// `decoded-frames <frames the batch decoded> passes <passes over the recording>
// one-export <frames one export of the first job decodes>`.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

#include <fmt/core.h>

#include "Reelcore/model/Project.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/render/BatchRenderer.h"
#include "Reelcore/render/Exporter.h"
#include "Reelcore/render/FrameSink.h"

using namespace reelcore;

namespace {

// Takes what an export hands over and keeps nothing.
class Discard : public FrameSink {
public:
    void appendPicture(const platform::YuvPlanes&, double) override {}
    void appendSound(const int16_t*, size_t) override {}
    void finish() override {}
    void abort() noexcept override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: bench-batch <project.json>\n");
        return 2;
    }
    try {
        const std::filesystem::path file = std::filesystem::absolute(argv[1]);
        const PreviewProject project = PreviewProject::load(file);
        const std::filesystem::path recording = project.sourceURL(file);
        const auto jobs = BatchRenderer::jobs(project, file, PreviewExporter::summary(recording));
        if (jobs.empty()) throw std::runtime_error("the project has no jobs");
        PreviewExporter::ExportCounts batch;
        BatchRenderer::run(jobs, recording, {}, platform::CancelToken(), ExportTuning(), 0, &batch);
        PreviewExporter::ExportCounts one;
        PreviewExporter::renderTogether(
            recording,
            {{jobs.front().options, [](const ExportPlan&, unsigned) { return std::make_unique<Discard>(); }, {}}},
            platform::CancelToken(), ExportTuning(), &one);
        fmt::print("decoded-frames {} passes {} one-export {}\n", batch.decodedFrames, batch.decoders,
                   one.decodedFrames);
    } catch (const std::exception& e) {
        fmt::print(stderr, "bench-batch: {}\n", e.what());
        return 1;
    }
    return 0;
}
