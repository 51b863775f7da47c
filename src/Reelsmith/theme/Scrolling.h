#pragma once

#include <QScrollArea>

class QAbstractScrollArea;

namespace reelsmith {

// How the application's scroll areas look and behave: no frame and no scroll bars (the wheel and
// the touchpad scroll them), transparent over the window's backdrop, a thin overlay indicator along
// the right edge while the content is taller than the area (nothing when it fits), and a widget
// given the keyboard inside the area is scrolled into view.
namespace Scrolling {

// Gives `area` that look and behaviour; `content` is its widget.
void dress(QScrollArea* area);

}  // namespace Scrolling

// The overlay indicator: a capsule in the theme's tertiary white whose length and place show how
// much of the content the area shows and where. It takes no room and no pointer input.
class ScrollIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ScrollIndicator(QAbstractScrollArea* area);

    // The capsule, in the area's coordinates; empty while the content fits.
    QRectF thumbRect() const;

    static constexpr qreal kWidth = 3;
    static constexpr qreal kInset = 2;        // from the area's right edge and its ends
    static constexpr qreal kLeastLength = 24;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QAbstractScrollArea* area_;
};

// A page of the side panel in a scroll area: it fills the area's height and is made taller, and
// scrolls, only when it does not fit. Lists inside the page that scroll by themselves give way
// first: the page counts them at their least height, so that the page's other parts scroll into
// reach only when even a shortened list leaves them no room.
class PageScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit PageScroll(QWidget* page, QWidget* parent = nullptr);

    // The height the page needs at `width`.
    int neededHeight(int width) const;
    // The page is taller than the area.
    bool scrolls() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitPage();
    bool fitQueued_ = false;
};

}  // namespace reelsmith
