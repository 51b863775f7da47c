#pragma once

#include <QScrollArea>

namespace reelsmith {

// A list shown whole when it fits the height its column offers, and otherwise in that height,
// scrolled by the wheel or the touchpad, with no scroll bars drawn but a thin overlay indicator
// (Scrolling.h). The choice is made over the vertical axis
// only: the content always takes the full width. Its size hint is the content's
// (its height at the present width, for content whose height follows its width), so that a column
// gives it no more than the content needs. Transparent: the column's backdrop shows through.
class FitOrScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit FitOrScroll(QWidget* content, QWidget* parent = nullptr);

    // The content is taller than the height it was given.
    bool scrolls() const;
    // The height the content needs at `width`.
    int contentHeight(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int lastWidth_ = -1;
};

}  // namespace reelsmith
