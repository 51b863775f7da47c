#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Concurrency.h"

namespace reelcore {

// How an export uses the machine; the defaults suit an export on its own.
class ExportTimeline;

struct ExportTuning {
    std::string preset = "medium";  // x264's preset
    int renderThreads = 0;          // threads drawing output frames; 0: chosen for this machine
    int cores = 0;                  // cores the export keeps busy; 0: every core this process may use
    ExportTimeline* timeline = nullptr;  // where the export's stages count their time (benchmarks)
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

// The failures of exportPreview that its files alone decide, for a caller to meet before it
// starts: an output of a type it cannot write, that is the recording or the song itself, or that
// is a folder or another file that is not a regular one; a song that cannot be read or has no
// sound. Reads only the song's header. Throws what exportPreview throws for them, the first in
// the order exportPreview would.
void checkBeforeExport(const std::filesystem::path& source, const std::filesystem::path& output,
                       const ExportOptions& options);

// Renders the export of `source` into the sink that `makeSink` makes, as exportPreview does into
// a movie file: every picture of the plan in the encoder's form, then exactly as much sound.
// Throws as exportPreview (but for the output file's checks), and whatever making the sink
// throws; on a failure or cancellation the sink is aborted.
ExportPlan render(const std::filesystem::path& source, const ExportOptions& options, const SinkMaker& makeSink,
                  std::function<void(double)> progress = {}, platform::CancelToken cancel = platform::CancelToken(),
                  const ExportTuning& tuning = ExportTuning());

// The recording frames an export decodes for a plan: where decoding starts and ends, and the times
// it shows frames at. Exports of one recording with the same cut decode the same frames, so they
// can share one decoder.
struct DecodedCut {
    std::optional<double> seekTo;  // decoding starts at the key frame before it; absent: at the start
    double endTime = 0;            // no frame presented at or after it is decoded
    std::vector<double> shownTimes;

    friend bool operator==(const DecodedCut&, const DecodedCut&) = default;
};
// `recordingDuration`: the recording's (its summary's) duration.
DecodedCut decodedCut(const ExportPlan& plan, double recordingDuration, double frameRate);

// What exports did, for those who measure them.
struct ExportCounts {
    int64_t decodedFrames = 0;  // frames the recording's decoders handed out
    int64_t decoders = 0;       // decoders opened on the recording: passes over it
};

// One version of a recording in a shared export.
struct Version {
    ExportOptions options;
    SinkMaker makeSink;
    std::function<void(double)> progress;  // may be empty; as render's
};

// Renders several versions of one recording side by side, as render does each of them, into the
// sinks their makers make (in version order, once the recording decodes): each sink is handed
// the very pictures and sound that render would hand it. The versions must share their cut
// (std::invalid_argument otherwise): one decoder serves them all, each decoded frame going to
// every version's renderers and then its encoder; versions that lay the picture out alike (the
// same size and layout) scale each frame once and draw only their own overlays over it. The
// cores are split between the versions. Returns the plans in version order.
//
// The first failure (of any version, or of the decoding, which is every version's) stops them
// all: the sinks of every version not yet finished are aborted and that failure is thrown, else
// ExportError cancelled when `cancel` was cancelled. `counts` (may be null) gets what was decoded added.
std::vector<ExportPlan> renderTogether(const std::filesystem::path& source, const std::vector<Version>& versions,
                                       platform::CancelToken cancel = platform::CancelToken(),
                                       const ExportTuning& tuning = ExportTuning(), ExportCounts* counts = nullptr);

// One movie file of a shared export.
struct Output {
    std::filesystem::path file;
    ExportOptions options;
    std::function<void(double)> progress;  // may be empty
};

// exportPreview for several files of one recording that share their cut, rendered together as
// renderTogether does: each file is the one exportPreview would write. Every output is checked
// before anything is opened; the outputs must differ (std::invalid_argument). On a failure or
// cancellation, the files not yet finished are not written (what is at their paths stays as it
// was); a file finished before stays.
std::vector<ExportPlan> exportTogether(const std::filesystem::path& source, const std::vector<Output>& outputs,
                                       platform::CancelToken cancel = platform::CancelToken(),
                                       const ExportTuning& tuning = ExportTuning(), ExportCounts* counts = nullptr);

}  // namespace PreviewExporter

}  // namespace reelcore
