/*
 * Draws a ring of spokes and moves the bright one on with a timer. Showing and hiding the widget
 * start and stop the timer, while step_ keeps its place in between.
 */
#include "Reelsmith/theme/Spinner.h"

#include <QPainter>
#include <QTimer>

#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

Spinner::Spinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Loading"));
    // Whole milliseconds: 1000 / 12 gives 83, so a full turn takes 996 ms.
    timer_->setInterval(1000 / kSpokes);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

bool Spinner::isSpinning() const { return timer_->isActive(); }

void Spinner::showEvent(QShowEvent* event) {
    timer_->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kSide / 2, kSide / 2);
    QPen pen(Theme::text(), 1.6, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at `step_` is brightest; those behind it fade.
        const int age = (step_ - i + kSpokes) % kSpokes;
        // Opacity falls evenly from 1 at age 0 to 0.25 at age 11. With step_ at 0, spoke 1 has age
        // 11 and is the faintest.
        pen.setColor(Theme::withOpacity(Theme::text(), 1.0 - 0.75 * age / (kSpokes - 1)));
        painter.setPen(pen);
        // Without the save and restore, each rotation would add to the last.
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -kSide / 2 + 1), QPointF(0, -kSide / 4));
        painter.restore();
    }
}

}  // namespace reelsmith
