#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "Reelsmith/theme/Fonts.h"
#include "Reelsmith/theme/Symbols.h"
#include "Reelsmith/theme/TabularText.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

// An image whose logical DPI is `dpi`: another screen's resolution.
QImage deviceAt(int dpi) {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = int(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

TEST(Fonts, NamedFontsHaveTheirExactSizeAndWeight) {
    struct Case {
        const char* name;
        const Font& font;
        qreal pixels;
        int weight;
    };
    for (const Case& c : {Case{"caption", Theme::caption(), 11.5, 500}, Case{"label", Theme::label(), 13, 500},
                          Case{"hero", Theme::hero(), 30, 700},
                          Case{"key cap", Fonts::interfaceFont(10.5, QFont::DemiBold), 10.5, 600}}) {
        SCOPED_TRACE(c.name);
        const QRawFont raw = c.font.rawFont();
        EXPECT_EQ(raw.familyName(), QStringLiteral("Inter"));
        EXPECT_DOUBLE_EQ(raw.pixelSize(), c.pixels);
        EXPECT_EQ(raw.weight(), c.weight);
        // What Qt renders is a whole multiple of the size, drawn scaled back to it.
        const QRawFont engine = QRawFont::fromFont(c.font.engineFont());
        EXPECT_DOUBLE_EQ(engine.pixelSize() * c.font.engineScale(), c.pixels);
        EXPECT_EQ(engine.weight(), c.weight);
        // Measures scale with the size: the line is the face's line at that size.
        EXPECT_NEAR(c.font.lineHeight(), (raw.ascent() + raw.descent()), 0.01);
    }
}

TEST(Fonts, MeasureTheSameOnEveryDevice) {
    // Pixel sizes do not go through a device's DPI: a text drawn into an image of another
    // resolution is as wide as anywhere else.
    const Font& caption = Theme::caption();
    const QString text = QStringLiteral("Make preview");
    const qreal expected = caption.advance(text);
    for (int dpi : {72, 96, 144}) {
        QImage device = deviceAt(dpi);
        QPainter painter(&device);
        painter.setFont(caption.engineFont());
        EXPECT_NEAR(painter.fontMetrics().horizontalAdvance(text) * caption.engineScale(), expected, 1.0) << dpi;
        EXPECT_EQ(QFontInfo(painter.font()).pixelSize(), caption.engineFont().pixelSize()) << dpi;
    }
}

TEST(Fonts, AdvancesStayFractional) {
    // Hinting would round every advance to whole pixels, and an engine at the rounded size (12
    // for 11.5) would make them 4 % too wide.
    const Font& caption = Theme::caption();
    const QString text = QStringLiteral("Make preview");
    const qreal width = caption.advance(text);
    EXPECT_GT(std::abs(width - std::round(width)), 1e-3);
    // Without hinting, a text's width grows in proportion with the size (up to the 1/64 pixel
    // the face's advances are kept in).
    EXPECT_NEAR(width, Theme::label().advance(text) * 11.5 / 13, 0.15);
    EXPECT_NEAR(Fonts::interfaceFont(10.5, QFont::Medium).advance(text), width * 10.5 / 11.5, 0.15);
}

TEST(Fonts, DrawAtTheExactSize) {
    // An "I" of the caption face is as tall as the face's cap height at 11.5 pixels, in an image
    // at pixel ratio 2: 2 × 11.5 × 0.727.
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        Theme::caption().draw(painter, QPointF(5, 20), QStringLiteral("I"));
    }
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                if (top < 0) top = y;
                bottom = y;
            }
    const qreal capHeight = Theme::caption().rawFont().capHeight();
    EXPECT_NEAR(bottom - top + 1, 2 * capHeight, 1.0);
    EXPECT_NEAR(capHeight, 11.5 * 0.727, 0.1);
}

// `text` drawn in `font` on a transparent image at pixel ratio 2.
QImage drawn(const Font& font, const QString& text) {
    QImage image(int(std::ceil(font.advance(text) + 8)) * 2, int(std::ceil(font.lineHeight() + 4)) * 2,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    font.draw(painter, QPointF(4, 2 + font.ascent()), text);
    return image;
}

TEST(Fonts, AsWrittenTheFaceSubstitutesNothing) {
    const Font& face = Theme::label();
    const Font written = face.asWritten();
    // The face itself draws the x of a size between digits as the multiplication sign…
    ASSERT_EQ(drawn(face, QStringLiteral("1920x1080")), drawn(face, QStringLiteral("1920×1080")))
        << "the face no longer turns x into ×: this test shows nothing";
    // …and as written it is the letter the name holds.
    EXPECT_NE(drawn(written, QStringLiteral("1920x1080")), drawn(written, QStringLiteral("1920×1080")));
    EXPECT_NE(drawn(written, QStringLiteral("1920x1080")), drawn(face, QStringLiteral("1920x1080")));
    EXPECT_LT(written.advance(QStringLiteral("1920x1080")), written.advance(QStringLiteral("1920×1080")) - 1)
        << "the letter is narrower than the sign";
    // It keeps the face's kerning, and measures as the face does within a fraction of a point.
    EXPECT_NEAR(written.advance(QStringLiteral("AVATAR Tower.mov")), face.advance(QStringLiteral("AVATAR Tower.mov")), 0.2);
    EXPECT_LT(written.advance(QStringLiteral("AV")), written.advance(QStringLiteral("A")) + written.advance(QStringLiteral("V")));
    // Characters the face lacks come from the fallback faces, in their place.
    const QString mixed = QStringLiteral("デモ 1920x1080.mov");
    EXPECT_GT(written.advance(mixed), written.advance(QStringLiteral(" 1920x1080.mov")) + 10);
    const QImage image = drawn(written, mixed);
    int inked = 0;
    for (int x = 8; x < 8 + 20; ++x)
        for (int y = 0; y < image.height(); ++y) inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 20) << "the Japanese letters are drawn";
}

// The glyphs and their positions (in 1/64 pixel) that the toolkit lays `text` out in with `font`,
// each with its face's family (a face as written counts as the face).
std::vector<std::tuple<std::string, quint32, int, int>> shaped(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<std::tuple<std::string, quint32, int, int>> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const std::string family = run.rawFont().familyName().remove(QStringLiteral(" as written")).toStdString();
        for (qsizetype i = 0; i < indexes.size(); ++i)
            glyphs.emplace_back(family, indexes[i], qRound(positions[i].x() * 64),
                                qRound(positions[i].y() * 64));
    }
    // Runs come per face, in no set order.
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

TEST(Fonts, AsWrittenEveryScriptIsShapedAsTheFaceShapesIt) {
    // Native widgets (the caption field) get the same: letters join, marks sit on their letters,
    // clusters form, in the fallback faces the face itself would use; only the face's own
    // contextual alternates stay off.
    const Font& face = Theme::label();
    const QFont written = face.asWritten().nearestQFont();
    const QFont shapedFace = face.nearestQFont();
    struct Case {
        const char* script;
        const char* text;
    };
    for (const Case& c : {Case{"Arabic", "مرحبا بالعالم"}, Case{"Hebrew with points", "שָׁלוֹם עוֹלָם"},
                          Case{"Devanagari", "नमस्ते दुनिया"}, Case{"Thai", "สวัสดีชาวโลก"},
                          Case{"Latin with marks", "Cre\u0300me bru\u0302le\u0301e"}}) {
        SCOPED_TRACE(c.script);
        const QString text = QString::fromUtf8(c.text);
        const auto glyphs = shaped(written, text);
        ASSERT_FALSE(glyphs.empty());
        EXPECT_EQ(glyphs, shaped(shapedFace, text));
    }
    // Joined, three Arabic letters take far less room than three alone.
    const QFontMetricsF metrics(written);
    EXPECT_LT(metrics.horizontalAdvance(QStringLiteral("ببب")), 0.8 * 3 * metrics.horizontalAdvance(QStringLiteral("ب")));
    // The size stays a size.
    EXPECT_NE(shaped(written, QStringLiteral("1920x1080")), shaped(shapedFace, QStringLiteral("1920x1080")));
    EXPECT_LT(metrics.horizontalAdvance(QStringLiteral("1920x1080")), metrics.horizontalAdvance(QStringLiteral("1920×1080")) - 1);
}

TEST(Fonts, AsWrittenEmojiAreInColourAndALineRunsInItsOwnDirection) {
    // On a left-to-right painter (every widget's), a right-to-left line keeps its own order: the
    // thumb that ends an Arabic caption stands at its left.
    const Font written = Theme::label().asWritten();
    const QString text = QStringLiteral("مرحبا بالعالم 👍");
    QImage image(int(std::ceil(written.advance(text) + 8)) * 2, int(std::ceil(written.lineHeight() + 4)) * 2,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.setPen(Qt::white);
        written.draw(painter, QPointF(4, 2 + written.ascent()), text);
    }
    qreal colourX = 0, whiteX = 0;
    int coloured = 0, white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200) continue;
            if (c.saturationF() > 0.4) {
                colourX += x;
                ++coloured;
            } else if (c.lightnessF() > 0.9) {
                whiteX += x;
                ++white;
            }
        }
    ASSERT_GT(coloured, 40) << "the emoji is drawn in colour";
    ASSERT_GT(white, 40);
    EXPECT_LT(colourX / coloured, whiteX / white) << "the emoji ends the line at its left";
    EXPECT_LT(colourX / coloured, image.width() / 3.0);
}

TEST(Fonts, NamesAreCutInTheMiddleKeepingTheirExtension) {
    const Font font = Theme::caption().asWritten();
    struct Case {
        const char* text;
        Qt::TextElideMode mode;
        const char* starts;
        const char* ends;
    };
    const QString longName = QStringLiteral("ScreenRecording 2024-01-10 at 10-00-00_1-iphone-landscape-1920x1080.mov");
    for (const Case& c : {Case{"middle", Qt::ElideMiddle, "ScreenRec", "1080.mov"},
                          Case{"end", Qt::ElideRight, "ScreenRecording 2024", "…"},
                          Case{"start", Qt::ElideLeft, "…", "1920x1080.mov"}}) {
        SCOPED_TRACE(c.text);
        const QString cut = font.elided(longName, 200, c.mode);
        EXPECT_LE(font.advance(cut), 200);
        EXPECT_GT(font.advance(cut), 200 - font.advance(QStringLiteral("MM"))) << "as much as fits";
        EXPECT_TRUE(cut.startsWith(QString::fromUtf8(c.starts))) << cut.toStdString();
        EXPECT_TRUE(cut.endsWith(QString::fromUtf8(c.ends))) << cut.toStdString();
        EXPECT_EQ(cut.count(u'…'), 1);
    }
    // Very narrow, the extension still stays whole; what fits is left alone; a text without an
    // extension loses its middle evenly.
    EXPECT_TRUE(font.elided(longName, 60, Qt::ElideMiddle).endsWith(QStringLiteral("….mov")) ||
                font.elided(longName, 60, Qt::ElideMiddle).endsWith(QStringLiteral(".mov")));
    EXPECT_EQ(font.elided(QStringLiteral("take.mov"), 200, Qt::ElideMiddle), QStringLiteral("take.mov"));
    const QString command = font.elided(QStringLiteral("fastlane deliver --app_previews_path '/work/App Previews'"), 150,
                                        Qt::ElideMiddle);
    EXPECT_TRUE(command.startsWith(QStringLiteral("fastlane")) && command.endsWith(QStringLiteral("Previews'")))
        << command.toStdString();
    // A letter with its accent is never split.
    const QString accents = font.elided(QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301.mov"), 40,
                                        Qt::ElideMiddle);
    EXPECT_FALSE(accents.contains(QStringLiteral("…\u0301"))) << accents.toStdString();
}

TEST(TabularText, DigitsTakeCellsOfOneWidth) {
    const Font& font = Theme::label();
    // The face's own digits differ in width, so the cells are what makes these equal.
    ASSERT_NE(font.advance(QStringLiteral("1:11")), font.advance(QStringLiteral("8:88")));
    const TabularText text(font);
    const qreal width = text.width(QStringLiteral("0:00"));
    EXPECT_DOUBLE_EQ(text.width(QStringLiteral("1:11")), width);
    EXPECT_DOUBLE_EQ(text.width(QStringLiteral("8:88")), width);
    EXPECT_NEAR(width, 3 * text.digitWidth() + font.advance(QStringLiteral(":")), 1e-9);
    // Tracking is added after every character, digits and others alike.
    const TabularText tracked(font.withTracking(-2));
    EXPECT_NEAR(tracked.width(QStringLiteral("12:00")), text.width(QStringLiteral("12:00")) - 5 * 2, 1e-6);
    EXPECT_NEAR(tracked.width(QStringLiteral("15 s")), text.width(QStringLiteral("15 s")) - 4 * 2, 1e-6);
}

TEST(TextLabel, OnOneLineKeepsItsDigitsCellsAndIsCutWhereAsked) {
    const Font& font = Theme::caption();
    const auto oneLine = [&](const QString& text) {
        auto label = std::make_unique<TextLabel>(text, font, Theme::text());
        label->setMaximumLines(1);
        label->setTabularDigits(true);
        label->resize(label->sizeHint());
        return label;
    };
    // A clock does not change its width as it runs, and stays one line high in a taller row.
    const auto ones = oneLine(QStringLiteral("Song 0:11.11 – 0:11.11"));
    const auto eights = oneLine(QStringLiteral("Song 0:88.88 – 0:88.88"));
    EXPECT_EQ(ones->sizeHint(), eights->sizeHint());
    EXPECT_EQ(ones->sizeHint(), QSize(int(std::ceil(TabularText(font).width(ones->text()))),
                                      int(std::ceil(font.lineHeight()))));
    EXPECT_EQ(ones->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(ones->shownLines(), QStringList{ones->text()});

    // Too narrow: cut at the end, or in the middle so that both ends stay.
    const auto name = oneLine(QStringLiteral("A rather long song name.m4a"));
    name->resize(80, name->height());
    ASSERT_EQ(name->shownLines().size(), 1);
    EXPECT_TRUE(name->shownLines()[0].startsWith(QStringLiteral("A rather"))) << name->shownLines()[0].toStdString();
    EXPECT_TRUE(name->shownLines()[0].endsWith(u'…'));
    name->setElideMode(Qt::ElideMiddle);
    const QString middle = name->shownLines().value(0);
    EXPECT_TRUE(middle.startsWith(QStringLiteral("A r")) && middle.endsWith(QStringLiteral(".m4a")) &&
                middle.contains(u'…'))
        << middle.toStdString();
}

TEST(Symbols, EveryNameHasAGlyphInTheSymbolFont) {
    const QRawFont raw = Fonts::symbolFont(20).rawFont();
    ASSERT_EQ(raw.familyName(), QStringLiteral("Material Icons"));
    QSet<QString> names;
    for (const Symbols::Symbol& symbol : Symbols::all()) {
        const QString name = QString::fromLatin1(symbol.name);
        EXPECT_FALSE(names.contains(name)) << symbol.name << " twice";
        names.insert(name);
        EXPECT_TRUE(raw.supportsCharacter(symbol.codePoint)) << symbol.name;
        EXPECT_EQ(Symbols::glyph(name).toUcs4(), QList<uint>{uint(symbol.codePoint)}) << symbol.name;
    }
    // The names the screens use.
    for (const char* used : {"film.stack", "checkmark.seal", "exclamationmark", "xmark", "checkmark", "info",
                             "text.bubble.fill", "megaphone.fill", "arrow.right.to.line", "speaker.wave.2.fill"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(used))) << used;
    EXPECT_TRUE(Symbols::glyph(u"no.such.symbol").isEmpty());
}

}  // namespace
}  // namespace reelsmith
