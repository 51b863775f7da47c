#pragma once

#include <QFuture>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "Reelcore/render/BatchRenderer.h"
#include "Reelsmith/model/Tasks.h"

namespace reelsmith {

// A running export as the model keeps it: the handle that the Cancel button cancels, and the one
// future through which the renderer's progress and then its results come back. The renderer's
// threads report into the task, never into the model.
class ExportTask {
public:
    using Results = std::vector<reelcore::RenderResult>;

    // The future's progress values: the fraction done times this.
    static constexpr int progressScale = 10'000;

    ExportTask(quint64 generation, size_t jobCount);

    // The model's number for this export; a newer export or a load makes it stale.
    quint64 generation() const { return generation_; }
    // Stops the run: no further job starts, and the ones under way stop and delete their files.
    void cancel();
    bool isCancelled() const;
    const reelcore::platform::CancelToken& cancelToken() const { return cancel_; }

    // Progress: the sum of every job's latest fraction over the number of jobs (jobs run side by
    // side, so this is what rises steadily), with the index of the first unfinished job as the
    // progress text. Then the run's results.
    QFuture<Result<Results>> future() const;

    // For the renderer: job `index` is `fraction` done. Safe from any thread.
    reelcore::BatchRenderer::BatchProgress progressHandler() const;
    // Ends the future with `run`'s result once it arrives (on the thread that finishes it).
    void follow(QFuture<Result<Results>> run);

    // The fraction done that a progress value stands for.
    static double fraction(int progressValue) { return double(progressValue) / progressScale; }
    // The job that a progress text names.
    static std::optional<size_t> jobIndex(const QString& progressText);

private:
    struct State;
    std::shared_ptr<State> state_;
    reelcore::platform::CancelToken cancel_;
    quint64 generation_ = 0;
};

}  // namespace reelsmith
