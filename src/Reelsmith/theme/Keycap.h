#pragma once

#include <QStringList>
#include <QWidget>

namespace reelsmith {

// Keyboard-key caps shown beside a button's title: a row of caps 3 points apart, one per key, in
// the order given. Each cap is at least 18 × 18 points; a text of more than one character gets 4
// points on either side. The command key "⌘" shows as "Ctrl"; ⇧ ↩ ⌫ ← → and letters as given.
// `dark` caps sit on the white primary button, light ones on dark ground. Only a picture: the
// shortcut itself is bound elsewhere.
class Keycap : public QWidget {
    Q_OBJECT
public:
    explicit Keycap(QStringList keys, bool dark = false, QWidget* parent = nullptr);

    const QStringList& keys() const { return keys_; }
    void setKeys(QStringList keys);
    bool isDark() const { return dark_; }
    void setDark(bool dark);

    QSize sizeHint() const override;

    // What a cap shows for `key`.
    static QString capText(const QString& key);
    // The texts of all caps joined by blanks ("Ctrl O"): the control's accessible name.
    static QString spoken(const QStringList& keys);
    // Size of the row of caps, in points.
    static QSizeF measure(const QStringList& keys);
    // The width of each cap, in points.
    static QList<qreal> capWidths(const QStringList& keys);
    // Paints the row with its top-left at `topLeft`.
    static void paint(QPainter& painter, QPointF topLeft, const QStringList& keys, bool dark);

    static constexpr qreal kSide = 18;     // the smallest cap, and the row's height
    static constexpr qreal kSpacing = 3;   // between caps
    static constexpr qreal kPadding = 4;   // either side of a longer text
    static constexpr qreal kRadius = 4.5;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList keys_;
    bool dark_;
};

}  // namespace reelsmith
