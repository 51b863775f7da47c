#pragma once

class QWidget;

namespace reelsmith {

// Moves the top-level `window` so that it opens centred over `over`'s window (its frame, title
// bar included), kept on the screen that holds that window's centre.
void centreOver(QWidget& window, const QWidget& over);

}  // namespace reelsmith
