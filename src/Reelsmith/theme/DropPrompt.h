#pragma once

#include <QString>
#include <QWidget>

namespace reelsmith {

class AppModel;
class GlowSource;
class IconTile;
class PrimaryButton;
class QuietButton;
class Spinner;
class TextLabel;

// The empty state of a screen that needs a file: a halo with an icon tile, a title, a message,
// the buttons that start the work without dragging ("Record Simulator", "Choose file…"), a line
// about the running Simulator and, while a file loads, a spinner; one column centred in the whole
// area, inside a dashed border that shows where to drop. Files are dropped on the window, not on
// the prompt. `showsRecord` adds the recording button and the Simulator line. The key caps are
// a picture: the footer's buttons hold the shortcuts.
class DropPrompt : public QWidget {
    Q_OBJECT
public:
    DropPrompt(const QString& symbol, const QString& title, const QString& message, AppModel& model,
               bool showsRecord, QWidget* parent = nullptr);

    // The two prompts: the root view's while nothing is loaded in the make mode, and the check
    // screen's while no file has been checked.
    static DropPrompt* forMaking(AppModel& model, QWidget* parent = nullptr);
    static DropPrompt* forChecking(AppModel& model, QWidget* parent = nullptr);

    bool showsRecord() const { return showsRecord_; }
    // The dashed border: the area inset by kFrameInset.
    QRectF frameRect() const;
    // Where the emblem's tile sits, and the halo behind it.
    QRectF emblemRect() const;

    IconTile* tile() const { return tile_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* messageLabel() const { return message_; }
    // Absent without `showsRecord`.
    PrimaryButton* recordButton() const { return record_; }
    QuietButton* chooseButton() const { return choose_; }
    TextLabel* simulatorLine() const { return simulator_; }
    Spinner* spinner() const { return spinner_; }

    // The Simulator line for the booted devices' first name and runtime, or for none.
    static QString simulatorText(const AppModel& model);

    static constexpr qreal kFrameInset = 22;
    static constexpr qreal kFrameRadius = 16;
    static constexpr qreal kSpacing = 18;
    static constexpr qreal kEmblemHeight = 80;
    static constexpr qreal kTileSize = 58;
    static constexpr qreal kGlowSize = 220;
    static constexpr qreal kMessageWidth = 400;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayout();

    AppModel& model_;
    bool showsRecord_;
    GlowSource* glows_;
    IconTile* tile_;
    TextLabel* title_;
    TextLabel* message_;
    PrimaryButton* record_ = nullptr;
    QuietButton* choose_;
    TextLabel* simulator_ = nullptr;
    Spinner* spinner_;
    QRectF emblem_;
};

}  // namespace reelsmith
