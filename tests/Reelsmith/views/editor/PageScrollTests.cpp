// Every page of the side panel within reach, at the window's opening size and at its least: turned
// to its end by the wheel, a page shows its last row's controls whole; a page or a list that
// overflows shows a thin indicator and one that fits shows none; a field given the keyboard below
// the fold comes into view.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <tuple>

#include "Reelsmith/editor/BatchResultsList.h"
#include "Reelsmith/editor/CaptionRow.h"
#include "Reelsmith/editor/CaptionsPanel.h"
#include "Reelsmith/editor/CheckList.h"
#include "Reelsmith/editor/LanguagesPanel.h"
#include "Reelsmith/editor/MusicPanel.h"
#include "Reelsmith/editor/SidePanel.h"
#include "Reelsmith/theme/Scrolling.h"
#include "Reelsmith/theme/Theme.h"
#include "support/CaptionTables.h"
#include "support/RenderWidget.h"
#include "views/editor/EditorFixture.h"
#include "views/editor/PageFixture.h"
#include "views/verdicts/VerdictsFixture.h"

namespace reelsmith::testing {
namespace {

using Panel = AppModel::Panel;
using Phase = AppModel::Phase;

// The side panel's size in a window of 1000 × 660 (as it opens) and of 940 × 640 (its least).
const QSize kOpening{644, 559};
const QSize kLeast{584, 539};

SidePanel::Pages realPages() {
    SidePanel::Pages pages;
    pages.captions = [](AppModel& model, QWidget* parent) -> QWidget* { return new CaptionsPanel(model, parent); };
    pages.languages = [](AppModel& model, QWidget* parent) -> QWidget* { return new LanguagesPanel(model, parent); };
    pages.music = [](AppModel& model, QWidget* parent) -> QWidget* { return new MusicPanel(model, parent); };
    pages.batchResults = [](AppModel& model, QWidget* parent) -> QWidget* { return new BatchResultsList(model, parent); };
    pages.checkList = [](AppModel& model, QWidget* parent) -> QWidget* { return CheckList::forExport(model, parent); };
    return pages;
}

// Whether `widget` shows whole: inside every scroll area's view and the panel it lies in.
::testing::AssertionResult wholeInView(const QWidget* widget, const QWidget& panel) {
    const QRect own(widget->mapTo(&panel, QPoint(0, 0)), widget->size());
    for (const QWidget* w = widget->parentWidget(); w && w != &panel; w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w);
        if (!area) continue;
        const QRect view(area->viewport()->mapTo(&panel, QPoint(0, 0)), area->viewport()->size());
        if (!view.contains(own))
            return ::testing::AssertionFailure() << "cut by a scroll area: " << own.y() << "–" << own.bottom()
                                                 << " in " << view.y() << "–" << view.bottom();
    }
    if (!panel.rect().contains(own)) return ::testing::AssertionFailure() << "outside the panel";
    return ::testing::AssertionSuccess();
}

class PageScrollTest : public EditorTest {
protected:
    // The page's lowest part: of the controls, or where there are none (a list of verdicts) of the
    // widgets that hold no others, the one whose bottom is the lowest.
    static QWidget* lastControl(const QWidget& page) {
        auto isControl = [](QWidget* w) { return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w); };
        const auto all = page.findChildren<QWidget*>();
        const bool anyControl = std::any_of(all.begin(), all.end(), [&](QWidget* w) {
            return isControl(w) && w->isVisibleTo(&page);
        });
        QWidget* last = nullptr;
        int lowest = -1;
        for (QWidget* control : all) {
            if (anyControl ? !isControl(control) : !control->findChildren<QWidget*>().isEmpty()) continue;
            if (qobject_cast<ScrollIndicator*>(control) || qobject_cast<QScrollBar*>(control)) continue;
            if (!control->isVisibleTo(&page) || control->height() == 0) continue;
            const int bottom = control->mapTo(&page, QPoint(0, control->height())).y();
            if (bottom > lowest) {
                lowest = bottom;
                last = control;
            }
        }
        return last;
    }

    // Turns the wheel over the page's lower part, as a user would, until nothing moves any more: the
    // turn goes to the innermost scroll area under the pointer, and to the next one out when that
    // one is at its end (rows and texts take no wheel).
    static void wheelToTheEnd(SidePanel& panel) {
        QWidget* page = panel.currentPage();
        const QPoint at = page->mapTo(&panel, QPoint(page->width() / 2, page->height() - 4));
        for (int turn = 0; turn < 60; ++turn) {
            QWidget* under = panel.childAt(at);
            ASSERT_NE(under, nullptr);
            for (QWidget* w = under; w && w != &panel; w = w->parentWidget()) {
                auto* area = qobject_cast<QAbstractScrollArea*>(w);
                if (!area) continue;
                const QPoint local = area->viewport()->mapFrom(&panel, at);
                QWheelEvent wheel(local, area->viewport()->mapToGlobal(local), {}, QPoint(0, -120), Qt::NoButton, {},
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(area->viewport(), &wheel);
                if (wheel.isAccepted()) break;
            }
            QCoreApplication::processEvents();
        }
    }

    static std::vector<QAbstractScrollArea*> overflowing(const QWidget& page) {
        std::vector<QAbstractScrollArea*> areas;
        for (QAbstractScrollArea* area : page.findChildren<QAbstractScrollArea*>())
            if (area->isVisibleTo(&page) && area->verticalScrollBar()->maximum() > 0) areas.push_back(area);
        if (auto* self = qobject_cast<const QAbstractScrollArea*>(&page);
            self && self->verticalScrollBar()->maximum() > 0)
            areas.push_back(const_cast<QAbstractScrollArea*>(self));
        return areas;
    }

    // Puts the model into the state that fills `page` most.
    void fill(SidePanel::Page page) {
        switch (page) {
            case SidePanel::Page::clip: model().setPanel(Panel::clip); break;
            case SidePanel::Page::captions: {
                reelcore::Overlays overlays;
                for (int i = 0; i < 12; ++i)
                    overlays.captions.push_back(caption("Caption " + std::to_string(i + 1), std::nullopt, i, i + 1));
                for (auto& c : overlays.captions) c.id = reelcore::Uuid::random();
                model().setOverlays(overlays);
                model().setPanel(Panel::captions);
                break;
            }
            case SidePanel::Page::languages:
                model().setStrings(strings({"de", "fr", "es", "it", "ja", "ko", "nl", "pt", "sv"}));
                model().setPanel(Panel::languages);
                break;
            case SidePanel::Page::music:
                model().setMusic(reelcore::MusicTrack("/songs/Song.m4a", 0, 1, 0.5, 1.5));
                model().setWaveform(reelcore::Waveform{std::vector<float>(160, 0.5f), 60});
                model().setPanel(Panel::music);
                break;
            case SidePanel::Page::batchResults: {
                std::vector<reelcore::RenderResult> results;
                for (const char* locale : {"de", "fr", "es", "it", "ja", "ko", "nl", "pt", "sv"})
                    results.push_back(rendered(locale, reelcore::PreviewTarget::iPhone,
                                               std::string("/work/App Previews/") + locale + "/take-iphone.mp4"));
                model().setFastlane(true);
                peer().setPhase(Phase::exported);
                peer().setExportResults("/work/App Previews", results);
                break;
            }
            case SidePanel::Page::checkList: {
                std::vector<CheckResult> results;
                for (int i = 0; i < 5; ++i) results.push_back(rule("fail" + std::to_string(i), Status::fail, "60 fps", "30 fps"));
                for (int i = 0; i < 12; ++i) results.push_back(rule("pass" + std::to_string(i), Status::pass));
                peer().setPhase(Phase::exported);
                peer().setExportResults("/work/take-iphone.mp4", {rendered(std::nullopt, reelcore::PreviewTarget::iPhone,
                                                                            "/work/take-iphone.mp4")});
                peer().setOutputReport(report("/work/take-iphone.mp4", results));
                break;
            }
            default: break;
        }
        settle();
    }

    // A 12 s phone take with sound, padded to 15 s, as loading leaves it.
    void loadShortTake() {
        load({{0, 15}}, reelcore::SourceSummary{{1180, 2556}, 12, true});
        model().setPadShortClips(true);
    }
};

std::string pageName(const ::testing::TestParamInfo<std::tuple<QSize, SidePanel::Page>>& info) {
    static const char* const names[] = {"Clip", "Captions", "Languages", "Music", "BatchResults", "CheckList"};
    return std::string(std::get<0>(info.param) == kOpening ? "Opening" : "Least") + names[int(std::get<1>(info.param))];
}

// A page at a size.
class EveryPage : public PageScrollTest, public ::testing::WithParamInterface<std::tuple<QSize, SidePanel::Page>> {};

TEST_P(EveryPage, ShowsItsLastControlsWholeOnceTurnedToItsEnd) {
    const auto [size, page] = GetParam();
    loadShortTake();
    SidePanel& panel = make<SidePanel>(realPages());
    fill(page);
    test::renderWidget(panel, QSizeF(size));
    ASSERT_EQ(panel.page(), page);
    QWidget* last = lastControl(*panel.currentPage());
    ASSERT_NE(last, nullptr);
    wheelToTheEnd(panel);
    test::renderWidget(panel, QSizeF(size));
    EXPECT_TRUE(wholeInView(last, panel)) << last->metaObject()->className() << " "
                                          << last->accessibleName().toStdString();
    // Whatever overflows says so, and only that.
    for (QAbstractScrollArea* area : panel.currentPage()->findChildren<QAbstractScrollArea*>()) {
        auto* indicator = area->findChild<ScrollIndicator*>(QString(), Qt::FindDirectChildrenOnly);
        if (!indicator) continue;  // a text field's own
        EXPECT_EQ(indicator->isVisibleTo(&panel),
                  area->isVisibleTo(&panel) && area->verticalScrollBar()->maximum() > 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SidePanel, EveryPage,
    ::testing::Combine(::testing::Values(kOpening, kLeast),
                       ::testing::Values(SidePanel::Page::clip, SidePanel::Page::captions, SidePanel::Page::languages,
                                         SidePanel::Page::music, SidePanel::Page::batchResults,
                                         SidePanel::Page::checkList)),
    pageName);

TEST_F(PageScrollTest, TheClipPageOfAShortTakeScrollsWithAnIndicatorAndAFittingPageHasNone) {
    loadShortTake();
    SidePanel& panel = make<SidePanel>(realPages());
    test::renderWidget(panel, QSizeF(kLeast));
    auto* page = qobject_cast<PageScroll*>(panel.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->scrolls()) << "the plan list's rows reach below the column";
    auto* indicator = page->findChild<ScrollIndicator*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isVisible());

    // A thin capsule at the right edge, lighter than the backdrop beside it, that moves down as the
    // page does.
    QImage image = test::renderWidget(panel, QSizeF(kLeast));
    QRectF thumb = indicator->thumbRect().translated(page->mapTo(&panel, QPoint(0, 0)));
    EXPECT_LE(thumb.width(), 4);
    EXPECT_NEAR(thumb.right(), page->mapTo(&panel, QPoint(page->width(), 0)).x() - ScrollIndicator::kInset, 1);
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, thumb.center()), Theme::tertiary(), 6));
    EXPECT_LT(test::pixelAt(image, thumb.center() - QPointF(6, 0)).alpha(), 10) << "nothing beside it";
    const qreal top = thumb.top();
    wheelToTheEnd(panel);
    EXPECT_EQ(page->verticalScrollBar()->value(), page->verticalScrollBar()->maximum());
    image = test::renderWidget(panel, QSizeF(kLeast));
    thumb = indicator->thumbRect().translated(page->mapTo(&panel, QPoint(0, 0)));
    EXPECT_GT(thumb.top(), top);
    EXPECT_NEAR(thumb.bottom(), page->mapTo(&panel, QPoint(0, page->height())).y() - ScrollIndicator::kInset, 1);

    // The music tab without a song fits: no indicator, and the wheel moves nothing.
    model().setPanel(Panel::music);
    test::renderWidget(panel, QSizeF(kLeast));
    EXPECT_TRUE(overflowing(*panel.currentPage()).empty());
    for (auto* shown : panel.currentPage()->findChildren<ScrollIndicator*>()) EXPECT_FALSE(shown->isVisibleTo(&panel));
}

TEST_F(PageScrollTest, ANewCaptionBelowTheFoldComesIntoViewWithTheKeyboard) {
    loadShortTake();
    SidePanel& panel = make<SidePanel>(realPages());
    fill(SidePanel::Page::captions);
    QWidget& frame = window(panel, kLeast);
    // At the end of the preview: the new caption is the list's last row, out of sight.
    model().setPlayhead(11.9);
    model().addCaption();
    settle();
    auto* captions = test::findChild<CaptionsPanel>(panel);
    ASSERT_NE(captions, nullptr);
    const auto rows = captions->rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [](CaptionRow* r) { return r->isSelected(); });
    ASSERT_NE(row, rows.end());
    ASSERT_EQ(row, rows.end() - 1);
    QLineEdit* field = (*row)->field();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
    // With its whole row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(wholeInView(*row, panel)); }, 2000)) << wholeInView(*row, panel);
    // All of "New caption" is selected: typing replaces it.
    EXPECT_EQ(field->selectedText(), QStringLiteral("New caption"));
    test::renderWidget(frame, QSizeF(kLeast));
}

}  // namespace
}  // namespace reelsmith::testing
