/*
 * Funnels a render run's progress and its outcome into a single future. Progress handlers and the
 * continuations set up by follow share ownership of one state object, so they may outlive the task
 * itself. A mutex orders their calls, and once the result is in, later reports and a second finish
 * are dropped.
 */
#include "Reelsmith/model/ExportTask.h"

#include <QPromise>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

namespace reelsmith {

struct ExportTask::State {
    explicit State(size_t jobCount) : fractions(jobCount, 0.0) {
        promise.start();
        promise.setProgressRange(0, progressScale);
    }

    void report(size_t job, double fraction) {
        std::lock_guard lock(mutex);
        // Written as a negated comparison so that NaN is refused along with negative fractions.
        if (done || job >= fractions.size() || !(fraction >= 0)) return;
        // A job's own fractions only rise; keep the latest, which is the largest.
        fractions[job] = std::max(fractions[job], std::min(fraction, 1.0));
        const double sum = std::accumulate(fractions.begin(), fractions.end(), 0.0);
        // Rounded down, so that the value rises whenever a job finishes: a value not above the
        // last one is dropped, its text with it.
        const int value = static_cast<int>(std::floor(sum / double(fractions.size()) * progressScale));
        const auto unfinished = std::find_if(fractions.begin(), fractions.end(), [](double f) { return f < 1.0; });
        // With four jobs at 1, 0.5, 0 and 0, the value is 1.5 / 4 * 10000 = 3750 and the text is
        // "1". Once all are finished, the last job is named.
        const size_t first = unfinished == fractions.end() ? fractions.size() - 1 : size_t(unfinished - fractions.begin());
        promise.setProgressValueAndText(value, QString::number(first));
    }

    void finish(Result<Results> result) {
        std::lock_guard lock(mutex);
        if (done) return;
        done = true;
        promise.addResult(std::move(result));
        promise.finish();
    }

    std::mutex mutex;
    std::vector<double> fractions;
    QPromise<Result<Results>> promise;
    bool done = false;
};

ExportTask::ExportTask(quint64 generation, size_t jobCount)
    : state_(std::make_shared<State>(jobCount)), generation_(generation) {}

// Only sets the token; the future stays open until the run given to follow ends.
void ExportTask::cancel() { cancel_.cancel(); }

bool ExportTask::isCancelled() const { return cancel_.isCancelled(); }

QFuture<Result<ExportTask::Results>> ExportTask::future() const { return state_->promise.future(); }

reelcore::BatchRenderer::BatchProgress ExportTask::progressHandler() const {
    return [state = state_](size_t job, double fraction) { state->report(job, fraction); };
}

void ExportTask::follow(QFuture<Result<Results>> run) {
    run.then(QtFuture::Launch::Sync,
             [state = state_](const QFuture<Result<Results>>& done) {
                 // A run that ends without a result counts as cancelled.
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
