#include <gtest/gtest.h>

#include <QAccessible>
#include <QLocale>
#include <QVBoxLayout>

#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/SectionLabel.h"
#include "Reelsmith/theme/TabularText.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"

namespace reelsmith {
namespace {

using test::black;
using test::colorNear;
using test::over;
using test::pixelAt;
using test::white;

// The columns of pixels, within `from`–`to` of row `y`, that the symbol darkens.
std::pair<int, int> darkSpan(const QImage& image, int y, int from, int to) {
    int first = -1, last = -1;
    for (int x = from; x < to; ++x)
        if (qGray(image.pixel(x, y)) < 60 && qAlpha(image.pixel(x, y)) > 200) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

TEST(IconTile, ScalesItsCornerAndSymbolWithItsSize) {
    EXPECT_DOUBLE_EQ(IconTile::cornerRadius(20), 6);
    EXPECT_DOUBLE_EQ(IconTile::symbolSize(20), 9.2);
    // "minus" is a bar 14/24 of the symbol's size wide: 5.37 points at 9.2.
    IconTile tile(QStringLiteral("minus"), Theme::fail(), 20);
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("minus"));
    const QImage image = test::renderWidget(tile);
    ASSERT_EQ(image.size(), QSize(40, 40));
    // The bar is 1.5 pixels thick about the middle: its fully dark row.
    auto [first, last] = darkSpan(image, 19, 0, 40);
    if (first < 0) std::tie(first, last) = darkSpan(image, 20, 0, 40);
    ASSERT_GE(first, 0);
    EXPECT_NEAR((last - first + 1) / 2.0, 9.2 * 14 / 24, 0.75);
    EXPECT_NEAR((first + last + 1) / 4.0, 10, 0.5);
    // The gradient: 0.95 of the colour at the top, 0.7 at the bottom, under a white border.
    EXPECT_EQ(pixelAt(image, {0.1, 0.1}).alpha(), 0);
    EXPECT_TRUE(colorNear(pixelAt(image, {10, 1.2}), Theme::withOpacity(Theme::fail(), 0.94), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {10, 18.8}), Theme::withOpacity(Theme::fail(), 0.71), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {10, 0.25}), over(white(0.18), Theme::withOpacity(Theme::fail(), 0.95)), 4));
}

TEST(SectionLabel, ShowsItsTextInCapitals) {
    SectionLabel label(QStringLiteral("This Mac"));
    EXPECT_EQ(label.shownText(), QStringLiteral("THIS MAC"));
    EXPECT_EQ(label.accessibleName(), QStringLiteral("THIS MAC"));
    // Letter spacing widens it beyond the face's own capitals.
    const Font plain = Fonts::interfaceFont(10.5, QFont::DemiBold);
    EXPECT_NEAR(label.sizeHint().width(), plain.advance(QStringLiteral("THIS MAC")) + 8 * 0.6, 1);
    const QImage image = test::renderWidget(label);
    bool drawn = false;
    for (int x = 0; x < image.width(); ++x)
        drawn |= colorNear(image.pixelColor(x, image.height() / 2), Theme::tertiary(), 2);
    EXPECT_TRUE(drawn);
    // Case mapping does not follow the locale: "i" is "I" also where Turkish would dot it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish));
    EXPECT_EQ(SectionLabel(QStringLiteral("timing")).shownText(), QStringLiteral("TIMING"));
    QLocale::setDefault(saved);
}

TEST(RowDivider, StartsFortyEightPointsIn) {
    RowDivider divider;
    const QImage image = test::renderWidget(divider, {300, 1});
    ASSERT_EQ(image.size(), QSize(600, 2));
    EXPECT_EQ(pixelAt(image, {47.7, 0.5}).alpha(), 0);
    for (qreal x : {48.2, 150.0, 299.7}) EXPECT_TRUE(colorNear(pixelAt(image, {x, 0.5}), Theme::hairline())) << x;
    EXPECT_TRUE(colorNear(pixelAt(image, {150, 0.1}), Theme::hairline()));
}

TEST(Panel, IsACardAroundItsPaddedContent) {
    auto* content = new QWidget;
    content->setFixedSize(100, 40);
    Panel panel(content, 14);
    EXPECT_EQ(panel.sizeHint(), QSize(128, 68));
    const QImage image = test::renderWidget(panel);
    EXPECT_EQ(content->geometry(), QRect(14, 14, 100, 40));
    EXPECT_TRUE(colorNear(pixelAt(image, {64, 0.25}), over(Theme::hairline(), Theme::fill())));
    EXPECT_TRUE(colorNear(pixelAt(image, {64, 1.25}), Theme::fill()));
    EXPECT_EQ(pixelAt(image, {0.1, 0.1}).alpha(), 0);
}

TEST(PlanRow, LaysOutTileTextsValueAndAccessory) {
    auto* toggle = new PillSwitch(Theme::pass());
    toggle->setOn(true);
    PlanRow row(QStringLiteral("iphone"), Theme::note(), QStringLiteral("Status bar"), QStringLiteral("9:41"),
                QStringLiteral("Full signal and battery over the recording's own"), toggle);
    const QImage image = test::renderWidget(row, {400, 50});
    EXPECT_EQ(row.height(), 50);
    EXPECT_EQ(row.tileRect(), QRectF(12, 13, 24, 24));
    EXPECT_DOUBLE_EQ(row.titleRect().left(), 48);
    EXPECT_DOUBLE_EQ(row.detailRect().left(), 48);
    EXPECT_DOUBLE_EQ(row.detailRect().top(), row.titleRect().bottom() + 2);
    // Title and detail centred as a column.
    EXPECT_NEAR(row.titleRect().top() + (row.detailRect().bottom() - row.titleRect().top()) / 2, 25, 1e-9);
    // The switch at the end, 12 in; the value 12 before it, in cells of one digit width.
    EXPECT_EQ(toggle->geometry(), QRect(400 - 12 - 32, 15, 32, 19));
    EXPECT_DOUBLE_EQ(row.valueRect().right(), 400 - 12 - 32 - 12);
    EXPECT_DOUBLE_EQ(row.valueRect().width(), TabularText(Theme::label()).width(QStringLiteral("9:41")));
    EXPECT_TRUE(colorNear(pixelAt(image, {24, 14.5}), Theme::withOpacity(Theme::note(), 0.94), 6));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Status bar"));
    EXPECT_EQ(row.accessibleDescription(), QStringLiteral("Full signal and battery over the recording's own"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("9:41"));
}

TEST(PlanRow, CutsLongTextsAndKeepsTheGapBeforeTheValue) {
    // A quiet button at the row's end moves 10 points into the padding.
    PlanRow row(QStringLiteral("music.note"), Theme::warn(), QStringLiteral("Music"), QStringLiteral("0:12 · −3 dB"),
                QStringLiteral("A song with a name far too long to fit in a narrow row of the side panel.m4a"), nullptr);
    auto* edit = new QuietButton(QStringLiteral("Edit"));
    row.setAccessory(edit, -10);
    test::renderWidget(row, {300, 50});
    EXPECT_EQ(edit->geometry().right() + 1, 300 - 12 + 10);
    const qreal gap = row.valueRect().left() - row.detailRect().right();
    EXPECT_DOUBLE_EQ(gap, 12 + 8 + 12);
    EXPECT_LT(Theme::caption().advance(Theme::caption().elided(row.detail(), row.detailRect().width())),
              row.detailRect().width() + 1e-9);
    // Without a detail the title sits alone in the middle.
    row.setDetail({});
    EXPECT_TRUE(row.detailRect().isNull());
    EXPECT_NEAR(row.titleRect().center().y(), 25, 1e-9);
    // The other screens' rows: the same parts at their own height.
    row.setRowHeight(52);
    EXPECT_EQ(row.height(), 52);
    EXPECT_EQ(row.tileRect(), QRectF(12, 14, 24, 24));
}

}  // namespace
}  // namespace reelsmith
