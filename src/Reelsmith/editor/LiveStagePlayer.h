#pragma once

#include <QPointer>

#include <memory>

#include "Reelsmith/editor/StagePlayer.h"

namespace reelsmith {

class AppModel;
class PreviewPlayer;
class PlayerView;

// The stage's live player: items from the model's media library, played by a PreviewPlayer on the
// default sound output and shown in a PlayerView.
class LiveStagePlayer : public StagePlayer {
public:
    LiveStagePlayer(AppModel& model, QWidget* parent);
    ~LiveStagePlayer() override;

    static StagePlayerFactory factory();

    QWidget* view() override;
    QFuture<Result<std::shared_ptr<Item>>> prepare(const LivePlayback& playback) override;
    void play(std::shared_ptr<Item> item, double loopStart, double loopEnd, double from,
              std::function<void(double seconds)> onTime, std::function<void(const QString&)> onFailure) override;
    void stop() override;

private:
    AppModel& model_;
    std::unique_ptr<PreviewPlayer> player_;
    QPointer<PlayerView> view_;  // the stage's child
    std::function<void(const QString&)> onFailure_;
};

}  // namespace reelsmith
