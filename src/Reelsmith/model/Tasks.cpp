/*
 * Turns the exception being handled into the message or the cancellation that `attempt` puts in a
 * Result, and sizes and drains the pools behind `runTask`.
 */
#include "Reelsmith/model/Tasks.h"

#include <algorithm>
#include <new>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/platform/TextUtil.h"

namespace reelsmith {

namespace detail {

QString currentExceptionMessage() {
    try {
        // Rethrows to sort the exception by type, so one must be in flight: called outside a catch
        // block, this ends the program.
        throw;
    } catch (const std::bad_alloc&) {
        return QString::fromUtf8(reelcore::platform::text::outOfMemory);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

bool currentExceptionIsCancellation() {
    try {
        throw;
    } catch (const reelcore::ExportError& e) {
        return e.kind() == reelcore::ExportError::Case::cancelled;
    } catch (const reelcore::platform::Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace detail

TaskPool::TaskPool() {
    general_.setMaxThreadCount(std::max(minimumThreads, QThread::idealThreadCount()));
    stillLane_.setMaxThreadCount(1);
}

TaskPool::~TaskPool() {
    // Queued tasks are waited for too, not just the running ones.
    stillLane_.waitForDone();
    general_.waitForDone();
}

}  // namespace reelsmith
