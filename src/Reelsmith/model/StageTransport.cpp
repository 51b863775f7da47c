#include "Reelsmith/model/StageTransport.h"

#include <cmath>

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

    // An item made ahead belongs to the document as it was; so does a join's decoder to its recording.
    for (auto signal : {&AppModel::clipsChanged, &AppModel::sourceURLChanged, &AppModel::sourceChanged,
                        &AppModel::overlaysChanged, &AppModel::stageLayoutChanged, &AppModel::previewLocaleChanged,
                        &AppModel::stringsChanged, &AppModel::musicChanged, &AppModel::muteRecordingChanged,
                        &AppModel::targetChanged, &AppModel::fitChanged, &AppModel::padShortClipsChanged,
                        &AppModel::cleanStatusBarChanged, &AppModel::socialChanged})
        connect(&model_, signal, this, &StageTransport::forgetItem);
    connect(&model_, &AppModel::sourceURLChanged, this, &StageTransport::forgetJoin);
    // The stage rests once its still is stored; a newer one makes it wait again.
    readyTimer_.setSingleShot(true);
    connect(&readyTimer_, &QTimer::timeout, this, &StageTransport::ready);
    connect(&model_, &AppModel::stillGenerationChanged, this,
            [this] { readyTimer_.start(model_.services().clock->readyDelay()); });
}

StageTransport::~StageTransport() {
    starts_.advance();
    items_.advance();
    joins_.advance();
    joinWork_.cancel();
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

StageTransport::ItemKey StageTransport::itemKey(const std::filesystem::path& recording, const ExportPlan& plan) const {
    return ItemKey{recording, plan, model_.stageOptions(), player_->sampleRate(), model_.stagePixels()};
}

void StageTransport::play() {
    const quint64 ticket = starts_.advance();
    readyTimer_.stop();
    const auto& recording = model_.sourceURL();
    const auto& plan = model_.stagePlan();
    if (!recording || !plan || !player_) return;
    const PlaybackLoop along = loop(*plan, startTime(*plan, model_.playhead()));
    const ItemKey key = itemKey(*recording, *plan);
    // The still's decoder, when it stands at the first frame: nothing to decode before it shows.
    StandingDecoder first = model_.takeStillDecoder(plan->sourceTime(along.from).frame);
    auto begin = [this, plan = *plan, along, first](Result<PlayerItem> item) {
        if (!item.ok()) {
            if (!item.isCancelled()) model_.setErrorMessage(item.message());
            return;
        }
        started(plan, along, std::move(item.value()), first);
    };
    if (readyItem_ && readyItem_->key == key) {
        if (readyItem_->item) return begin(Result<PlayerItem>::success(*readyItem_->item));
        return whenCurrent(this, starts_, ticket, readyItem_->making, std::move(begin));
    }
    // Nothing made ahead for this: the item is made ready to start where playback will, at the
    // size the stage shows it, with a decoder of its own unless the still's stands there.
    whenCurrent(this, starts_, ticket,
                model_.services().media->livePreviewItem(*recording, *plan, key.options, key.sampleRate, along.from,
                                                          key.viewSize, !first),
                std::move(begin));
}

void StageTransport::started(const ExportPlan& plan, PlaybackLoop along, PlayerItem item, StandingDecoder first) {
    if (!player_) return;
    LivePreviewPlayback::Decoders decoders;
    decoders.first = std::move(first);
    // The join's decoder, when this start reaches that join first. One still on its way there
    // would only take the cores from the first frames: the playback's own spare sets out instead.
    if (atJoin_ && joinKey_ && joinKey_->recording == model_.sourceURL()) {
        const auto join = LivePreviewPlayback::firstJoin(plan, along, double(model_.stageOptions().encoding.frameRate));
        if (join && std::abs(joinKey_->time - *join) < 1e-9) {
            decoders.atJoin = std::exchange(atJoin_, nullptr);
            joinKey_.reset();
        }
    } else if (joinKey_ && !atJoin_) {
        forgetJoin();
    }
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
        },
        std::move(decoders));
}

void StageTransport::stop() {
    starts_.advance();
    if (!running_) return;
    running_ = false;
    if (player_) player_->stop();
    // Last: the model shows the still of the playhead at once.
    model_.setPlaying(false);
}

void StageTransport::ready() {
    const auto& recording = model_.sourceURL();
    const auto& plan = model_.stagePlan();
    if (!recording || !plan || !player_ || model_.isPlaying() || model_.isSnapshotMode()) return;
    const ItemKey key = itemKey(*recording, *plan);
    const PlaybackLoop along = loop(*plan, startTime(*plan, model_.playhead()));
    auto& media = *model_.services().media;
    if (!readyItem_ || readyItem_->key != key) {
        const quint64 ticket = items_.advance();
        // Readied for the playhead's start; the still's decoder serves as the first.
        readyItem_ = ReadyItem{key, std::nullopt,
                               media.livePreviewItem(*recording, *plan, key.options, key.sampleRate, along.from,
                                                     key.viewSize, false)};
        whenCurrent(this, items_, ticket, readyItem_->making, [this](Result<PlayerItem> item) {
            if (item.ok())
                readyItem_->item = std::move(item.value());
            else
                readyItem_.reset();  // a start builds its own and reports why
        });
    }
    const auto join = LivePreviewPlayback::firstJoin(*plan, along, double(key.options.encoding.frameRate));
    const std::optional<JoinKey> wanted = join ? std::optional<JoinKey>(JoinKey{*recording, *join}) : std::nullopt;
    if (wanted == joinKey_) return;
    forgetJoin();
    if (!wanted) return;
    joinKey_ = wanted;
    const quint64 ticket = joins_.advance();
    whenCurrent(this, joins_, ticket, media.decoderAt(*recording, wanted->time, joinWork_.renew()),
                [this](Result<StandingDecoder> decoder) {
                    if (decoder.ok())
                        atJoin_ = std::move(decoder.value());
                    else
                        joinKey_.reset();
                });
}

void StageTransport::forgetItem() {
    items_.advance();
    readyItem_.reset();
}

void StageTransport::forgetJoin() {
    joins_.advance();
    joinWork_.cancel();
    joinKey_.reset();
    atJoin_.reset();
}

}  // namespace reelsmith
