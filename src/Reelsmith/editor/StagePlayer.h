#pragma once

#include <QFuture>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Planner.h"
#include "Reelsmith/model/Tasks.h"

class QWidget;

namespace reelsmith {

class AppModel;

// What the stage asks the live player to play: the recording, the plan the stage made from its own
// options, those options, the preview time playback will start from, and the room in device pixels
// the player's view will give the picture (empty: not known).
struct LivePlayback {
    std::filesystem::path recording;
    reelcore::ExportPlan plan;
    reelcore::ExportOptions options;
    double from = 0;
    reelcore::PixelSize viewSize;
};

// The live player as the stage drives it. The stage decides when playback starts and stops, from
// where and over which loop; the player builds what plays (slow: off the main thread), shows the
// moving picture in its view and reports the play time. Everything but prepare's work runs on the
// main thread.
class StagePlayer {
public:
    // Whatever the player needs to play one playback, built by prepare().
    class Item {
    public:
        virtual ~Item() = default;
    };

    virtual ~StagePlayer() = default;

    // The widget that shows the moving picture; the stage places it over its screen while playing
    // and owns it from then on.
    virtual QWidget* view() = 0;
    // Builds the item for `playback` on a worker; the future answers with it or a failure.
    virtual QFuture<Result<std::shared_ptr<Item>>> prepare(const LivePlayback& playback) = 0;
    // Plays `item` from `from` (seconds of the preview), looping over loopStart … loopEnd, and calls
    // `onTime` on the main thread about 30 times a second with the time shown. `onFailure` comes at
    // most once, when decoding or drawing fails and playback has stopped.
    virtual void play(std::shared_ptr<Item> item, double loopStart, double loopEnd, double from,
                      std::function<void(double seconds)> onTime,
                      std::function<void(const QString& message)> onFailure) = 0;
    // Pauses and removes the reports: no `onTime` or `onFailure` comes after it returns.
    virtual void stop() = 0;
};

// Makes the stage's player for the model; `parent` is the stage.
using StagePlayerFactory = std::function<std::unique_ptr<StagePlayer>(AppModel& model, QWidget* parent)>;

}  // namespace reelsmith
