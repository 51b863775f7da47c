#pragma once

#include <QList>
#include <QWidget>

#include "Reelcore/render/BatchRenderer.h"
#include "Reelsmith/editor/DividedRows.h"
#include "Reelsmith/model/AppModel.h"

namespace reelsmith {

class FastlaneCommand;
class FitOrScroll;

// One file of a batch export: its badge (the language's, or a tile for a file without one) in the
// verdict's colour, its name ("German · iPhone"), the file's name or the first rule it breaks, its
// caption warnings and its status ("Ready", "2 problems", "For feeds"). Rows do not react to the
// pointer.
class BatchResultRow : public QWidget {
    Q_OBJECT
public:
    BatchResultRow(reelcore::RenderResult result, int rowHeight, QWidget* parent = nullptr);

    const reelcore::RenderResult& result() const { return result_; }
    void setResult(reelcore::RenderResult result, int rowHeight);

    // Red with a failure, else blue for a social version, else green.
    QColor color() const;
    const QString& title() const { return title_; }
    const QString& detail() const { return detail_; }
    const QString& warningsText() const { return warnings_; }
    const QString& statusText() const { return status_; }
    // The badge's symbol when the job has no language ("megaphone.fill", "checkmark"); empty with one.
    QString tileSymbol() const;

    QRectF badgeRect() const;
    QRectF detailRect() const;
    QRectF statusRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr qreal kEdge = 12;

private:
    void updateTexts();
    qreal columnRight() const;
    qreal warningsLeft() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    reelcore::RenderResult result_;
    QString title_;
    QString detail_;
    QString warnings_;
    QString status_;
    size_t failures_ = 0;
};

// The outcome of an export of two or more files: one row per file in render order, and, for a
// fastlane export, the command that uploads them. Shown whole when it fits, scrolled otherwise.
class BatchResultsList : public QWidget {
    Q_OBJECT
public:
    explicit BatchResultsList(AppModel& model, QWidget* parent = nullptr);

    // "For feeds", "Ready", or the failures counted ("1 problem", "2 problems").
    static QString status(const reelcore::RenderResult& result, size_t failures);
    // 46 points for up to six rows, 42 from seven.
    static int rowHeight(size_t count);

    const QList<BatchResultRow*>& rows() const { return rows_; }
    QList<RowDivider*> dividers() const { return column_->dividers(); }
    // The command box, shown while the model offers a command.
    FastlaneCommand* commandBox() const { return command_; }
    FitOrScroll* scrollView() const { return scroll_; }

private:
    void refresh();
    void refreshCommand();

    AppModel& model_;
    FitOrScroll* scroll_ = nullptr;
    DividedRows* column_ = nullptr;
    KeyedRows<BatchResultRow> keyed_;
    QList<BatchResultRow*> rows_;
    FastlaneCommand* command_ = nullptr;
};

}  // namespace reelsmith
