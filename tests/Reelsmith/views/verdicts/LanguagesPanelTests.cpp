/*
 * Checks the panel that lists the languages of a clip's captions above two export switches, and
 * the LocaleRow and LocaleBadge widgets that its list is made of. In the panel tests the data goes
 * through the model: setOverlays() gives the captions, setStrings() the translations and load()
 * the recording, and captionChecksDone() is waited for before the languages are counted. Clicks
 * take the way back, from a row or a switch into the model, and the panel then follows the model's
 * change. The tests of single rows pass a LocaleSummary made by hand and need the model only for
 * captions and their translations.
 */
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "Reelsmith/editor/LanguagesPanel.h"
#include "Reelsmith/editor/LocaleBadge.h"
#include "Reelsmith/editor/LocaleRow.h"
#include "Reelsmith/theme/FitOrScroll.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/SectionLabel.h"
#include "views/verdicts/VerdictsFixture.h"

namespace reelsmith::testing {
namespace {

using reelcore::CaptionStrings;
using reelcore::Overlays;
using test::colorNear;
using test::pixelAt;

using Languages = VerdictsTest;

// Translations written in English with German and Japanese, from a catalog file.
CaptionStrings demoStrings(const std::vector<reelcore::Caption>& captions) {
    CaptionStrings strings;
    strings.sourceLanguage = "en";
    strings.url = "/Demo/Previews.xcstrings";
    for (const auto& c : captions) strings.table["de"][c.text] = "Übersetzt: " + c.text;
    // Only the first caption is in Japanese, so with three captions German is complete and
    // Japanese has 1 of 3. The list must not be empty, as its first caption is read here.
    strings.table["ja"][captions.front().text] = "翻訳";
    return strings;
}

// Makes a row's data without a catalog behind it: the counts are taken as given. No store code
// means that the App Store does not have the language.
AppModel::LocaleSummary summary(const std::string& locale, std::optional<std::string> store, int translated, int total,
                                std::vector<reelcore::CaptionIssue> issues = {}) {
    return AppModel::LocaleSummary{locale, std::move(store), translated, total, std::move(issues)};
}

TEST_F(Languages, WithoutTranslationsOfferAFileAndTheSwitches) {
    LanguagesPanel panel(model());
    const QImage image = test::renderWidget(panel, {380, 420});
    EXPECT_TRUE(panel.emptyState()->isVisible());
    EXPECT_FALSE(panel.header()->isVisible());
    EXPECT_FALSE(panel.rowsView()->isVisible());
    EXPECT_TRUE(panel.rows().isEmpty());
    EXPECT_EQ(panel.socialRow()->title(), QStringLiteral("Social 9:16 version"));
    EXPECT_EQ(panel.fastlaneRow()->detail(), QStringLiteral("Device type in each file name, for fastlane deliver"));

    // The card: the globe tile 16 points in, and the button's title lined up with the texts.
    const QRect card = panel.emptyState()->geometry();
    EXPECT_EQ(card.topLeft(), QPoint(0, 0));
    EXPECT_TRUE(anyPixelNear(image, {16, 16, 30, 40}, Theme::note(), 4));
    // A wide tolerance makes a check for absence stricter, since more shades count as a match. The
    // strip ends at 15.5, half a point before the tile.
    EXPECT_FALSE(anyPixelNear(image, {0, 0, 15.5, 80}, Theme::note(), 40));
    const QRect button = panel.chooseButton()->geometry();
    // The button has 10 points of padding beside its title. Starting at 6, it puts the title at
    // 16, where the texts begin.
    EXPECT_EQ(panel.chooseButton()->mapTo(&panel, QPoint(0, 0)).x(), 16 - 10);
    EXPECT_EQ(panel.chooseButton()->keys(), (QStringList{QStringLiteral("⌘"), QStringLiteral("L")}));
    EXPECT_EQ(panel.chooseButton()->shortcut(), QKeySequence()) << "the menu command owns Ctrl+L";
    // Nothing of the card is cut: the explanation wraps and the card grows to hold the button.
    EXPECT_GE(card.height(), button.bottom() + 16);
    // The switches' card starts 12 points below.
    EXPECT_EQ(panel.socialRow()->mapTo(&panel, QPoint(0, 0)).y(), card.bottom() + 1 + 12);

    // The fake dialog only writes its prompt into the log, so the click can be checked as soon as
    // it returns.
    QTest::mouseClick(panel.chooseButton(), Qt::LeftButton);
    EXPECT_TRUE(fakes.log->calls().contains(QStringLiteral(
        "dialogs.open Choose a String Catalog (.xcstrings), a folder of .lproj folders, or a JSON table")));
}

TEST_F(Languages, TheHeaderCountsTheLanguagesAndNamesTheFile) {
    const auto captions = std::vector{caption("Find any recipe")};
    // The captions and translations come first and the recording much later, so that the state
    // between the two can be seen.
    model().setOverlays(Overlays{captions, {}, reelcore::CaptionStyle::light, {}});
    CaptionStrings one;
    // The header shows only the last part of this path. The part is long on purpose, as the panel
    // is just 360 points wide.
    one.url = "/translations/very-long-name-of-a-folder-of-lproj-folders-for-the-app";
    one.table["de"]["Find any recipe"] = "Finde jedes Rezept";
    model().setStrings(one);

    // Translations, but no recording: no languages yet, and the switches work.
    LanguagesPanel panel(model());
    test::renderWidget(panel, {360, 400});
    EXPECT_FALSE(panel.emptyState()->isVisible());
    EXPECT_TRUE(panel.header()->isVisible());
    EXPECT_EQ(panel.countLabel()->shownText(), QStringLiteral("0 LANGUAGES"));
    EXPECT_TRUE(panel.rows().isEmpty());
    // The stage shows the social layout before the switch is touched. Turning the switch on and
    // off again must bring back the App Store layout, as the stage would otherwise keep showing a
    // version that is no longer made.
    model().setStageLayout(AppModel::StageLayout::social);
    QTest::mouseClick(panel.socialSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model().social());
    QTest::mouseClick(panel.socialSwitch(), Qt::LeftButton);
    EXPECT_FALSE(model().social());
    EXPECT_EQ(model().stageLayout(), AppModel::StageLayout::appStore);
    QTest::mouseClick(panel.fastlaneSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model().fastlane());
    // And they follow the model.
    model().setSocial(true);
    EXPECT_TRUE(panel.socialSwitch()->isOn());

    load({{0, 20}});
    // The languages are counted only once the caption checks are through, so the rows must not be
    // read before this.
    ASSERT_TRUE(captionChecksDone());
    const QImage image = test::renderWidget(panel, {360, 400});
    EXPECT_EQ(panel.countLabel()->shownText(), QStringLiteral("1 LANGUAGES"));
    EXPECT_EQ(panel.fileName(), QStringLiteral("very-long-name-of-a-folder-of-lproj-folders-for-the-app"));
    // Only German gets a row, because this catalog names no source language. The one from
    // demoStrings() does, and there the source language has a row of its own.
    ASSERT_EQ(panel.rows().size(), 1);
    EXPECT_TRUE(panel.dividers().isEmpty());
    // "Change…" reaches 10 points past the edge, so its title ends at the edge.
    EXPECT_EQ(panel.changeButton()->mapTo(&panel, QPoint(panel.changeButton()->width(), 0)).x(), 360 + 10);
    // The rows' card lies 12 points under the header; the shown row covers its top border.
    EXPECT_EQ(panel.rowsView()->y(), panel.header()->geometry().bottom() + 1 + 12);
    // Read a quarter of a point below the card's top edge, where three layers meet: the card's
    // fill, its hairline and, on top, the hover fill of the shown row. Swapping the last two would
    // give another colour.
    EXPECT_TRUE(colorNear(pixelAt(image, {180, qreal(panel.rowsView()->y()) + 0.25}),
                          test::over(Theme::fillHover(), test::over(Theme::hairline(), Theme::fill())), 3));
    // The row's fill keeps to the card's rounded corner.
    EXPECT_EQ(pixelAt(image, {0.5, qreal(panel.rowsView()->y()) + 0.5}).alpha(), 0);

    // Taking the translations away brings the first card back without another render.
    model().setStrings(std::nullopt);
    EXPECT_TRUE(panel.emptyState()->isVisible());
    EXPECT_FALSE(panel.header()->isVisible());
    EXPECT_FALSE(panel.rowsView()->isVisible());
}

TEST_F(Languages, RowsFollowTheModelAndAClickShowsTheirLanguage) {
    // The last two captions have ranges of their own, 6 to 9 and 11 to 14, within the 0 to 20 that
    // load() is given.
    const auto captions = std::vector{caption("Find any recipe"), caption("Plan the week", {}, 6, 9),
                                      caption("Share the list", {}, 11, 14)};
    load({{0, 20}});
    model().setOverlays(Overlays{captions, {}, reelcore::CaptionStyle::light, {}});
    model().setStrings(demoStrings(captions));
    // The selection checked below depends on the stage starting in the source language.
    ASSERT_EQ(model().previewLocale(), "en");
    ASSERT_TRUE(captionChecksDone());

    LanguagesPanel panel(model());
    QImage image = test::renderWidget(panel, {380, 500});
    // The source language comes first, followed by de and ja. It has no entry in the table and
    // still counts as fully translated, since its captions are used as they are written.
    ASSERT_EQ(panel.rows().size(), 3);
    EXPECT_EQ(panel.dividers().size(), 2);
    LocaleRow* en = panel.rows()[0];
    LocaleRow* de = panel.rows()[1];
    LocaleRow* ja = panel.rows()[2];
    EXPECT_EQ(en->name(), QStringLiteral("English"));
    // The arrow appears because the file's code and the store's differ.
    EXPECT_EQ(en->storeCodeText(), QStringLiteral("en → en-US"));
    EXPECT_EQ(en->countText(), QStringLiteral("3 of 3 captions translated")) << "the source language";
    EXPECT_EQ(ja->name(), QStringLiteral("Japanese"));
    EXPECT_EQ(ja->countText(), QStringLiteral("1 of 3 captions translated"));
    EXPECT_TRUE(en->isSelected());
    EXPECT_FALSE(de->isSelected());
    // The selected row lies on the hover fill and carries the eye.
    const QPoint enTop = en->mapTo(&panel, QPoint(0, 0));
    // Three points below the row's top there is no text, so the fill can be read there by itself.
    EXPECT_TRUE(colorNear(pixelAt(image, QPointF(enTop) + QPointF(200, 3)),
                          test::over(Theme::fillHover(), Theme::fill()), 3));
    EXPECT_TRUE(whiteAtLeast(image, en->eyeRect().translated(enTop), 0.5));
    const QPoint deTop = de->mapTo(&panel, QPoint(0, 0));
    EXPECT_TRUE(colorNear(pixelAt(image, QPointF(deTop) + QPointF(200, 3)), Theme::fill(), 3));
    EXPECT_TRUE(de->eyeRect().isEmpty());

    // A click anywhere on a row, its empty space too, shows its language.
    QTest::mouseClick(de, Qt::LeftButton, {}, QPoint(de->width() / 2, 4));
    EXPECT_EQ(model().previewLocale(), "de");
    // The row must outlive the change of language: de and en are used again after this, and new
    // rows would leave both pointers dangling.
    EXPECT_EQ(panel.rows()[1], de) << "rows are kept by their language";
    EXPECT_TRUE(de->isSelected());
    EXPECT_FALSE(en->isSelected());

    // Clicking the shown row again asks the model again: a finished export goes back to editing.
    peer().setPhase(AppModel::Phase::exported);
    // The language stays the same, so the model sends no change. It still has to be asked, because
    // that request is what ends the exported phase. A row that ignored clicks while selected would
    // leave the user stuck there.
    QSignalSpy changed(&model(), &AppModel::previewLocaleChanged);
    QTest::mouseClick(de, Qt::LeftButton, {}, QPoint(de->width() - 2, de->height() - 2));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model().phase(), AppModel::Phase::editing);

    // The stage may show a language that has no row.
    model().setPreviewLocale("Base");
    for (LocaleRow* row : panel.rows()) EXPECT_FALSE(row->isSelected());
}

TEST_F(Languages, ManyLanguagesScrollAboveTheSwitches) {
    const auto captions = std::vector{caption("Find any recipe")};
    load({{0, 20}});
    model().setOverlays(Overlays{captions, {}, reelcore::CaptionStyle::light, {}});
    CaptionStrings many;
    for (const char* l : {"da", "de", "es", "fi", "fr", "it", "ja", "ko", "nl", "no", "pt-BR", "sv", "tr", "zh-Hans"})
        many.table[l]["Find any recipe"] = "x";
    model().setStrings(many);
    ASSERT_TRUE(captionChecksDone());
    LanguagesPanel panel(model());
    test::renderWidget(panel, {588, 420});
    ASSERT_EQ(panel.rows().size(), 14);
    EXPECT_TRUE(panel.rowsView()->scrolls());
    // The switches stay whole under the rows, the panel's height used to its end.
    const QRect switches(panel.socialRow()->mapTo(&panel, QPoint(0, 0)), QSize(588, 2 * 50 + 1));
    EXPECT_EQ(switches.top(), panel.rowsView()->geometry().bottom() + 1 + 12);
    EXPECT_EQ(switches.bottom() + 1, 420);
    test::renderWidget(panel, {588, 1200});
    EXPECT_FALSE(panel.rowsView()->scrolls());
    // With room to spare the list takes just the height of its content and does not stretch, so
    // the switches stay close under it.
    EXPECT_EQ(panel.rowsView()->height(), panel.rowsView()->widget()->sizeHint().height());
}

TEST_F(Languages, ThousandsOfLanguagesMakeRowsOnlyWhereTheListIsSeen) {
    const auto captions = std::vector{caption("Find any recipe")};
    load({{0, 20}});
    model().setOverlays(Overlays{captions, {}, reelcore::CaptionStyle::light, {}});
    CaptionStrings many;
    // Counting from 10000 gives each code five digits, x10000 to x12999, so that sorting them as
    // text gives the same order as sorting by number. Without that, x10 would come before x2.
    for (int i = 0; i < 3000; ++i) many.table["x" + std::to_string(10000 + i)]["Find any recipe"] = "x";
    model().setStrings(many);
    ASSERT_TRUE(captionChecksDone());
    ASSERT_EQ(model().localeSummaries().size(), 3000u);
    LanguagesPanel panel(model());
    test::renderWidget(panel, {588, 600});
    EXPECT_EQ(panel.countLabel()->shownText(), QStringLiteral("3000 LANGUAGES"));
    const QList<LocaleRow*> made = panel.rows();
    ASSERT_FALSE(made.isEmpty());
    // The limit is loose on purpose: how many rows fit depends on the font, but it must stay far
    // from 3000.
    EXPECT_LT(made.size(), 100);
    EXPECT_EQ(made.front()->summary().locale, model().localeSummaries().front().locale);
    // Dividers are made along with the rows, one between each two, and not for all 3000 languages.
    EXPECT_EQ(panel.dividers().size(), made.size() - 1);
    EXPECT_TRUE(panel.rowsView()->scrolls());
    // As high as every row: the one the stage shows is taller than the rest.
    const int plain = LocaleRow::heightFor(model().localeSummaries()[1], false);
    // The content has to be as high as if each row existed, or the scroll bar would be wrong. That
    // is the shown row, 2999 plain ones and 2999 dividers of one point.
    EXPECT_EQ(panel.rowsView()->widget()->sizeHint().height(),
              LocaleRow::heightFor(model().localeSummaries()[0], true) + 2999 * plain + 2999);

    // Scrolled far down, the rows there are made.
    panel.rowsView()->verticalScrollBar()->setValue(2000 * (plain + 1));
    // Rendered again so that the list can make the rows for its new position before they are read.
    test::renderWidget(panel, {588, 600});
    const QList<LocaleRow*> later = panel.rows();
    ASSERT_FALSE(later.isEmpty());
    EXPECT_LT(later.size(), 100);
    // The rows are searched by language because a place in this short list says nothing about the
    // place in the model.
    const auto top = std::find_if(later.begin(), later.end(), [&](LocaleRow* row) {
        return row->summary().locale == model().localeSummaries()[2000].locale;
    });
    ASSERT_NE(top, later.end());
    // A row can exist and still be hidden, so finding it is not enough.
    EXPECT_TRUE((*top)->isVisibleTo(&panel));
}

TEST_F(Languages, RowsExplainTheirStoreCodeAndTheEye) {
    LocaleRow row(model(), summary("de", "de-DE", 1, 1), true);
    // The row knows its height as soon as it is built, so it can be asked for it before the first
    // render.
    test::renderWidget(row, {400, qreal(row.height())});
    EXPECT_EQ(row.helpAt(row.storeCodeRect().center()).text, row.storeCodeHelp());
    EXPECT_EQ(row.helpAt(row.eyeRect().center()).text, QStringLiteral("Showing on the preview"));
    EXPECT_TRUE(row.helpAt(row.badgeRect().center()).text.isEmpty());
    LocaleRow other(model(), summary("de", "de-DE", 1, 1), false);
    test::renderWidget(other, {400, qreal(other.height())});
    // The place comes from the selected row, since the eye's rectangle is empty in a row without
    // one.
    EXPECT_TRUE(other.helpAt(row.eyeRect().center()).text.isEmpty()) << "no eye on a row the stage does not show";
}

TEST(LocaleRowTexts, StoreCodesCountsAndTheirHelp) {
    // What one row should show for a summary. The texts are plain UTF-8 and become QStrings when
    // they are compared.
    struct Case {
        AppModel::LocaleSummary summary;
        const char* name;
        const char* storeCode;
        const char* help;
        const char* count;
    };
    // The store's code follows an arrow only where it differs from the file's, and an underscore
    // is enough: pt_BR becomes pt-BR. A code with no known name, such as qq, stands for itself.
    // With no captions at all the count turns into a sentence and does not read "0 of 0".
    const Case cases[] = {
        {summary("de", "de-DE", 2, 3), "German", "de → de-DE",
         "App Store Connect calls this language de-DE; its files go in a folder of that name.",
         "2 of 3 captions translated"},
        {summary("de-DE", "de-DE", 1, 1), "German (Germany)", "de-DE",
         "App Store Connect calls this language de-DE; its files go in a folder of that name.",
         "1 of 1 captions translated"},
        {summary("Base", std::nullopt, 0, 0), "Base", "not an App Store language",
         "App Store Connect has no Base product page, so there's nowhere to upload these files.",
         "No captions in the clip"},
        {summary("zh-Hans", "zh-Hans", 3, 3), "Chinese (Simplified)", "zh-Hans",
         "App Store Connect calls this language zh-Hans; its files go in a folder of that name.",
         "3 of 3 captions translated"},
        {summary("pt_BR", "pt-BR", 0, 2), "Portuguese (Brazil)", "pt_BR → pt-BR",
         "App Store Connect calls this language pt-BR; its files go in a folder of that name.",
         "0 of 2 captions translated"},
        {summary("qq", std::nullopt, 0, 1), "qq", "not an App Store language",
         "App Store Connect has no qq product page, so there's nowhere to upload these files.",
         "0 of 1 captions translated"},
    };
    // Declared before the model that is built from its bundle, so that it is destroyed after the
    // model.
    FakeServices fakes;
    AppModel model(fakes.bundle(), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary.locale);
        LocaleRow row(model, c.summary, false);
        EXPECT_EQ(row.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(row.storeCodeText(), QString::fromUtf8(c.storeCode));
        EXPECT_EQ(row.storeCodeHelp(), QString::fromUtf8(c.help));
        EXPECT_EQ(row.countText(), QString::fromUtf8(c.count));
        // The status speaks of caption warnings only. A language with nothing translated, or one
        // that the store does not have, is "Ready" too.
        EXPECT_EQ(row.statusText(), QStringLiteral("Ready"));
        EXPECT_EQ(row.accessibleName(), row.name());
    }
}

TEST_F(Languages, AStoreCodeTheStoreLacksIsAWarning) {
    LocaleRow row(model(), summary("Base", std::nullopt, 0, 0), false);
    const QImage image = test::renderWidget(row, {360, qreal(row.height())});
    EXPECT_TRUE(anyPixelNear(image, row.storeCodeRect(), Theme::warn()));
    // Nine points above the centre is over the letters, so the badge's own colour can be read
    // there.
    EXPECT_TRUE(colorNear(pixelAt(image, row.badgeRect().center() + QPointF(0, -9)),
                          Theme::withOpacity(Theme::pass(), 0.9), 10))
        << "no warnings: a green badge";
    // The unknown store code is amber while the dot stays green: a missing store code does not
    // count among the warnings of the captions.
    EXPECT_TRUE(anyPixelNear(image, row.statusDotRect(), Theme::pass(), 4));
    LocaleRow known(model(), summary("de", "de-DE", 0, 0), false);
    const QImage plain = test::renderWidget(known, {360, qreal(known.height())});
    EXPECT_FALSE(anyPixelNear(plain, known.storeCodeRect(), Theme::warn(), 40));
}

TEST_F(Languages, OnlyTheSelectedRowListsItsFirstThreeWarnings) {
    // The rows find the captions they quote in the model, by the id in each issue.
    const auto first = caption("Plan the whole week with one tap");
    const auto second = caption("Short");
    model().setOverlays(Overlays{{first, second}, {}, reelcore::CaptionStyle::light, {}});
    std::vector<reelcore::CaptionIssue> issues;
    // Even numbers go to the long caption and odd ones to the short one, so the first three lines
    // quote long, short, long.
    for (int i = 0; i < 5; ++i)
        issues.push_back(warning(i % 2 ? second.id : first.id, "Doesn't fit: " + std::to_string(i)));
    // The note goes in second, among the first three issues. It must be neither counted nor
    // listed: six issues still give "5 to fix", and the lines go on from 0 to 1.
    issues.insert(issues.begin() + 1, warning(first.id, "A hint", Status::note));
    const auto fiveWarnings = summary("de", "de-DE", 2, 2, issues);

    LocaleRow unselected(model(), fiveWarnings, false);
    EXPECT_EQ(unselected.statusText(), QStringLiteral("5 to fix"));
    EXPECT_TRUE(unselected.warningLines().isEmpty());
    const int plainHeight = unselected.height();
    const QImage plain = test::renderWidget(unselected, {380, qreal(plainHeight)});
    EXPECT_TRUE(anyPixelNear(plain, unselected.badgeRect(), Theme::warn(), 20)) << "an amber badge";
    // The main line: the name over the count, 2 points apart, taller than the badge.
    const qreal main = Theme::label().lineHeight() + 2 + Theme::caption().lineHeight();
    // The formula below holds only while the two lines of text are taller than the badge, as the
    // taller of the two sets the row's height.
    ASSERT_GT(main, 24);
    EXPECT_EQ(plainHeight, int(std::ceil(9 + main + 9)));

    LocaleRow selected(model(), fiveWarnings, true);
    const QImage image = test::renderWidget(selected, {380, qreal(selected.height())});
    EXPECT_EQ(selected.statusText(), QStringLiteral("5 to fix"));
    // The long caption has 32 characters and is cut to 27 and an ellipsis, 28 in all.
    EXPECT_EQ(selected.warningLines(),
              (QStringList{QStringLiteral("“Plan the whole week with on…” Doesn't fit: 0"),
                           QStringLiteral("“Short” Doesn't fit: 1"),
                           QStringLiteral("“Plan the whole week with on…” Doesn't fit: 2")}));
    // Three lines of 11.5-point text 3 points apart, 6 points under the main line, indented 36.
    const qreal line = Theme::caption().lineHeight();
    // From top to bottom: 9 of padding, the main line, a gap of 6, three lines with two gaps of 3,
    // and 9 of padding. The two warnings beyond the third add no height.
    EXPECT_EQ(selected.height(), int(std::ceil(9 + main + 6 + 3 * line + 2 * 3 + 9)));
    EXPECT_DOUBLE_EQ(selected.warningRect(0).left(), 12 + 36);
    EXPECT_TRUE(whiteAtLeast(image, selected.warningRect(2), 0.45));
}

TEST_F(Languages, WarningsQuoteTheCaptionInTheRowsLanguage) {
    // This caption has a key of its own, so its translation is stored under "caption.plan" and not
    // under its text. A lookup by text would find nothing.
    const auto plan = caption("Plan the week", std::string("caption.plan"));
    model().setOverlays(Overlays{{plan}, {}, reelcore::CaptionStyle::light, {}});
    CaptionStrings strings;
    strings.table["de"]["caption.plan"] = "Plane die ganze Woche mit einem Fingertipp";
    // French exists in the catalog but lacks this key, which makes the caption fall back to its
    // own text.
    strings.table["fr"]["other"] = "x";
    peer().setStrings(strings);

    LocaleRow de(model(), summary("de", "de-DE", 1, 1), true);
    // The translation is cut by the same rule as a caption: 27 characters and an ellipsis.
    EXPECT_EQ(de.text(warning(plan.id, "x")), QStringLiteral("Plane die ganze Woche mit e…"));
    LocaleRow fr(model(), summary("fr", "fr-FR", 0, 1), true);
    EXPECT_EQ(fr.text(warning(plan.id, "x")), QStringLiteral("Plan the week")) << "untranslated: as written";
    // A caption that is gone: empty quotation marks.
    LocaleRow gone(model(), summary("de", "de-DE", 1, 1, {warning(reelcore::Uuid::random(), "Too fast to read")}),
                   true);
    // The warning stays in the list although its random id matches no caption. Only the quotation
    // is empty.
    EXPECT_EQ(gone.warningLines(), QStringList{QStringLiteral("“” Too fast to read")});
}

TEST_F(Languages, CaptionsAreCutByTheCharactersAReaderSees) {
    // "é" written as e and a combining accent: two code units, one character.
    const QString accented = QStringLiteral("e\u0301");
    // Makes a text of the given number of visible characters with twice as many code units: 28
    // characters are 56 units.
    const auto text = [&](int characters) { return accented.repeated(characters).toStdString(); };
    // One text at the limit of 28 and two that are one over it. A flag is two code points but a
    // single character, so two flags and 27 letters make 29.
    const auto exact = caption(text(28)), over = caption(text(29)), flags = caption("🇩🇪🇫🇷" + std::string(27, 'x'));
    model().setOverlays(Overlays{{exact, over, flags}, {}, reelcore::CaptionStyle::light, {}});
    LocaleRow row(model(), summary("de", "de-DE", 0, 0), true);
    EXPECT_EQ(row.text(warning(exact.id, "")), accented.repeated(28));
    EXPECT_EQ(row.text(warning(over.id, "")), accented.repeated(27) + QStringLiteral("…"));
    // Cut to 27 characters: the two flags, each kept whole, and 25 letters.
    EXPECT_EQ(row.text(warning(flags.id, "")), QStringLiteral("🇩🇪🇫🇷") + QString(25, u'x') + QStringLiteral("…"));
}

TEST(LocaleBadgeText, FirstTwoCharactersOfTheFirstPiece) {
    // The code is split at its hyphens and empty pieces are skipped, so "--de" gives DE and "-"
    // gives nothing. A piece of one character stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"pt-BR", "PT"}, {"zh-Hans", "ZH"}, {"x", "X"}, {"", ""}, {"-", ""}, {"--de", "DE"},
        {"Base", "BA"},  {"it", "IT"},      {"é-x", "É"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(LocaleBadge::text(QString::fromUtf8(code)), QString::fromUtf8(text)) << code;
    // Upper case without a locale: "i" is "I" also under a Turkish one.
    const QLocale saved;
    // The default locale belongs to the whole program, so it is put back below. EXPECT_EQ goes on
    // after a failure, which means that the old locale returns even then.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(LocaleBadge::text(QStringLiteral("id")), QStringLiteral("ID"));
    QLocale::setDefault(saved);
}

TEST(LocaleBadgeLook, AGradientSquareWithDarkLetters) {
    LocaleBadge badge(QStringLiteral("pt-BR"), Theme::warn());
    const QImage image = test::renderWidget(badge);
    // The badge is 24 points wide and high, and the picture has two pixels for each point. The
    // positions read below are in points.
    ASSERT_EQ(image.size(), QSize(48, 48));
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("PT"));
    // The colour fades downwards, read once above the letters and once below them: from 0.925 at
    // 2.5 to 0.726 at 21.5, about 0.01 for each point.
    EXPECT_TRUE(colorNear(pixelAt(image, {12, 2.5}), Theme::withOpacity(Theme::warn(), 0.925), 6));
    EXPECT_TRUE(colorNear(pixelAt(image, {12, 21.5}), Theme::withOpacity(Theme::warn(), 0.726), 6));
    EXPECT_EQ(pixelAt(image, {0.2, 0.2}).alpha(), 0) << "rounded corner";
    // The letters darken the middle.
    bool dark = false;
    // Walks through the middle in steps of one pixel, from 6 to 17.5. One dark pixel is enough, as
    // the exact place of the strokes depends on the font.
    for (qreal x = 6; x < 18; x += 0.5) dark |= qGray(pixelAt(image, {x, 12}).rgb()) < 90;
    EXPECT_TRUE(dark);
}

}  // namespace
}  // namespace reelsmith::testing
