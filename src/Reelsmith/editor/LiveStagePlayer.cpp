/*
 * Adapts a PreviewPlayer and the PlayerView that shows it to the stage's player interface. An item
 * made by prepare() travels through the stage as an opaque handle, and play() unwraps it again.
 * Failures arrive through one connection made in the constructor, which reports to whichever
 * callback the latest play() left in onFailure_.
 */
#include "Reelsmith/editor/LiveStagePlayer.h"

#include "Reelsmith/editor/PlayerView.h"
#include "Reelsmith/editor/PreviewPlayer.h"
#include "Reelsmith/model/AppModel.h"

namespace reelsmith {

namespace {

// The library's item behind the stage's opaque handle.
struct LiveItem : StagePlayer::Item {
    explicit LiveItem(PlayerItem item) : item(std::move(item)) {}
    PlayerItem item;
};

}  // namespace

LiveStagePlayer::LiveStagePlayer(AppModel& model, QWidget* parent)
    : model_(model), player_(std::make_unique<PreviewPlayer>()) {
    view_ = new PlayerView(player_.get(), parent);
    view_->hide();
    QObject::connect(player_.get(), &PreviewPlayer::failed, player_.get(), [this](const QString& message) {
        // Calls a copy: the callback may call stop(), which clears onFailure_ and would otherwise
        // destroy the function while it runs.
        if (auto report = onFailure_) report(message);
    });
}

LiveStagePlayer::~LiveStagePlayer() = default;

StagePlayerFactory LiveStagePlayer::factory() {
    return [](AppModel& model, QWidget* parent) -> std::unique_ptr<StagePlayer> {
        return std::make_unique<LiveStagePlayer>(model, parent);
    };
}

QWidget* LiveStagePlayer::view() { return view_; }

QFuture<Result<std::shared_ptr<StagePlayer::Item>>> LiveStagePlayer::prepare(const LivePlayback& playback) {
    return model_.services()
        .media
        ->livePreviewItem(playback.recording, playback.plan, playback.options, PreviewPlayer::soundSampleRate(),
                          playback.from, playback.viewSize)
        .then(QtFuture::Launch::Sync, [](const Result<PlayerItem>& made) {
            using Made = Result<std::shared_ptr<Item>>;
            // Cancellation stays apart from failure, so a caller can drop a superseded request
            // without showing a message.
            if (made.ok()) return Made::success(std::make_shared<LiveItem>(made.value()));
            return made.isCancelled() ? Made::cancelled() : Made::failure(made.message());
        });
}

void LiveStagePlayer::play(std::shared_ptr<Item> item, double loopStart, double loopEnd, double from,
                           std::function<void(double)> onTime, std::function<void(const QString&)> onFailure) {
    // A null handle, or one of another player's type, casts to null; the call then leaves the
    // present playback and its callbacks as they are.
    auto* live = dynamic_cast<LiveItem*>(item.get());
    if (!live) return;
    onFailure_ = std::move(onFailure);
    player_->play(live->item, loopStart, loopEnd, from, std::move(onTime));
}

void LiveStagePlayer::stop() {
    // Cleared before the player is touched, so a failure raised while pausing is not reported.
    onFailure_ = {};
    player_->removeObservers();
    player_->pause();
}

}  // namespace reelsmith
