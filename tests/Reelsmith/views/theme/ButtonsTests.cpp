/*
 * Checks the sizes, colours and mouse behaviour of the key caps and of the white and quiet buttons
 * by drawing them into images and reading single pixels. Sample positions are in points, while the
 * images hold two pixels per point, so a 30-point button gives an image 60 high. Expected widths
 * are added up from the fonts' own advances plus fixed paddings and gaps. For the interaction
 * tests, events go straight to the widget, which is then drawn again to show its new state; a
 * press has to be held while the pressed look is drawn.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "Reelsmith/theme/Keycap.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"

namespace reelsmith {
namespace {

using test::black;
using test::colorNear;
using test::over;
using test::pixelAt;
using test::white;

TEST(Keycap, SingleCharactersAreSquareCapsAndLongerTextsArePadded) {
    Keycap single({QStringLiteral("O")}, false);
    const QImage image = test::renderWidget(single);
    // One character gives a cap of 18 × 18 points, drawn at two pixels per point.
    EXPECT_EQ(image.size(), QSize(36, 36));
    // The cap's face and border, inside its rounded corners.
    EXPECT_EQ(pixelAt(image, {0.1, 0.1}).alpha(), 0);
    // At a quarter point from the top the sample hits the border, whose translucent colour lies
    // over the face; at 1.5 points it is past the border and still above the letter.
    EXPECT_TRUE(colorNear(pixelAt(image, {9, 0.25}), over(Theme::hairline(), Theme::fill())));
    EXPECT_TRUE(colorNear(pixelAt(image, {9, 1.5}), Theme::fill()));

    // The command key is Control here; arrows, shift and letters stay.
    EXPECT_EQ(Keycap::capText(QStringLiteral("⌘")), QStringLiteral("Ctrl"));
    for (const char* key : {"⇧", "↩", "⌫", "←", "→", "E"})
        EXPECT_EQ(Keycap::capText(QString::fromUtf8(key)), QString::fromUtf8(key));

    const QStringList keys = {QStringLiteral("⌘"), QStringLiteral("⇧"), QStringLiteral("R")};
    const QList<qreal> widths = Keycap::capWidths(keys);
    const qreal ctrl = Fonts::interfaceFont(10.5, QFont::DemiBold).advance(QStringLiteral("Ctrl")) + 8;
    // Makes sure that the padded text is wider than the 18-point square; otherwise the next check
    // could not tell padding from the minimum width.
    ASSERT_GT(ctrl, 18);
    EXPECT_NEAR(widths[0], ctrl, 1e-9);
    EXPECT_EQ(widths[1], 18);
    EXPECT_EQ(widths[2], 18);
    // Three caps have two gaps of 3 points between them.
    EXPECT_NEAR(Keycap::measure(keys).width(), ctrl + 18 + 18 + 2 * 3, 1e-9);

    Keycap row(keys, true);
    // The spoken name uses the translated cap texts, so it says Ctrl where the key was given as ⌘.
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Ctrl ⇧ R"));
    const QImage dark = test::renderWidget(row);
    // Dark caps for the white button: black faces.
    EXPECT_TRUE(colorNear(pixelAt(dark, {ctrl / 2, 1.5}), black(0.08)));
}

TEST(PrimaryButton, IsWhiteThirtyHighAndPaddedFourteenThenEight) {
    PrimaryButton button(QStringLiteral("Record Simulator"), {QStringLiteral("⌘"), QStringLiteral("R")});
    const Font font = Fonts::interfaceFont(13, QFont::DemiBold);
    // Title, an 8-point gap, then the caps. The 14 points on the left and 8 on the right are added
    // below, and the sum is rounded up to whole points.
    const qreal label = font.advance(QStringLiteral("Record Simulator")) + 8 + Keycap::measure(button.keys()).width();
    EXPECT_EQ(button.sizeHint(), QSize(int(std::ceil(14 + label + 8)), 30));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Record Simulator"));
    const QImage image = test::renderWidget(button);
    EXPECT_EQ(image.height(), 60);
    EXPECT_TRUE(colorNear(pixelAt(image, {5, 15}), white(0.94)));
    EXPECT_EQ(pixelAt(image, {0.1, 0.1}).alpha(), 0);
    // The caps end 8 points before the right edge (plus what rounding the width up added).
    const qreal capsEnd = 14 + label;
    // Three points inside the last cap's right edge the sample is beside its letter, so it shows
    // only the cap's face over the white. Two points past the edge the white is bare again.
    EXPECT_TRUE(colorNear(pixelAt(image, {capsEnd - 3, 15}), over(black(0.08), white(0.94))));
    EXPECT_TRUE(colorNear(pixelAt(image, {capsEnd + 2, 15}), white(0.94)));
}

TEST(PrimaryButton, PressedDimsAndShrinksAtOnce) {
    PrimaryButton button(QStringLiteral("Stop"), {QStringLiteral("⌘"), QStringLiteral("R")});
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    test::renderWidget(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 15));
    ASSERT_TRUE(button.isDown());
    const QImage pressed = test::renderWidget(button);
    // Sampled 3 points from the top, above the title, where only the background shows.
    EXPECT_TRUE(colorNear(pixelAt(pressed, {button.width() / 2.0, 3}), white(0.78)));
    // Scaled to 0.98 about its centre, the edge moves in by 1 % of the width.
    EXPECT_EQ(pixelAt(pressed, {0.2, 15}).alpha(), 0);
    EXPECT_EQ(pixelAt(pressed, {button.width() - 0.2, 15}).alpha(), 0);
    // The release is inside the button, which is what turns the press into a click.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(clicked.count(), 1);
    const QImage released = test::renderWidget(button);
    EXPECT_TRUE(colorNear(pixelAt(released, {0.2, 15}), white(0.94)));
}

TEST(PrimaryButton, DisabledIsFadedTakesNoClicksAndNeverShrinks) {
    PrimaryButton button(QStringLiteral("Export"), {QStringLiteral("⌘"), QStringLiteral("E")});
    button.setEnabled(false);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    test::renderWidget(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 15));
    EXPECT_FALSE(button.isDown());
    // Drawn while the mouse button is still held, so a shrink or a dimmed press would show up
    // here.
    const QImage image = test::renderWidget(button);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 15));
    EXPECT_EQ(clicked.count(), 0);
    // The whole button at 0.35, at full size.
    EXPECT_TRUE(colorNear(pixelAt(image, {0.2, 15}), white(0.94 * 0.35)));
    EXPECT_TRUE(colorNear(pixelAt(image, {button.width() / 2.0, 3}), white(0.94 * 0.35)));
    // One layer, not each part on its own: where the title covers the white, the white does not
    // show through it (faded as parts, the darkest title pixel would be 58 grey, not 10).
    int darkest = 255, alphaThere = 0;
    // Scans the first 16 points of the title, which begins at 14, in half-point steps, one pixel
    // each.
    for (qreal x = 14; x < 30; x += 0.5) {
        // Premultiplied values tell the dark title from faded white: white at 0.94 × 0.35 gives
        // about 84, while a covering dark letter stays near 0.
        const QRgb p = qPremultiply(pixelAt(image, {x, 15}).rgba());
        if (qRed(p) < darkest) darkest = qRed(p), alphaThere = qAlpha(p);
    }
    EXPECT_LT(darkest, 20);
    // Where the title is opaque, the layer's fade alone sets the alpha: 0.35 × 255 ≈ 89.
    EXPECT_NEAR(alphaThere, 0.35 * 255, 6);
}

// Each case gets a new button, so no hover or press carries over from the case before it.
TEST(QuietButton, ShowsItsBackgroundByPointerAndPress) {
    struct Case {
        const char* name;
        bool enabled, hover, pressed;
        QColor background;
    };
    for (const Case& c : {Case{"at rest", true, false, false, QColor(Qt::transparent)},
                          Case{"under the pointer", true, true, false, Theme::fillHover()},
                          Case{"pressed", true, true, true, Theme::fillActive()},
                          Case{"disabled under the pointer", false, true, false, QColor(Qt::transparent)}}) {
        SCOPED_TRACE(c.name);
        QuietButton button(QStringLiteral("Choose file…"), {QStringLiteral("⌘"), QStringLiteral("O")});
        button.setEnabled(c.enabled);
        test::renderWidget(button);
        if (c.hover) {
            // The enter event is made by hand, so the result does not depend on where the real
            // pointer is.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&button, &enter);
        }
        if (c.pressed) QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
        // Holds for the disabled button too: it still knows that the pointer is over it and merely
        // draws no background.
        EXPECT_EQ(button.isHovering(), c.hover);
        const QImage image = test::renderWidget(button);
        EXPECT_EQ(image.height(), 56);
        // Above the title, in the middle: only the background.
        EXPECT_TRUE(colorNear(pixelAt(image, {button.width() / 2.0, 2}), c.background));
        if (c.pressed) QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    }
    // Leaving clears the hover look.
    QuietButton button(QStringLiteral("Edit"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovering());
}

TEST(QuietButton, LaysOutItsLabelTenPointsIn) {
    QuietButton plain(QStringLiteral("Edit"));
    EXPECT_EQ(plain.sizeHint(), QSize(int(std::ceil(10 + Theme::label().advance(QStringLiteral("Edit")) + 10)), 28));
    // A symbol, a title and caps, 6 points apart (the clip tools).
    QuietButton tool(ButtonLabel{.title = QStringLiteral("Split"),
                                 .keys = {QStringLiteral("S")},
                                 .symbol = QStringLiteral("scissors"),
                                 .spacing = 6});
    // The symbol takes 11 points and the single-letter cap 18, with a 6-point gap on either side
    // of the title.
    const qreal label = 11 + 6 + Theme::label().advance(QStringLiteral("Split")) + 6 + 18;
    EXPECT_EQ(tool.sizeHint().width(), int(std::ceil(10 + label + 10)));
    // A symbol alone (the banner's close button) and the footer's red dot.
    QuietButton close(ButtonLabel{.symbol = QStringLiteral("xmark"), .symbolSize = 10});
    // The 10-point symbol with 10 points of padding on each side makes 30.
    EXPECT_EQ(close.sizeHint(), QSize(30, 28));
    QuietButton record(ButtonLabel{.title = QStringLiteral("Record"), .keys = {QStringLiteral("⌘"), QStringLiteral("R")},
                                   .dot = Theme::record()});
    const QImage image = test::renderWidget(record);
    // The dot begins after the 10-point padding, and its centre is 3.5 points further in, at half
    // the 28-point height. Four points above the centre the sample is already outside it, on the
    // transparent background.
    EXPECT_TRUE(colorNear(pixelAt(image, {10 + 3.5, 14}), Theme::record()));
    EXPECT_EQ(pixelAt(image, {10 + 3.5, 10}).alpha(), 0);
    // The accessible name is the title alone, without the caps, unlike a Keycap's own name.
    EXPECT_EQ(record.accessibleName(), QStringLiteral("Record"));
}

}  // namespace
}  // namespace reelsmith
