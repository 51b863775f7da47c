/*
 * Turns key names into a row of small drawn caps. Measuring and painting are static and work on a
 * plain key list, so a row can be drawn without a widget; the widget keeps a list and a tone and
 * hands both to them. Widths, pictures and the accessible name all take their text from capText(),
 * so they agree.
 */
#include "Reelsmith/theme/Keycap.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Reelsmith/theme/Fonts.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

// The platform draws caps in a rounded face; this desktop has none, so the interface face.
const Font& capFont() {
    // Built on the first call and then shared by capWidths() and paint(), so a text is measured in
    // the font it is drawn in.
    static const Font f = Fonts::interfaceFont(10.5, QFont::DemiBold);
    return f;
}

}  // namespace

Keycap::Keycap(QStringList keys, bool dark, QWidget* parent) : QWidget(parent), keys_(std::move(keys)), dark_(dark) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(spoken(keys_));
}

void Keycap::setKeys(QStringList keys) {
    if (keys == keys_) return;
    keys_ = std::move(keys);
    setAccessibleName(spoken(keys_));
    // New keys can change the row's width, so the layout must ask for sizeHint() again; setDark()
    // changes colours alone and only repaints.
    updateGeometry();
    update();
}

void Keycap::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    update();
}

QString Keycap::capText(const QString& key) {
    // This desktop's command key is Control.
    if (key == QStringLiteral("⌘")) return QStringLiteral("Ctrl");
    return key;
}

QString Keycap::spoken(const QStringList& keys) {
    QStringList texts;
    for (const QString& key : keys) texts << capText(key);
    return texts.join(u' ');
}

QList<qreal> Keycap::capWidths(const QStringList& keys) {
    QList<qreal> widths;
    for (const QString& key : keys) {
        const QString text = capText(key);
        // Counts code points, not UTF-16 units, so a symbol stored as a surrogate pair is still
        // one character and gets no padding.
        const bool longer = text.toUcs4().size() > 1;
        // A text 22 points wide gives 22 + 2 × 4 = 30; a single letter 8 wide is raised to 18.
        widths << std::max(kSide, capFont().advance(text) + (longer ? 2 * kPadding : 0));
    }
    return widths;
}

QSizeF Keycap::measure(const QStringList& keys) {
    // Without this, no keys would count as -1 gaps and give a width of -3.
    if (keys.isEmpty()) return {0, 0};
    qreal width = kSpacing * qreal(keys.size() - 1);
    for (qreal w : capWidths(keys)) width += w;
    return {width, kSide};
}

void Keycap::paint(QPainter& painter, QPointF topLeft, const QStringList& keys, bool dark) {
    const QColor glyph = dark ? QColor::fromRgbF(0, 0, 0, 0.55f) : Theme::secondary();
    const QColor face = dark ? QColor::fromRgbF(0, 0, 0, 0.08f) : Theme::fill();
    const QColor border = dark ? QColor::fromRgbF(0, 0, 0, 0.10f) : Theme::hairline();
    const QList<qreal> widths = capWidths(keys);
    painter.save();
    painter.setPen(glyph);
    qreal x = topLeft.x();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QRectF cap(x, topLeft.y(), widths[i], kSide);
        const QString text = capText(keys[i]);
        // The cache key must name whatever changes the picture: tone and text here, while
        // paintCached() adds size and scale.
        Painting::paintCached(painter, cap, (dark ? "dark " : "light ") + text.toUtf8(),
                              [&](QPainter& p, const QRectF& r) {
                                  Painting::fillAndStroke(p, r, kRadius, face, border);
                                  // `p` may be a new painter on the cached image, which lacks the
                                  // pen set above.
                                  p.setPen(glyph);
                                  capFont().draw(p, r, Qt::AlignCenter, text);
                              });
        x += widths[i] + kSpacing;
    }
    painter.restore();
}

QSize Keycap::sizeHint() const {
    const QSizeF size = measure(keys_);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void Keycap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, {0, 0}, keys_, dark_);
}

}  // namespace reelsmith
