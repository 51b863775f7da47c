#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Concurrency.h"

namespace reelcore {

// How an export uses the machine; the defaults suit an export on its own.
struct ExportTuning {
    std::string preset = "medium";  // x264's preset
    int renderThreads = 0;          // threads drawing output frames; 0: chosen for this machine
    int cores = 0;                  // cores the export keeps busy; 0: every core this process may use
};

class FrameSink;

namespace PreviewExporter {

// Makes the sink an export hands its frames to, once the recording decodes: for the plan being
// exported, with the cores the encoder may use (0: as many as it likes).
using SinkMaker = std::function<std::unique_ptr<FrameSink>(const ExportPlan& plan, unsigned cores)>;

// Turns one recording into a finished preview movie at `output` and returns the plan it exported.
// `progress` (may be empty) receives 0 … 1 from a worker thread: whole percentages of the frames
// written, at most 0.99, then 1.0 once the file is finished. Cancelling `cancel` stops the export
// with ExportError cancelled.
//
// Throws ExportError (unsupportedOutputType before anything is opened; planning failures;
// readerFailed, writerFailed, cancelled), MusicError noAudio for a song without sound, and
// platform::files::ReadError for a song that cannot be read. The movie is written into a hidden
// temporary file beside `output` and renamed over it once finished: an existing file at `output`
// stays as it was until then, and a failure or cancellation removes the temporary file and leaves
// `output` untouched. An output that is the recording itself, or a folder, is refused before
// anything is written.
ExportPlan exportPreview(const std::filesystem::path& source, const std::filesystem::path& output,
                         const ExportOptions& options, std::function<void(double)> progress = {},
                         platform::CancelToken cancel = platform::CancelToken(),
                         const ExportTuning& tuning = ExportTuning());

// Renders the export of `source` into the sink that `makeSink` makes, as exportPreview does into
// a movie file: every picture of the plan in the encoder's form, then exactly as much sound.
// Throws as exportPreview (but for the output file's checks), and whatever making the sink
// throws; on a failure or cancellation the sink is aborted.
ExportPlan render(const std::filesystem::path& source, const ExportOptions& options, const SinkMaker& makeSink,
                  std::function<void(double)> progress = {}, platform::CancelToken cancel = platform::CancelToken(),
                  const ExportTuning& tuning = ExportTuning());

}  // namespace PreviewExporter

}  // namespace reelcore
