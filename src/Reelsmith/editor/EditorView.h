#pragma once

#include <QWidget>

#include "Reelsmith/editor/SidePanel.h"
#include "Reelsmith/editor/LivePicture.h"

namespace reelsmith {

class AppModel;
class PreviewStage;

// The screen on which a loaded recording is cut, dressed and exported: the preview stage on the
// left (330 points wide) and the side panel taking the rest. The root view shows it while the
// model is in make mode and editing, exporting or exported.
class EditorView : public QWidget {
    Q_OBJECT
public:
    // What the editor hosts that is built apart: the side panel's pages and the stage's live picture.
    struct Parts {
        SidePanel::Pages pages;
        LivePictureFactory picture;
    };

    explicit EditorView(AppModel& model, const Parts& parts = {}, QWidget* parent = nullptr);

    // The root view's factory for the editor screen.
    static std::function<QWidget*(AppModel&, QWidget*)> factory(Parts parts = {});

    PreviewStage* stage() const { return stage_; }
    SidePanel* sidePanel() const { return sidePanel_; }

    static constexpr int kStageWidth = 330;
    static constexpr int kStageVertical = 22;
    static constexpr int kStageLeading = 26;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PreviewStage* stage_;
    SidePanel* sidePanel_;
};

}  // namespace reelsmith
