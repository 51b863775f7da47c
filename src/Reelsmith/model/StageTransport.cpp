#include "Reelsmith/model/StageTransport.h"

#include "Reelsmith/model/AppModel.h"

namespace reelsmith {

using namespace reelcore;

StageTransport::StageTransport(AppModel& model) : QObject(nullptr), model_(model) {
    // What playback shows changed: the item no longer matches it.
    for (auto signal : {&AppModel::clipsChanged, &AppModel::sourceURLChanged, &AppModel::overlaysChanged,
                        &AppModel::stageLayoutChanged, &AppModel::previewLocaleChanged, &AppModel::stringsChanged,
                        &AppModel::musicChanged, &AppModel::muteRecordingChanged})
        connect(&model_, signal, this, &StageTransport::stop);
    // The model told to stop playing from elsewhere stops the player too.
    connect(&model_, &AppModel::playingChanged, this, [this] {
        if (!model_.isPlaying() && running_) stop();
    });
}

StageTransport::~StageTransport() {
    starts_.advance();
    if (running_ && player_) player_->stop();
}

void StageTransport::setPlayer(LivePlayer* player) {
    if (player == player_) return;
    stop();
    player_ = player;
}

bool StageTransport::isPlaying() const { return model_.isPlaying(); }

double StageTransport::startTime(const ExportPlan& plan, double playhead) {
    const ClipTimeline timeline = plan.timeline();
    const double start = timeline.previewTime(playhead);
    if (!timeline.clipIndex(playhead) || plan.sourceSeconds - 0.5 <= start) return 0;
    return start;
}

PlaybackLoop StageTransport::loop(const ExportPlan& plan, double from) { return PlaybackLoop(0, plan.sourceSeconds, from); }

void StageTransport::toggle() { isPlaying() ? stop() : play(); }

void StageTransport::play() {
    const quint64 ticket = starts_.advance();
    const auto& recording = model_.sourceURL();
    const auto& plan = model_.stagePlan();
    if (!recording || !plan || !player_) return;
    const PlaybackLoop along = loop(*plan, startTime(*plan, model_.playhead()));
    // The item is made ready to start where playback will, at the size the stage shows it.
    whenCurrent(this, starts_, ticket,
                model_.services().media->livePreviewItem(*recording, *plan, model_.stageOptions(),
                                                          player_->sampleRate(), along.from, model_.stagePixels()),
                [this, plan = *plan, along](Result<PlayerItem> item) {
                    if (!item.ok()) {
                        if (!item.isCancelled()) model_.setErrorMessage(item.message());
                        return;
                    }
                    started(plan, along, std::move(item.value()));
                });
}

void StageTransport::started(const ExportPlan& plan, PlaybackLoop along, PlayerItem item) {
    if (!player_) return;
    running_ = true;
    model_.setPlaying(true);
    const quint64 ticket = starts_.current();
    player_->play(
        std::move(item), along,
        [this, timeline = plan.timeline()](double seconds) { model_.setPlayhead(timeline.recordingTime(seconds)); },
        [this, ticket](const QString& message) {
            if (!starts_.isCurrent(ticket)) return;
            model_.setErrorMessage(message);
            stop();
        });
}

void StageTransport::stop() {
    starts_.advance();
    if (!running_) return;
    running_ = false;
    if (player_) player_->stop();
    // Last: the model shows the still of the playhead at once.
    model_.setPlaying(false);
}

}  // namespace reelsmith
