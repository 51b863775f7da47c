#pragma once

#include <QPointer>
#include <QWidget>

namespace reelsmith {

class AppModel;
class IconTile;
class QuietButton;
class TextLabel;

// The model's last error, floating at the bottom of the area that holds it: an icon, the message
// (at most two lines, the second cut with "…") and a close button that clears the error. Absent
// while there is no error. Its host places it with place(); its drop shadow is a sibling under it
// that takes no clicks, so the banner's own rectangle is all it covers.
class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(AppModel& model, QWidget* parent = nullptr);
    ~ErrorBanner() override;

    // Floats the banner in `area` (in the parent's coordinates): as wide as the area up to
    // kMaxWidth, centred, kHeight high, kBottomGap above the area's bottom edge.
    void place(const QRect& area);
    static QRect geometryIn(const QRect& area);

    IconTile* tile() const { return tile_; }
    TextLabel* messageLabel() const { return message_; }
    QuietButton* closeButton() const { return close_; }
    QWidget* shadow() const { return shadow_; }

    static constexpr int kMaxWidth = 560;
    static constexpr int kHeight = 42;
    static constexpr int kBottomGap = 14;
    static constexpr qreal kRadius = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void syncShadow();

    AppModel& model_;
    IconTile* tile_;
    TextLabel* message_;
    QuietButton* close_;
    QPointer<QWidget> shadow_;
};

}  // namespace reelsmith
