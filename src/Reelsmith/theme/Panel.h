#pragma once

#include <QWidget>

namespace reelsmith {

// The card: its content with `padding` points on every side, on a rounded rectangle (radius 10)
// of the fill colour with a hairline border. The card takes the size of its padded content.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* content, int padding = 0, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    int padding() const { return padding_; }

    static constexpr qreal kRadius = 10;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
    int padding_;
};

}  // namespace reelsmith
