#include "Reelsmith/model/ExportTask.h"

#include <QPromise>

#include <cmath>
#include <mutex>

namespace reelsmith {

struct ExportTask::State {
    explicit State(size_t jobCount) : run(jobCount) {
        promise.start();
        promise.setProgressRange(0, progressScale);
    }

    void report(size_t job, double fraction) {
        // One report at a time, so that the promise never gets an older run fraction after a newer.
        std::lock_guard lock(mutex);
        if (done) return;
        // Rounded down, so that the value rises whenever a job finishes: a value not above the
        // last one is dropped, its text with it.
        const int value = static_cast<int>(std::floor(run.update(job, fraction) * progressScale));
        promise.setProgressValueAndText(value, QString::number(run.firstUnfinished()));
    }

    void finish(Result<Results> result) {
        std::lock_guard lock(mutex);
        if (done) return;
        done = true;
        promise.addResult(std::move(result));
        promise.finish();
    }

    std::mutex mutex;
    reelcore::BatchRenderer::RunProgress run;
    QPromise<Result<Results>> promise;
    bool done = false;
};

ExportTask::ExportTask(quint64 generation, size_t jobCount)
    : state_(std::make_shared<State>(jobCount)), generation_(generation) {}

void ExportTask::cancel() { cancel_.cancel(); }

bool ExportTask::isCancelled() const { return cancel_.isCancelled(); }

QFuture<Result<ExportTask::Results>> ExportTask::future() const { return state_->promise.future(); }

reelcore::BatchRenderer::BatchProgress ExportTask::progressHandler() const {
    return [state = state_](size_t job, double fraction) { state->report(job, fraction); };
}

void ExportTask::follow(QFuture<Result<Results>> run) {
    run.then(QtFuture::Launch::Sync,
             [state = state_](const QFuture<Result<Results>>& done) {
                 state->finish(done.resultCount() > 0 ? done.result() : Result<Results>::cancelled());
             })
        .onCanceled([state = state_] { state->finish(Result<Results>::cancelled()); });
}

std::optional<size_t> ExportTask::jobIndex(const QString& progressText) {
    bool ok = false;
    const qulonglong index = progressText.toULongLong(&ok);
    if (!ok) return std::nullopt;
    return size_t(index);
}

}  // namespace reelsmith
