#include "Reelsmith/shell/WindowPlacement.h"

#include <algorithm>

#include <QScreen>
#include <QWidget>

namespace reelsmith {

void centreOver(QWidget& window, const QWidget& over) {
    const QWidget* main = over.window();
    const QRect frame = main->frameGeometry();
    // The window's own frame is not known before it is first shown; its content is what it asks
    // for, and the window manager's frame around it is small beside it.
    const QSize size = window.isVisible() ? window.frameGeometry().size() : window.size();
    QPoint topLeft = frame.center() - QPoint(size.width() / 2, size.height() / 2);
    if (const QScreen* screen = main->screen()) {
        const QRect room = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        topLeft.setY(std::clamp(topLeft.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }
    window.move(topLeft);
}

}  // namespace reelsmith
