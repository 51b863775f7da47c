#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "Reelsmith/model/StageTransport.h"

namespace reelsmith {

// The stage's live picture: the player the model's transport plays with, and the widget that shows
// its frames over the stage's screen while it plays.
struct LivePicture {
    std::unique_ptr<LivePlayer> player;
    // A child of the stage, placed over its screen and shown while playing.
    QWidget* view = nullptr;
};

// Makes the stage's live picture; `stage` is the view's parent.
using LivePictureFactory = std::function<LivePicture(QWidget* stage)>;

}  // namespace reelsmith
