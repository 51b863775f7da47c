#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"

namespace reelsmith {
namespace {

using test::colorNear;
using test::over;
using test::pixelAt;

QList<SegmentedTabs::Item> modes() {
    return {{QStringLiteral("make"), QStringLiteral("Make preview")}, {QStringLiteral("check"), QStringLiteral("Check file")}};
}
QList<SegmentedTabs::Item> targets() {
    return {{1, QStringLiteral("iPhone")}, {2, QStringLiteral("iPad")}, {3, QStringLiteral("Mac")}};
}

// The strip's background where no item is, the highlight's inside, and nothing (the titles aside).
QColor stripColor() { return Theme::fill(); }
QColor highlightColor() { return over(Theme::fillActive(), Theme::fill()); }

void click(SegmentedTabs& tabs, qsizetype index) {
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.itemRect(index).center().toPoint());
}

bool waitUntilTabsSettle(SegmentedTabs& tabs) {
    return QTest::qWaitFor([&] { return !tabs.isAnimating(); }, 2000);
}

TEST(SegmentedTabs, CompactItemsHugTheirTitles) {
    SegmentedTabs tabs(modes(), true);
    tabs.setSelection(QStringLiteral("make"));
    const QImage image = test::renderWidget(tabs);
    // The strip: 24-point items with 3 points around them.
    EXPECT_EQ(image.height(), 60);
    qreal x = 3;
    for (qsizetype i = 0; i < tabs.items().size(); ++i) {
        const QRectF item = tabs.itemRect(i);
        EXPECT_NEAR(item.width(), Theme::caption().advance(tabs.items()[i].title) + 20, 1e-9) << i;
        EXPECT_DOUBLE_EQ(item.left(), x);
        EXPECT_DOUBLE_EQ(item.height(), 24);
        x = item.right() + 2;
    }
    EXPECT_EQ(tabs.sizeHint().width(), int(std::ceil(x - 2 + 3)));
    // The selected item carries the highlight; its bottom edge (under the title) shows it.
    const QRectF first = tabs.itemRect(0), second = tabs.itemRect(1);
    EXPECT_TRUE(colorNear(pixelAt(image, {first.center().x(), first.bottom() - 2}), highlightColor()));
    EXPECT_TRUE(colorNear(pixelAt(image, {second.center().x(), second.bottom() - 2}), stripColor()));
    EXPECT_EQ(tabs.highlightRect(), first);
    // Outside the strip's rounded corner nothing is drawn.
    EXPECT_EQ(pixelAt(image, {0.2, 0.2}).alpha(), 0);
}

TEST(SegmentedTabs, RegularItemsShareTheWidth) {
    SegmentedTabs tabs(targets(), false);
    tabs.setSelection(3);
    const QImage image = test::renderWidget(tabs, {300, 34});
    EXPECT_EQ(tabs.sizeHint().height(), 34);
    const qreal width = (300 - 2 * 3 - 2 * 2) / 3.0;  // 96.67
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_NEAR(tabs.itemRect(i).width(), width, 1e-9);
        EXPECT_NEAR(tabs.itemRect(i).left(), 3 + qreal(i) * (width + 2), 1e-9);
        EXPECT_DOUBLE_EQ(tabs.itemRect(i).height(), 28);
    }
    EXPECT_TRUE(colorNear(pixelAt(image, {250, 29}), highlightColor()));
    EXPECT_TRUE(colorNear(pixelAt(image, {50, 29}), stripColor()));
}

TEST(SegmentedTabs, ShowsNoHighlightForASelectionOfNoItem) {
    for (const QVariant& selection : {QVariant(), QVariant(7), QVariant(QStringLiteral("2"))}) {
        SegmentedTabs tabs(targets(), false);
        tabs.setSelection(selection);
        const QImage image = test::renderWidget(tabs, {300, 34});
        EXPECT_EQ(tabs.selectedIndex(), -1);
        EXPECT_TRUE(tabs.highlightRect().isNull());
        for (qsizetype i = 0; i < 3; ++i)
            EXPECT_TRUE(colorNear(pixelAt(image, {tabs.itemRect(i).center().x(), 29}), stripColor())) << i;
    }
    // A strip of one item shows it selected, or not.
    SegmentedTabs one({{1, QStringLiteral("Only")}}, true);
    one.setSelection(1);
    EXPECT_EQ(one.highlightRect(), one.itemRect(0));
    one.setSelection(2);
    EXPECT_TRUE(one.highlightRect().isNull());
}

TEST(SegmentedTabs, AValueFromOutsideLandsAtOnceAndAClickSlides) {
    SegmentedTabs tabs(targets(), false);
    tabs.setSelection(1);
    test::renderWidget(tabs, {300, 34});
    QSignalSpy activated(&tabs, &SegmentedTabs::activated);

    // From outside: no animation, the highlight is on the new item already.
    tabs.setSelection(3);
    EXPECT_FALSE(tabs.isAnimating());
    EXPECT_EQ(tabs.highlightRect(), tabs.itemRect(2));
    EXPECT_EQ(activated.count(), 0);

    // A click: the value is reported, and the highlight travels from the old item to the new.
    click(tabs, 0);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0), QVariant(1));
    EXPECT_EQ(tabs.selection(), QVariant(1));
    EXPECT_TRUE(tabs.isAnimating());
    QTest::qWait(60);
    const QRectF moving = tabs.highlightRect();
    EXPECT_LT(moving.left(), tabs.itemRect(2).left());
    EXPECT_GT(moving.left(), tabs.itemRect(0).left());
    // The owner echoing the same value does not stop it.
    tabs.setSelection(1);
    EXPECT_TRUE(tabs.isAnimating());
    ASSERT_TRUE(waitUntilTabsSettle(tabs));
    EXPECT_EQ(tabs.highlightRect(), tabs.itemRect(0));

    // A click on the selected item reports it again and moves nothing.
    click(tabs, 0);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(1).at(0), QVariant(1));
    EXPECT_FALSE(tabs.isAnimating());

    // An outside value while sliding ends the slide where that value is.
    click(tabs, 1);
    EXPECT_TRUE(tabs.isAnimating());
    tabs.setSelection(3);
    EXPECT_FALSE(tabs.isAnimating());
    EXPECT_EQ(tabs.highlightRect(), tabs.itemRect(2));
}

TEST(SegmentedTabs, AClickDuringASlideStartsFromWhereTheHighlightIs) {
    SegmentedTabs tabs(targets(), false);
    tabs.setSelection(1);
    test::renderWidget(tabs, {300, 34});
    click(tabs, 2);
    QTest::qWait(60);
    ASSERT_TRUE(tabs.isAnimating());
    const QRectF before = tabs.highlightRect();
    click(tabs, 1);
    // Started again from the moving highlight, not from either item.
    EXPECT_NEAR(tabs.highlightRect().left(), before.left(), 12);
    ASSERT_TRUE(waitUntilTabsSettle(tabs));
    EXPECT_EQ(tabs.highlightRect(), tabs.itemRect(1));
    EXPECT_EQ(tabs.selection(), QVariant(2));
}

TEST(SegmentedTabs, DisabledTakesNoClicksAndDims) {
    SegmentedTabs tabs(targets(), false);
    tabs.setSelection(1);
    tabs.setEnabled(false);
    QSignalSpy activated(&tabs, &SegmentedTabs::activated);
    const QImage image = test::renderWidget(tabs, {300, 34});
    click(tabs, 2);
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(tabs.selection(), QVariant(1));
    const QRectF first = tabs.itemRect(0);
    EXPECT_TRUE(colorNear(pixelAt(image, {first.center().x(), 29}),
                          over(Theme::withOpacity(Theme::fillActive(), SegmentedTabs::kDisabledOpacity), Theme::fill())));
}

TEST(SegmentedTabs, ReadsOutItsTitlesAndTheSelectedOne) {
    SegmentedTabs tabs(modes(), true);
    tabs.setSelection(QStringLiteral("check"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&tabs);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Make preview, Check file"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Check file"));
    EXPECT_EQ(accessible->role(), QAccessible::PageTabList);
}

}  // namespace
}  // namespace reelsmith
