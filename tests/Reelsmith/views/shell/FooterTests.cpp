// The footer: which buttons each state shows, the export titles, the shortcuts that work only
// while their button is on screen and enabled, and the update notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <functional>

#include "Reelsmith/shell/Footer.h"
#include "Reelsmith/shell/ProgressBar.h"
#include "Reelsmith/shell/RootView.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"
#include "support/CaptionTables.h"
#include "support/RenderWidget.h"
#include "views/editor/PageFixture.h"
#include "views/shell/ShellFixture.h"

namespace reelsmith::testing {
namespace {

using Phase = AppModel::Phase;
using Mode = AppModel::Mode;

// These tests drive a model through loading, editing, exporting and recording, then read the
// result back from a live footer: its visible buttons, their order, titles and geometry. The base
// fixture supplies the model, its fakes and `urls`, and `peer()` sets a phase directly where the
// real work behind it is not wanted. Effects outside the footer are counted in the fakes' call log
// or in the list of opened links. Geometry is read after the footer has been rendered at a fixed
// size, and shortcuts are pressed in an active root window.
class FooterTest : public ShellTest {
protected:
    // The temporary folder is a member, so it exists before this body runs and hands its path on.
    FooterTest() {
        fakes.batch->layOutJobs = true;
        fakes.places->movies = movies.path().toStdString();
    }

    // The titles of the footer's buttons on screen, left to right; a disabled one in brackets.
    static QStringList shown(const Footer& footer) {
        std::vector<const LabelButton*> buttons;
        // The search covers nested children and its order need not match the screen, hence the
        // sort by x. `isVisibleTo` tells whether a button would show along with the footer, so the
        // list also works before the footer itself is on screen.
        for (const LabelButton* b : footer.findChildren<const LabelButton*>())
            if (b->isVisibleTo(&footer)) buttons.push_back(b);
        std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        QStringList titles;
        for (const LabelButton* b : buttons) {
            // A button without a title is listed by its accessible name, so it cannot leave an
            // empty entry.
            const QString title = b->title().isEmpty() ? b->accessibleName() : b->title();
            titles << (b->isEnabled() ? title : '[' + title + ']');
        }
        // The bar is not a `LabelButton`, so the search misses it. It is put in front of "Cancel"
        // by rule, not by its measured position; the layout test checks where it really lies.
        if (footer.progressBar()->isVisibleTo(&footer)) titles.insert(titles.indexOf("Cancel"), "progress");
        return titles;
    }

    // A root view shown as the active window, for shortcuts.
    std::unique_ptr<RootView> activeRoot() {
        auto root = std::make_unique<RootView>(model(), RootView::Screens{}, urls);
        root->resize(1000, 660);
        root->show();
        QApplication::setActiveWindow(root.get());
        // This is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
        return root;
    }

    // A recording whose single clip is too short: loaded, in editing, with no plan.
    void loadWithoutPlan() {
        loadNow("/work/ScreenRecording 1.mov");
        // With padding off, the clip from 0 to 10 yields no plan. The shortcut test later sets 0
        // to 20 under the same setting and gets one.
        model().setPadShortClips(false);
        model().setClips({{0, 10}});
        ASSERT_FALSE(model().plan());
    }

    // Each test has its own fixture object, so each gets a fresh folder, removed when the test
    // ends.
    QTemporaryDir movies;
};

// One footer lives through all the phases, so every expectation also proves that the buttons of
// the state before have gone.
TEST_F(FooterTest, ShowsTheButtonsOfEachState) {
    Footer footer(model(), urls);
    test::renderWidget(footer, {1000, 50});
    EXPECT_EQ(shown(footer), QStringList({"Open", "Record"})) << "nothing loaded";

    loadNow("/work/ScreenRecording 1.mov");
    EXPECT_EQ(shown(footer), QStringList({"Open", "Save", "Record", "Export"})) << "editing";

    model().exportPreview();
    ASSERT_TRUE(model().phase().isExporting());
    EXPECT_EQ(shown(footer), QStringList({"Open", "[Record]", "progress", "Cancel"})) << "exporting";
    test::renderWidget(footer, {1000, 50});

    // Check mode hides even the progress and Cancel, although the export keeps running. The switch
    // back to make mode below is needed for the later phases to show their buttons.
    model().setMode(Mode::check);
    EXPECT_EQ(shown(footer), QStringList({"Open"})) << "check mode during an export";
    EXPECT_TRUE(model().phase().isExporting()) << "the export goes on";
    model().setMode(Mode::make);

    peer().setPhase(Phase::exported);
    EXPECT_EQ(shown(footer), QStringList({"Open", "Save", "Record", "Show in Folder", "Export again"}));
    test::renderWidget(footer, {1000, 50});

    peer().setPhase(Phase::recording);
    EXPECT_EQ(shown(footer), QStringList({"Open"})) << "recording";
    peer().setPhase(Phase::loading);
    EXPECT_EQ(shown(footer), QStringList({"Open", "Record"})) << "loading";
}

// The footer is created after the export has started, so it has to take up the current state and
// not just react to changes.
TEST_F(FooterTest, LaysTheRowOutFromBothEnds) {
    loadNow("/work/ScreenRecording 1.mov");
    model().exportPreview();
    Footer footer(model(), urls);
    const QImage image = test::renderWidget(footer, {1000, 50});
    // A button 28 high in a row of 50 is centred at y = (50 - 28) / 2 = 11.
    EXPECT_EQ(footer.openButton()->geometry(), QRect(12, 11, footer.openButton()->width(), 28));
    // `QRect::right()` is the last pixel inside, one less than x plus width: with a margin of 12
    // the button ends at 987.
    EXPECT_EQ(footer.cancelButton()->geometry().right(), 1000 - 12 - 1);
    // `barRect` is relative to the progress bar and is moved into footer coordinates first. Were
    // Cancel 60 wide, it would start at 928 and the bar would span 784 to 924, leaving the gap of
    // 4.
    EXPECT_EQ(footer.progressBar()->barRect().translated(footer.progressBar()->pos()),
              QRectF(1000 - 12 - footer.cancelButton()->width() - 4 - 140, 22, 140, 5));
    // The background and the rule over its top edge.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, {500, 0.5}), test::over(Theme::hairline(), test::black(0.16))));
    // At y 45 the point lies below the buttons, which end at 38, and clear of the rule at the top.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, {500, 45}), test::black(0.16)));
}

// The count is languages times versions: 3 languages with a social version each make 6 files, 3
// without. A single file gets no number, and after an export the title drops the count.
TEST_F(FooterTest, TitlesTheExportByTheFilesItWrites) {
    Footer footer(model(), urls);
    loadNow("/work/ScreenRecording 1.mov");
    EXPECT_EQ(footer.exportButton()->title(), "Export");
    model().setSocial(true);
    EXPECT_EQ(footer.exportButton()->title(), "Export 2 files") << "one language and its social version";
    model().setStrings(strings({"de", "fr", "ja"}));
    EXPECT_EQ(footer.exportButton()->title(), "Export 6 files") << "three languages, each with its social version";
    model().setSocial(false);
    EXPECT_EQ(footer.exportButton()->title(), "Export 3 files");
    peer().setPhase(Phase::exported);
    EXPECT_EQ(footer.exportButton()->title(), "Export again");
}

TEST_F(FooterTest, ShortcutsWorkOnlyWhileTheirButtonIsThereAndEnabled) {
    auto root = activeRoot();
    Footer* footer = root->footer();
    // `filter` keeps every log entry that contains the text, so this counts matching calls since
    // the test began.
    auto calls = [&](const QString& prefix) { return fakes.log->calls().filter(prefix).size(); };

    // Save is absent before a recording is loaded: Ctrl+S does nothing.
    press(root.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(calls("dialogs.save"), 0);

    loadWithoutPlan();
    EXPECT_TRUE(footer->exportButton()->isVisible());
    EXPECT_FALSE(footer->exportButton()->isEnabled());
    press(root.get(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(calls("batch.jobs"), 0) << "no plan: the export button is disabled";
    press(root.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Save needs a loaded recording but no plan, unlike Export.
    EXPECT_EQ(calls("dialogs.save"), 1) << "Save is there now";

    model().setClips({{0, 20}});
    ASSERT_TRUE(model().plan());
    press(root.get(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(calls("batch.jobs"), 1);
    ASSERT_TRUE(model().phase().isExporting());

    // Escape cancels the running export.
    press(root.get(), QKeySequence(Qt::Key_Escape));
    // The task must still be held here, since its cancelled flag is what shows that Escape
    // arrived.
    ASSERT_TRUE(model().exportTask());
    EXPECT_TRUE(model().exportTask()->isCancelled());
    // Record is disabled while exporting.
    const int listings = calls("simulator.bootedDevices");
    // Listing the booted devices is the trace a started recording leaves. The count is compared
    // with the one just before the key press, so earlier listings don't matter.
    press(root.get(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(calls("simulator.bootedDevices"), listings);
}

TEST_F(FooterTest, RecordShortcutBelongsToTheRecordingScreenWhileRecording) {
    auto root = activeRoot();
    const int before = fakes.log->calls().filter("simulator.bootedDevices").size();
    peer().setPhase(Phase::recording);
    press(root.get(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(fakes.log->calls().filter("simulator.bootedDevices").size(), before) << "no second recording starts";

    // Leaving the recording phase brings the button back, and the same shortcut now adds exactly
    // one listing. This shows that the key press itself works and that the unchanged count above
    // came from the phase.
    peer().setPhase(Phase::empty);
    press(root.get(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(fakes.log->calls().filter("simulator.bootedDevices").size(), before + 1) << "Record starts one";
    press(root.get(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(fakes.log->calls().filter("dialogs.open").size(), 1) << "Open is always there";
}

TEST_F(FooterTest, OffersAnUpdateOnlyThroughAnHttpsLink) {
    Footer footer(model(), urls);
    model().setAvailableUpdate(reelcore::UpdateFeed("0.2.0", 3, "https://example.com/Reelsmith-0.2.0.tar.gz",
                                                    std::string("Faster export. <b>x</b>")));
    test::renderWidget(footer, {1000, 50});
    ASSERT_TRUE(footer.updateLink()->isVisible());
    EXPECT_EQ(footer.updateLink()->title(), "Update to 0.2.0");
    EXPECT_EQ(footer.updateLink()->geometry().right(), 1000 - 12 - 1) << "the notice ends the row without export controls";
    // Release notes are shown as typed (tips are plain text).
    EXPECT_EQ(footer.updateLink()->toolTip(), "Faster export. <b>x</b>");
    footer.updateLink()->click();
    // Fatal, because the next line indexes the first entry.
    ASSERT_EQ(urls->opened.size(), 1u);
    EXPECT_EQ(urls->opened[0], QUrl("https://example.com/Reelsmith-0.2.0.tar.gz"));

    // A feed without notes gets a fixed tip in place of the previous one's notes.
    model().setAvailableUpdate(reelcore::UpdateFeed("0.2.1", 4, "https://example.com/0.2.1"));
    EXPECT_EQ(footer.updateLink()->toolTip(), "Download the new version");

    // Each address breaks the rule in its own way: another scheme, no host, no scheme at all, or
    // no address. The link must stay hidden and `updateAddress` must yield nothing for the same
    // feed.
    for (const char* url : {"file:///tmp/Reelsmith.tar.gz", "http://example.com/x", "https:///nohost", "/relative/x",
                            "ftp://example.com/x", "not a url at all"}) {
        model().setAvailableUpdate(reelcore::UpdateFeed("0.3.0", 5, url));
        EXPECT_FALSE(footer.updateLink()->isVisibleTo(&footer)) << url;
        EXPECT_FALSE(Footer::updateAddress(*model().availableUpdate())) << url;
    }
    EXPECT_FALSE(footer.updateStatus()->isVisibleTo(&footer)) << "no status either";

    // Without a link, the last check's status takes the place.
    peer().showUpdateStatus(QStringLiteral("Reelsmith 1.2.3 is the latest"));
    EXPECT_TRUE(footer.updateStatus()->isVisibleTo(&footer));
    EXPECT_EQ(footer.updateStatus()->text(), "Reelsmith 1.2.3 is the latest");
    test::renderWidget(footer, {1000, 50});
    // The status text ends 10 pixels further in than the link does, at 977 instead of 987.
    EXPECT_EQ(footer.updateStatus()->geometry().right(), 1000 - 12 - 10 - 1);
    model().setAvailableUpdate(reelcore::UpdateFeed("0.2.0", 3, "https://example.com/x"));
    EXPECT_FALSE(footer.updateStatus()->isVisibleTo(&footer)) << "a link wins over the status";
    // Still the single click from above: neither the refused links nor the new notice opened
    // anything by themselves.
    EXPECT_EQ(urls->opened.size(), 1u);
}

TEST_F(FooterTest, ALongVersionIsCutAndTheUpdateLinkKeepsItsSize) {
    Footer footer(model(), urls);
    loadNow("/work/ScreenRecording 1.mov");
    const std::string version = "2.0.0-beta.1+build.20240110.abcdef0123456789-nightly-with-a-long-suffix";
    model().setAvailableUpdate(reelcore::UpdateFeed(version, 7, "https://example.com/x", std::string("Faster export.")));
    struct Case {
        const char* name;
        std::function<void()> enter;
        QString rightNeighbour;
    };
    // The order matters, as both cases share one footer: the first uses the editing state left by
    // `loadNow`, the second moves on from there.
    const Case cases[] = {
        {"editing", [] {}, "Export"},
        {"exported", [&] { peer().setPhase(Phase::exported); }, "Show in Folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.enter();
        // Rendering again after the phase change lays the row out anew, with the other neighbour
        // beside the link.
        test::renderWidget(footer, {940, 50});
        const QuietButton* link = footer.updateLink();
        ASSERT_TRUE(link->isVisible());
        EXPECT_LE(link->width(), Footer::kUpdateMaxWidth);
        EXPECT_TRUE(link->title().startsWith(QStringLiteral("Update to 2.0.0"))) << link->title().toStdString();
        EXPECT_TRUE(link->title().endsWith(u'…'));
        // The size hint follows the shortened title, so equal widths mean that the text is cut to
        // fit and not clipped by a squeezed button.
        EXPECT_EQ(link->width(), link->sizeHint().width()) << "the cut title fits its button";
        // Nothing is pushed: the file actions end before it, the export controls begin after it.
        EXPECT_GT(link->x(), footer.recordButton()->geometry().right() + Footer::kSpacing);
        const LabelButton* neighbour = test::findButton(footer, c.rightNeighbour);
        ASSERT_NE(neighbour, nullptr);
        // Adding 1 to `right()` gives the first pixel after the link; exactly one spacing then
        // separates it from its neighbour.
        EXPECT_EQ(link->geometry().right() + 1 + Footer::kSpacing, neighbour->x());
        EXPECT_EQ(footer.exportButton()->geometry().right(), 940 - 12 - 1);
        // The whole version and the notes show under the pointer.
        EXPECT_EQ(link->toolTip(), "Update to " + QString::fromStdString(version) + "\nFaster export.");
    }
}

}  // namespace
}  // namespace reelsmith::testing
