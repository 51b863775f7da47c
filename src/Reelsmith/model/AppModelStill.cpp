// The stage's still: a debounced request that renders on the still lane, once, at the size the
// stage shows it and in the form it paints; only the newest request's picture is ever stored.
// Once stored, and while a player may start from it, the still's decoder is readied to read on
// from its frame, until the next request.
#include <QTimer>

#include <QtConcurrent/QtConcurrentRun>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/StageTransport.h"

namespace reelsmith {

using namespace reelcore;

void AppModel::scheduleStill(bool immediately) {
    requireOwnThread();
    // A request that cannot render still supersedes the pending one: a picture of what was shown
    // before (an older recording, a layout since changed) must not land after it.
    if (!stillSource_ || playing_ || replanSuspended_ || !source_) return cancelStill();
    const auto& plan = stagePlan();
    if (!plan) return cancelStill();
    cancelStill();
    pendingStill_ = StillRequest{stillRequests_.current(), playhead_, *plan, stageOptions(), stagePixels_};
    if (immediately)
        renderStill();
    else
        stillTimer_->start(services_.clock->stillDelay());
}

void AppModel::setStagePixels(PixelSize room) {
    requireOwnThread();
    if (room == stagePixels_) return;
    stagePixels_ = room;
    // While the stage shows nothing yet, at once; otherwise once the size has settled.
    scheduleStill(!still_);
}

void AppModel::cancelStill() {
    stillRequests_.advance();
    stillWork_.cancel();
    stillTimer_->stop();
    pendingStill_.reset();
}

void AppModel::renderStill() {
    if (!pendingStill_) return;
    StillRequest request = std::move(*pendingStill_);
    pendingStill_.reset();
    // The worker owns what it uses: the source stays alive even if a new recording replaces it.
    auto work = [source = stillSource_, latest = stillRequests_.shared(), request, cancel = stillWork_.renew()] {
        // The renderer takes one still at a time; a request superseded while it waited is skipped,
        // and one superseded while it renders stops.
        if (latest->load() != request.ticket) return Result<StillPicture>::cancelled();
        return source->render(request.time, request.plan, request.options, request.room, cancel);
    };
    whenCurrent(this, stillRequests_, request.ticket, QtConcurrent::run(&services_.tasks->stillLane(), std::move(work)),
                [this](Result<StillPicture> result) {
                    if (!result.ok()) return;  // a failed still leaves the old one on the stage
                    setStill(std::move(result.value()));
                    setStillGeneration(stillGeneration_ + 1);
                    keepStillWarm();
                });
}

StandingDecoder AppModel::takeStillDecoder(double time) {
    requireOwnThread();
    return stillSource_ ? stillSource_->handOver(time) : nullptr;
}

void AppModel::keepStillWarm() {
    if (!stillSource_ || snapshotMode_ || playing_ || !transport_->player()) return;
    // Stopped by the next request, which cancels the still's token.
    (void)QtConcurrent::run(&services_.tasks->stillLane(),
                            [source = stillSource_, cancel = stillWork_.current()] { source->keepWarm(cancel); });
}

}  // namespace reelsmith
