/*
 * Passes an export's pictures and sound to the platform's movie writer, running each call except
 * the cancel through one wrapper that rethrows the writer's exception as the export's error.
 */
#include "Reelcore/render/FrameSink.h"

#include <string>

#include "Reelcore/model/Planner.h"

namespace reelcore {

namespace {

// Runs `step`, telling the writer's failure as the export's.
template <class Step>
auto writing(Step&& step) {
    try {
        return step();
    } catch (const platform::MovieWriteError& e) {
        // An empty text is replaced, so the error always carries a message.
        throw ExportError::writerFailed(*e.what() ? e.what() : "unknown error");
    }
}

}  // namespace

MovieSink::MovieSink(const std::filesystem::path& file, const platform::MovieWriter::Settings& settings)
    : writer_(writing([&] { return platform::MovieWriter(file, settings); })) {}

// Hands over only plane pointers and strides, copying no pixels here; the time is ignored.
void MovieSink::appendPicture(const platform::YuvPlanes& picture, double) {
    platform::Yuv420pPicture planes;
    for (int i = 0; i < 3; ++i) {
        planes.planes[i] = picture.data[i];
        planes.strides[i] = picture.linesize[i];
    }
    writing([&] { writer_.appendVideo(planes); });
}

void MovieSink::appendSound(const int16_t* samples, size_t frames) {
    writing([&] { writer_.appendAudio(samples, frames); });
}

void MovieSink::finish() { writing([&] { writer_.finish(); }); }

void MovieSink::abort() noexcept { writer_.cancel(); }

}  // namespace reelcore
