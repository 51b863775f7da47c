/*
 * Sets up the window, its column and its close shortcut once, but leaves size and position to the
 * moment of showing, since subclasses fill the column after this constructor has run. Focus moves
 * go through KeyboardFocus, both at the start and on Tab.
 */
#include "Reelsmith/shell/AppDialog.h"

#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "Reelsmith/shell/WindowPlacement.h"
#include "Reelsmith/theme/KeyboardFocus.h"
#include "Reelsmith/theme/Painting.h"

namespace reelsmith {

AppDialog::AppDialog(const QString& title, int width, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      column_(new QVBoxLayout(this)),
      width_(width) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    column_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column_->setSpacing(kSpacing);
    setSizeGripEnabled(false);
    // Escape rejects any dialog already.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, &QDialog::reject);
    KeyboardFocus::keepUntilTab(*this);
}

bool AppDialog::focusNextPrevChild(bool next) { return KeyboardFocus::moveFocus(*this, next); }

void AppDialog::showEvent(QShowEvent* event) {
    // The content is complete by now; the window takes its height at the fixed width.
    setFixedSize(width_, column_->hasHeightForWidth() ? column_->totalHeightForWidth(width_)
                                                       : column_->totalSizeHint().height());
    // Comes after the sizing, so that the window is centred with its final size, and before the
    // base class handles the event. Without a parent the position is left as it is.
    if (parentWidget()) centreOver(*this, *parentWidget());
    QDialog::showEvent(event);
}

void AppDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::paintBackdrop(painter, QRectF(rect()));
}

}  // namespace reelsmith
