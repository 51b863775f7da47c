#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>

#include "Reelcore/model/Planner.h"
#include "Reelcore/render/LivePreview.h"
#include "Reelsmith/model/Services.h"
#include "Reelsmith/model/Tasks.h"

namespace reelsmith {

class AppModel;

// What plays the stage's live preview: the window's player, which sounds on the default output and
// shows its frames in the stage, or a test's stand-in. Used on the main thread only.
class LivePlayer {
public:
    virtual ~LivePlayer() = default;
    // The sample rate items must be mixed at for this player's sound output.
    virtual double sampleRate() const = 0;
    // Plays `item` along `loop`, replacing what played before, taking over the decoders that stand
    // ready for it (see reelcore::LivePreviewPlayback::Decoders). `onTime` gets the preview time of
    // each new frame shown; `onFailure` comes at most once, when decoding or drawing failed and
    // playback has stopped.
    virtual void play(PlayerItem item, reelcore::PlaybackLoop loop, std::function<void(double seconds)> onTime,
                      std::function<void(const QString& message)> onFailure,
                      reelcore::LivePreviewPlayback::Decoders decoders) = 0;
    // Stops the sound and the pictures; neither callback comes after it returns.
    virtual void stop() = 0;
};

// The stage's transport: starts and stops the live preview of what the stage shows, and keeps the
// model's playhead and `isPlaying` with it. Views only forward the user's presses to it.
//
// Playback runs over the stage's plan (AppModel::stagePlan) with the stage's options: the live
// item is built from them off the main thread (AppModel's media service), then handed to the
// player, which loops over the recorded part of the preview (a held last frame is not played) and
// reports each frame's preview time; the transport turns it into the recording time of the
// playhead. A change of what playback shows stops it: the clips (a split, a trim), the recording,
// the captions and taps, the stage's layout, the preview language or the translations, the song
// and the muting. A change of the target, the fit, the padding or the status bar does not: the
// item plays on as it was built.
//
// Pressing play should only start the clock. So while the stage rests (its still stored, then
// the clock's ready delay without a newer one), the transport makes ahead what a start needs
// beyond the still: the item for what the stage shows, and a decoder standing at the first join
// playback from the playhead reaches. A change of the document drops the item; the join's decoder
// stays as long as the join does. A start then takes the still's decoder when it stands at the
// first frame (the model readies it after each still), the item made ahead (waiting for it when it
// is still being made) and the join's decoder; what is missing is made as before: the item built
// at the press, a decoder opened for the first frame.
class StageTransport : public QObject {
    Q_OBJECT
public:
    explicit StageTransport(AppModel& model);
    ~StageTransport() override;
    StageTransport(const StageTransport&) = delete;
    StageTransport& operator=(const StageTransport&) = delete;

    // The player to play with; nothing: play() starts nothing. Replacing it, or taking it away,
    // stops playback first.
    void setPlayer(LivePlayer* player);
    LivePlayer* player() const { return player_; }

    // Starts playback at the playhead (see startTime); a start still being built is replaced.
    // Nothing without a recording, a plan for the stage or a player. A failure to build the item
    // goes to the model's error message.
    void play();
    // Stops playback and any start still being built; the model then shows the still again.
    void stop();
    // play() when idle, stop() while playing.
    void toggle();
    bool isPlaying() const;

    // Where playback of `plan` starts for a playhead (recording seconds): its preview time, or the
    // loop's start when the playhead lies outside the clips or fewer than half a second of
    // recorded material follow it.
    static double startTime(const reelcore::ExportPlan& plan, double playhead);
    // The loop of `plan` from preview time `from`: 0 … the recorded seconds.
    static reelcore::PlaybackLoop loop(const reelcore::ExportPlan& plan, double from);

private:
    // What an item is made for.
    struct ItemKey {
        std::filesystem::path recording;
        reelcore::ExportPlan plan;
        reelcore::ExportOptions options;
        double sampleRate = 0;
        reelcore::PixelSize viewSize;
        friend bool operator==(const ItemKey&, const ItemKey&) = default;
    };
    // Where a join's decoder stands.
    struct JoinKey {
        std::filesystem::path recording;
        double time = 0;
        friend bool operator==(const JoinKey&, const JoinKey&) = default;
    };
    // An item made ahead: nothing while it is being made.
    struct ReadyItem {
        ItemKey key;
        std::optional<PlayerItem> item;
        QFuture<Result<PlayerItem>> making;
    };

    ItemKey itemKey(const std::filesystem::path& recording, const reelcore::ExportPlan& plan) const;
    // Makes ahead what the next start needs and is not made yet.
    void ready();
    void forgetItem();
    void forgetJoin();
    void started(const reelcore::ExportPlan& plan, reelcore::PlaybackLoop loop, PlayerItem item, StandingDecoder first);

    AppModel& model_;
    LivePlayer* player_ = nullptr;
    // Numbers the starts: a stop or a newer start makes an item still being built useless.
    Generation starts_;
    // The player plays for this transport.
    bool running_ = false;

    QTimer readyTimer_;
    std::optional<ReadyItem> readyItem_;
    Generation items_;
    std::optional<JoinKey> joinKey_;
    StandingDecoder atJoin_;  // null while it goes there
    Generation joins_;
    LatestWork joinWork_;
};

}  // namespace reelsmith
