// The application's tooltips: on the theme's dark surface, on one line up to about 480 points,
// wrapped only at spaces, plain text as written; every widget's tooltip is one of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>

#include <memory>

#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/Theme.h"
#include "Reelsmith/theme/ToolTip.h"
#include "support/RenderWidget.h"

namespace reelsmith {
namespace {

const Font& tipFont() {
    static const Font f = Theme::caption().asWritten();
    return f;
}

TEST(ToolTips, StayOnOneLineUpToAboutFourHundredEightyPointsAndWrapOnlyAtSpaces) {
    // What the toolkit broke into three lines is one.
    EXPECT_EQ(ToolTip::lines(QStringLiteral("Boot a Simulator from Xcode to record.")),
              QStringList{QStringLiteral("Boot a Simulator from Xcode to record.")});

    // A command longer than a line breaks between its words, never inside an option or a path.
    const QString command = QStringLiteral(
        "fastlane deliver --skip_metadata --skip_screenshots --skip_binary_upload --app_previews_path "
        "'/home/someone/Videos/App Previews/ScreenRecording 2024-01-10 at 10-00-00 App Previews'");
    const QStringList lines = ToolTip::lines(command);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.join(u' '), command);
    QStringList words;
    for (const QString& line : lines) {
        EXPECT_FALSE(line.startsWith(u' ') || line.endsWith(u' ')) << line.toStdString();
        EXPECT_LE(tipFont().advance(line), ToolTip::kMaximumLineWidth) << line.toStdString();
        words << line.split(u' ');
    }
    EXPECT_TRUE(words.contains(QStringLiteral("--skip_screenshots")));
    // Lines are as full as they can be: the next word would not have fitted.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_GT(tipFont().advance(lines[i] + u' ' + lines[i + 1].section(u' ', 0, 0)), ToolTip::kMaximumLineWidth);

    // A word longer than a line keeps a line of its own, whole; the text's own line breaks stay.
    const QString path = QStringLiteral("/") + QString(120, u'a') + QStringLiteral("/take.mov");
    EXPECT_EQ(ToolTip::lines(QStringLiteral("In ") + path + QStringLiteral(" now")),
              (QStringList{QStringLiteral("In"), path, QStringLiteral("now")}));
    EXPECT_EQ(ToolTip::lines(QStringLiteral("iPhone 16 · iOS 18\niPad Air · iOS 26")),
              (QStringList{QStringLiteral("iPhone 16 · iOS 18"), QStringLiteral("iPad Air · iOS 26")}));
}

TEST(ToolTips, AWidgetsTooltipShowsOnTheDarkSurfaceAsPlainText) {
    ToolTip::install();
    QuietButton button(QStringLiteral("Save"));
    button.setToolTip(QStringLiteral("Save captions, trim and languages as a project file for <b>reelcut</b>"));
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    const QPoint at(4, 4);
    QHelpEvent help(QEvent::ToolTip, at, button.mapToGlobal(at));
    QApplication::sendEvent(&button, &help);

    QWidget* tip = ToolTip::shownTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(ToolTip::shownLines(), QStringList{button.toolTip()}) << "markup is text";
    EXPECT_LE(tip->width(), ToolTip::kMaximumLineWidth + 20);
    EXPECT_EQ(tip->height(), int(std::ceil(tipFont().lineHeight() + 10)));
    EXPECT_GE(tip->y(), button.mapToGlobal(at).y() + 10) << "below the pointer";
    const QImage image = test::renderWidget(*tip, QSizeF(tip->size()));
    // The theme's dark surface, and its text colour in the line.
    const QColor surface = test::pixelAt(image, {3, qreal(tip->height()) / 2});
    EXPECT_EQ(surface.alpha(), 255);
    EXPECT_LT(surface.lightness(), 60);
    int light = 0;
    for (int x = 0; x < image.width(); ++x)
        light += QColor(image.pixel(x, image.height() / 2)).lightness() > 200;
    EXPECT_GT(light, 10) << "light text on it";

    // A click goes, and so does leaving the widget.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(ToolTip::shownTip(), nullptr);
    QApplication::sendEvent(&button, &help);
    ASSERT_NE(ToolTip::shownTip(), nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(ToolTip::shownTip(), nullptr);
}

}  // namespace
}  // namespace reelsmith
