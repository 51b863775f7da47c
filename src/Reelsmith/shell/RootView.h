#pragma once

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/Backdrop.h"

class QMimeData;

namespace reelsmith {

class ErrorBanner;
class Footer;
class TopBar;
class UrlOpener;

// The whole content of the window, and what the screenshot mode renders: the backdrop, the top
// bar, a rule, the main area with the error banner floating over its bottom, the footer, the
// welcome overlay over everything and, while a drag of files is over the window, a dashed drop
// frame. The main area follows the model's mode and phase; it is made anew only when its kind
// changes, so a screen's own state lives exactly as long as the model stays in that kind. Files
// dropped anywhere on the window go to the model.
//
// The screens of the main area and the welcome overlay come from factories, so that they can be
// built apart; without one, the main area shows a plain placeholder (the check mode its drop
// prompt) and there is no overlay.
class RootView : public QWidget, public GlowHost {
    Q_OBJECT
public:
    // Makes a screen for the model, as a child of `parent`.
    using ScreenFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;

    struct Screens {
        // The make mode with a recording: editing, exporting, exported.
        ScreenFactory editor;
        // The check mode, in every phase.
        ScreenFactory check;
        // The make mode while recording.
        ScreenFactory recording;
        // The welcome overlay. It is made the first time the model's `showIntro` is true and is
        // then laid over the whole view; from then on it shows and hides itself by `showIntro`
        // (so that it can fade out), and the view keeps it covering everything but the drop frame.
        ScreenFactory intro;
    };

    // What the main area shows.
    enum class MainArea { prompt, recording, editor, check };
    static MainArea mainAreaFor(AppModel::Mode mode, const AppModel::Phase& phase);

    // `urls` opens the footer's update link; without one, the desktop's handler does.
    explicit RootView(AppModel& model, Screens screens = {}, std::shared_ptr<UrlOpener> urls = {},
                      QWidget* parent = nullptr);

    AppModel& model() const { return model_; }
    MainArea mainAreaKind() const { return kind_; }
    QWidget* mainArea() const { return mainArea_; }
    // The main area's place: between the rule under the top bar and the footer.
    QRect mainAreaRect() const;
    TopBar* topBar() const { return topBar_; }
    Footer* footer() const { return footer_; }
    ErrorBanner* banner() const { return banner_; }
    // The welcome overlay, once made.
    QWidget* intro() const { return intro_; }
    QWidget* dropFrame() const { return dropFrame_; }
    bool isDropTargeted() const;

    // The file a drag or drop carries: its first local file; nothing when it has none.
    static std::optional<std::filesystem::path> droppedFile(const QMimeData* data);

    void glowSourceChanged(GlowSource* source) override;
    // How many times the backdrop image has been made.
    int backdropsMade() const { return backdrop_.imagesMade(); }

    // The size the window's content opens at, and the least it can be made.
    QSize sizeHint() const override { return kOpeningSize; }
    static constexpr QSize kOpeningSize{1000, 660};
    static constexpr QSize kMinimumSize{940, 640};

    static constexpr int kRuleHeight = 1;
    static constexpr qreal kDropFrameInset = 10;
    static constexpr qreal kDropFrameRadius = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void switchMainArea();
    QWidget* makeMainArea(MainArea kind);
    void followIntro();
    void setDropTargeted(bool targeted);
    void relayout();
    void restack();

    AppModel& model_;
    Screens screens_;
    TopBar* topBar_;
    Footer* footer_;
    ErrorBanner* banner_;
    QWidget* dropFrame_;
    QPointer<QWidget> mainArea_;
    QPointer<QWidget> intro_;
    MainArea kind_ = MainArea::prompt;
    QList<QPointer<GlowSource>> glowSources_;
    BackdropImage backdrop_;
};

}  // namespace reelsmith
