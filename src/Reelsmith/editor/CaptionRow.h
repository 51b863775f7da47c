#pragma once

#include <QRectF>
#include <QWidget>

#include "Reelcore/model/Overlays.h"

class QLineEdit;

namespace reelsmith {

class AppModel;
class QuietButton;
class SegmentedTabs;

// One caption in the captions panel's list, 50 points high: a tile that turns into a warning when
// the caption check found a problem in the preview language; the caption's text over a detail
// line (its first warning, or its place and length on the preview's clock); the card's position
// (top or bottom); and a button that removes the caption. A click selects the caption.
//
// Selected (and not in the screenshot mode), the text is a field (TextField) that writes every
// keystroke into the model at once; the click that selects the row puts the cursor in it. The list keeps one row per caption for as long as the caption exists and
// hands it the model's copy after each change, so a field being typed in keeps its focus and its
// cursor.
class CaptionRow : public QWidget {
    Q_OBJECT
public:
    CaptionRow(AppModel& model, reelcore::Caption caption, bool selected, QWidget* parent = nullptr);

    const reelcore::Caption& caption() const { return caption_; }
    bool isSelected() const { return selected_; }
    // Shows the model's caption (after a change) and whether it is the selection.
    void setCaption(reelcore::Caption caption, bool selected);
    // Gives the field the keyboard with all its text selected, so that typing replaces it (a new
    // caption's "New caption"); nothing unless the row is being edited.
    void beginTyping();

    // The caption check found a problem of this caption in the preview language.
    bool isWarned() const;
    // Whether the title is the text field: when selected, unless the text is longer than the
    // field can hold.
    bool isEditing() const;
    // The title as drawn when it is not the field (the start of a very long text).
    QString title() const;
    // The detail line.
    QString detail() const;

    QLineEdit* field() const { return field_; }
    SegmentedTabs* positionTabs() const { return positionTabs_; }
    QuietButton* removeButton() const { return remove_; }
    QRectF tileRect() const;
    QRectF titleRect() const;
    QRectF detailRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kHeight = 50;
    static constexpr qreal kTile = 22;
    static constexpr qreal kSpacing = 10;
    static constexpr qreal kLeading = 12;
    static constexpr qreal kTrailing = 4;
    static constexpr qreal kMinimumGap = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();
    void refresh();

    AppModel& model_;
    reelcore::Caption caption_;
    bool selected_ = false;
    bool pressed_ = false;
    QLineEdit* field_;
    SegmentedTabs* positionTabs_;
    QuietButton* remove_;
};

}  // namespace reelsmith
