/*
 * Draws a small capsule that marks where a rule comes from. forBasis() chooses the wording, or
 * none, and a badge is built from that text and help. exactSize() derives the capsule from the
 * font's metrics; the size hint rounds it up to whole pixels, while painting uses it as it is.
 */
#include "Reelsmith/editor/BasisBadge.h"

#include <cmath>

#include <QPainter>

#include "Reelcore/model/PreviewSpec.h"
#include "Reelsmith/editor/Verdicts.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

const Font& badgeFont() {
    // Made on the first call rather than at program load, when no application object exists yet
    // for fonts to rely on.
    static const Font f = Fonts::interfaceFont(9, QFont::Bold).withTracking(0.5);
    return f;
}

constexpr qreal kHorizontal = 5;
constexpr qreal kVertical = 2;

}  // namespace

BasisBadge::BasisBadge(const QString& text, const QString& help, QWidget* parent)
    : QWidget(parent), text_(text), help_(help) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
    setAccessibleDescription(help_);
    setToolTip(help_);
}

std::optional<BasisBadge::Look> BasisBadge::forBasis(reelcore::CheckResult::Basis basis) {
    using Basis = reelcore::CheckResult::Basis;
    switch (basis) {
    case Basis::appleSpec: return std::nullopt;
    case Basis::reported:
        return Look{QStringLiteral("REPORTED"),
                    QStringLiteral("Not in Apple's written spec. Developers report uploads failing without it.")};
    case Basis::tested:
        return Look{QStringLiteral("TESTED"), QStringLiteral("Checked by uploading test files to App Store Connect (") +
                                                  QString::fromLatin1(reelcore::PreviewRules::testedOn) +
                                                  QStringLiteral(").")};
    }
    // Reached only by a value outside the three cases above; it gets no badge.
    return std::nullopt;
}

QSizeF BasisBadge::exactSize() const {
    return {badgeFont().advance(text_) + 2 * kHorizontal, badgeFont().lineHeight() + 2 * kVertical};
}

QSize BasisBadge::sizeHint() const {
    const QSizeF size = exactSize();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void BasisBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Not rect(): a capsule 50.3 wide sits in a widget 51 wide, and drawing the full widget would
    // stretch it.
    const QRectF shape(QPointF(0, 0), exactSize());
    Painting::strokeInside(painter, shape, shape.height() / 2, Theme::hairline());
    painter.setPen(Theme::tertiary());
    // Only the left side is inset. The shape is the text's advance plus twice the inset, so the
    // right inset is what the text leaves over.
    badgeFont().draw(painter, shape.adjusted(kHorizontal, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace reelsmith
