#pragma once

// How the model runs slow work: off the main thread, on the bundle's own pools, with its answer
// handed back to the main thread as a `Result` that never throws.
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace reelsmith {

// The value of a call that returns nothing.
struct Done {
    friend bool operator==(Done, Done) { return true; }
};

// What a slow call gave: its value, or the message of its failure, or nothing because it was
// cancelled (which the model passes over in silence).
template <class T>
class Result {
public:
    // A result that never arrived counts as cancelled.
    Result() = default;

    static Result success(T value) {
        Result r;
        r.value_ = std::move(value);
        return r;
    }
    static Result failure(QString message) {
        Result r;
        r.message_ = std::move(message);
        r.cancelled_ = false;
        return r;
    }
    static Result cancelled() { return Result(); }

    bool ok() const { return value_.has_value(); }
    bool isCancelled() const { return !ok() && cancelled_; }
    // The value; only when ok().
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    // The failure's message, empty for a success or a cancellation.
    const QString& message() const { return message_; }

private:
    std::optional<T> value_;
    QString message_;
    bool cancelled_ = true;
};

namespace detail {
template <class F>
using CallValue = std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, Done, std::invoke_result_t<F&>>;

// The message of the exception being handled; library errors carry the text the user sees.
QString currentExceptionMessage();
// Whether the exception being handled is the library's own cancellation.
bool currentExceptionIsCancellation();
}  // namespace detail

// Runs `fn` and turns what it returns or throws into a Result: the library's cancellation into a
// cancelled result, any other exception into a failure with its message. Workers call through
// this, so nothing ever reaches Qt as an exception (it would wrap it in QUnhandledException).
template <class F>
Result<detail::CallValue<F>> attempt(F&& fn) {
    using T = detail::CallValue<F>;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            fn();
            return Result<T>::success(Done{});
        } else {
            return Result<T>::success(fn());
        }
    } catch (...) {
        if (detail::currentExceptionIsCancellation()) return Result<T>::cancelled();
        return Result<T>::failure(detail::currentExceptionMessage());
    }
}

// The threads of one set of services: a general pool for loading, exporting, Simulator calls and
// the update check, and a lane of one thread that renders stills. Stills get a lane of their own
// so that an export or a slow update check on a small machine never keeps the stage waiting.
class TaskPool {
public:
    TaskPool();
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    QThreadPool& general() { return general_; }
    QThreadPool& stillLane() { return stillLane_; }

    // The general pool has at least this many threads, whatever the number of cores.
    static constexpr int minimumThreads = 8;

private:
    QThreadPool general_;
    QThreadPool stillLane_;
};

// Runs `fn` on `pool` and returns its Result as a future. `fn` must own what it uses (values,
// shared pointers): it may run after whoever asked for it is gone.
template <class F>
QFuture<Result<detail::CallValue<F>>> runTask(QThreadPool& pool, F fn) {
    return QtConcurrent::run(&pool, [fn = std::move(fn)]() mutable { return attempt(fn); });
}

// Numbers the requests of one kind of work, so that only the answer to the newest one is used.
// The counter is shared, so a worker can also see that its request was superseded before it
// starts on it.
class Generation {
public:
    Generation() : value_(std::make_shared<std::atomic<quint64>>(0)) {}

    // A new request: every earlier one becomes stale. Returns the new request's number.
    quint64 advance() { return value_->fetch_add(1) + 1; }
    quint64 current() const { return value_->load(); }
    bool isCurrent(quint64 ticket) const { return value_->load() == ticket; }
    // The counter, for a worker to compare its ticket with.
    std::shared_ptr<const std::atomic<quint64>> shared() const { return value_; }

private:
    std::shared_ptr<std::atomic<quint64>> value_;
};

// Calls `fn` with the future's Result on the thread of `owner` (the main thread for the model)
// once the future has finished. The watcher is a child of `owner`: when `owner` is destroyed
// first, `fn` never runs. A future that finished without a result (a promise dropped, a task
// cancelled) gives a cancelled Result.
template <class T, class F>
void whenDone(QObject* owner, const QFuture<Result<T>>& future, F fn) {
    auto* watcher = new QFutureWatcher<Result<T>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, fn = std::move(fn)]() mutable {
        const QFuture<Result<T>> done = watcher->future();
        watcher->deleteLater();
        fn(done.resultCount() > 0 && !done.isCanceled() ? done.result() : Result<T>::cancelled());
    });
    watcher->setFuture(future);
}

// whenDone for the newest request of one kind only: `fn` runs when no newer request was made
// through `generation` since `ticket`.
template <class T, class F>
void whenCurrent(QObject* owner, const Generation& generation, quint64 ticket, const QFuture<Result<T>>& future,
                 F fn) {
    whenDone(owner, future, [shared = generation.shared(), ticket, fn = std::move(fn)](Result<T> result) mutable {
        if (shared->load() == ticket) fn(std::move(result));
    });
}

}  // namespace reelsmith
