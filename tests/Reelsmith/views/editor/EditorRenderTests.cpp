// The whole editor over a real take: the library loads a small ffmpeg-made recording, renders its
// still and filmstrip, and the editor is drawn at pixel ratio 2 (the PNGs land in renders/).
#include <gtest/gtest.h>

#include <QApplication>

#include "Reelcore/render/LivePreview.h"
#include "Reelsmith/editor/ClipSection.h"
#include "Reelsmith/editor/EditorView.h"
#include "Reelsmith/editor/Hero.h"
#include "Reelsmith/editor/PreviewStage.h"
#include "Reelsmith/editor/TrimBar.h"
#include "Reelsmith/theme/Theme.h"
#include "model/LibraryFixture.h"
#include "support/RenderWidget.h"

namespace reelsmith::testing {
namespace {

class EditorOnARealTake : public ::testing::Test {
protected:
    RealServices real;
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(real.services, false);

    ~EditorOnARealTake() override { model.reset(); }
};

TEST_F(EditorOnARealTake, DrawsTheTakeItsPlanAndItsClips) {
    real.settings->values.insert(QStringLiteral("introSeen"), true);
    const auto take = recording("ScreenRecording-editor.mp4", 660, 1434, 4, 30);
    ASSERT_TRUE(loadAndWait(*model, take));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->still() && !model->filmstrip().empty(); }, patience));

    EditorView editor(*model);
    test::renderWidget(editor, {1000, 559});
    // The stage tells the model its screen's room; the next still comes drawn at that size, in the
    // form the stage paints as it is.
    const reelcore::PixelSize room = editor.stage()->screenPixels();
    EXPECT_EQ(model->stagePixels(), room);
    const reelcore::PixelSize fitted = reelcore::LivePreviewPlayback::fittedSize({886, 1920}, room);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& still = model->still();
            return still && still->width == fitted.width && still->height == fitted.height;
        },
        patience));
    const QImage image = test::renderWidget(editor, {1000, 559});
    EXPECT_EQ(editor.stage()->shownStill(), model->still());
    EXPECT_EQ(editor.sidePanel()->hero()->shownTitle(), "15.0 s preview") << "padded to 15 s";
    EXPECT_EQ(editor.stage()->captionText(), "886 × 1920");

    // The still fills the screen: the test pattern's colours, not black.
    const QRectF screen = editor.stage()->screenRect().translated(editor.stage()->pos());
    const QColor middle = test::pixelAt(image, screen.center());
    EXPECT_GT(middle.red() + middle.green() + middle.blue(), 60);
    EXPECT_EQ(editor.stage()->width(), EditorView::kStageWidth);
    EXPECT_EQ(editor.stage()->x(), EditorView::kStageLeading);

    // Cut in two and on the captions tab, drawn again for a look.
    model->setPlayhead(2);
    model->splitClip();
    ASSERT_EQ(model->clips().size(), 2u);
    test::renderWidget(editor, {1000, 559});
    model->setPanel(AppModel::Panel::captions);
    test::renderWidget(editor, {1000, 559});
    EXPECT_EQ(editor.stage()->captionText(), "Click to add a tap at 0:02.00");
}

}  // namespace
}  // namespace reelsmith::testing
