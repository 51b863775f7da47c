#pragma once

#include <QStringList>
#include <QWidget>

#include "Reelsmith/editor/Verdicts.h"
#include "Reelsmith/model/AppModel.h"

namespace reelsmith {

// One language of the languages panel: its badge (amber with warnings, else green), its English
// name and App Store code, how many of the clip's captions it translates, and its status ("Ready"
// or "5 to fix"). The row the stage shows is highlighted, carries an eye and lists its first three
// warnings under the main line. A click anywhere on the row shows its language on the stage (also
// when it already does, which checks the captions again).
class LocaleRow : public QWidget {
    Q_OBJECT
public:
    LocaleRow(AppModel& model, AppModel::LocaleSummary summary, bool selected, QWidget* parent = nullptr);

    const AppModel::LocaleSummary& summary() const { return summary_; }
    bool isSelected() const { return selected_; }
    // New values from the model; the row keeps its place in the list.
    void setSummary(AppModel::LocaleSummary summary, bool selected);
    // Reads the captions and translations again (the warning texts quote them).
    void refreshTexts();

    // What the row shows.
    const QString& name() const { return name_; }
    const QString& storeCodeText() const { return storeCode_; }
    const QString& storeCodeHelp() const { return storeCodeHelp_; }
    const QString& countText() const { return count_; }
    const QString& statusText() const { return status_; }
    const QStringList& warningLines() const { return warningLines_; }
    QColor badgeColor() const;

    // "de → de-DE", "de-DE" alone, or "not an App Store language".
    static QString storeCode(const AppModel::LocaleSummary& summary);
    static QString storeCodeHelp(const AppModel::LocaleSummary& summary);
    // "3 of 3 captions translated", or "No captions in the clip".
    static QString countLine(const AppModel::LocaleSummary& summary);
    // The caption an issue is about, in the row's language, cut to 28 characters ("" when the
    // caption is gone).
    QString text(const reelcore::CaptionIssue& issue) const;

    // Where the parts lie, in points.
    QRectF badgeRect() const;
    QRectF storeCodeRect() const;
    QRectF statusDotRect() const;
    QRectF eyeRect() const;
    QRectF warningRect(qsizetype index) const;
    // The hover help at a point: the store code's, and the eye's on the shown row.
    Verdicts::Help helpAt(QPointF point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The height of the row of a language, shown on the stage or not.
    static int heightFor(const AppModel::LocaleSummary& summary, bool selected);

    static constexpr qreal kEdge = 12;      // left and right
    static constexpr qreal kVertical = 9;   // top and bottom
    static constexpr qreal kIndent = 36;    // of the warnings, past the badge
    static constexpr int kShownWarnings = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool hasWarnings() const { return warningCount_ > 0; }
    static qreal mainLineHeight();
    qreal nameLineTop() const;
    qreal statusWidth() const;
    qreal statusLeft() const;
    qreal columnRight() const;
    int rowHeight() const;
    void updateTexts();
    void paintSelection(QPainter& painter) const;

    AppModel& model_;
    AppModel::LocaleSummary summary_;
    bool selected_ = false;
    bool pressed_ = false;
    qsizetype warningCount_ = 0;
    QString name_;
    QString storeCode_;
    QString storeCodeHelp_;
    QString count_;
    QString status_;
    QStringList warningLines_;
};

}  // namespace reelsmith
