#include "Reelsmith/editor/EditorView.h"

#include "Reelsmith/editor/PreviewStage.h"

namespace reelsmith {

EditorView::EditorView(AppModel& model, const Parts& parts, QWidget* parent)
    : QWidget(parent),
      stage_(new PreviewStage(model, parts.picture, this)),
      sidePanel_(new SidePanel(model, parts.pages, this)) {
    setAccessibleName(QStringLiteral("Editor"));
}

std::function<QWidget*(AppModel&, QWidget*)> EditorView::factory(Parts parts) {
    return [parts = std::move(parts)](AppModel& model, QWidget* parent) -> QWidget* {
        return new EditorView(model, parts, parent);
    };
}

// The stage keeps its width and its padding; the side panel (which pads itself) takes the rest.
void EditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int stageRight = kStageLeading + kStageWidth;
    stage_->setGeometry(kStageLeading, kStageVertical, kStageWidth, std::max(0, height() - 2 * kStageVertical));
    sidePanel_->setGeometry(stageRight, 0, std::max(0, width() - stageRight), height());
}

}  // namespace reelsmith
