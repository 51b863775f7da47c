#include "Reelsmith/model/Tasks.h"

#include <algorithm>

#include "Reelcore/model/Planner.h"

namespace reelsmith {

namespace detail {

QString currentExceptionMessage() {
    try {
        throw;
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
    stillLane_.waitForDone();
    general_.waitForDone();
}

}  // namespace reelsmith
