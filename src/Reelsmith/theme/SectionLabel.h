#pragma once

#include <QWidget>

#include "Reelsmith/theme/Fonts.h"

namespace reelsmith {

// The heading over a group of rows: the text in capitals (locale-independent), 10.5 points
// semibold with 0.6 points of letter spacing, in the tertiary colour.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // What it shows: the text in capitals.
    QString shownText() const { return text_.toUpper(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static const Font& font();
    QString text_;
};

}  // namespace reelsmith
