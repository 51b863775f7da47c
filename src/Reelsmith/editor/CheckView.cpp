#include "Reelsmith/editor/CheckView.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Reelsmith/editor/CheckList.h"
#include "Reelsmith/editor/PlacingWidget.h"
#include "Reelsmith/editor/Verdicts.h"
#include "Reelsmith/theme/Backdrop.h"
#include "Reelsmith/theme/DropPrompt.h"
#include "Reelsmith/theme/FitOrScroll.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

using reelcore::PreflightReport;

namespace {

constexpr qreal kTitleGap = 4;       // between the title and the subtitle
constexpr qreal kButtonGap = 8;      // between the title block and the button
constexpr qreal kGlow = 200;
constexpr qreal kGlowShift = 40;     // the glow's frame starts this far left of the title

const Font& titleFont() {
    static const Font f = Theme::hero().withTracking(-1);
    return f;
}

// The verdict over the list: the title block on the left, "Fix in editor" at the right, both
// resting on the row's bottom edge.
class CheckHeader : public PlacingWidget {
public:
    explicit CheckHeader(PrimaryButton* button) : PlacingWidget({button}), button_(button) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(rowHeight())));
    }

    const QString& title() const { return title_; }
    const QString& subtitle() const { return subtitle_; }
    // `name` is the checked file's, which leads the subtitle.
    void setTexts(const QString& title, const QString& subtitle, const QString& name) {
        title_ = title;
        subtitle_ = subtitle;
        name_ = name;
        setAccessibleName(title_);
        setAccessibleDescription(subtitle_);
        update();
    }

    QRectF subtitleRect() const {
        const QRectF block = blockRect();
        return {block.left(), block.top() + titleFont().lineHeight() + kTitleGap, block.width(),
                Theme::label().lineHeight()};
    }
    // The subtitle as drawn: too long, the file's name loses its middle (its extension stays) so
    // that the sizes after it show whole; narrower still, the line loses its end.
    QString subtitleLine() const {
        const Font& font = subtitleFont();
        const qreal width = subtitleRect().width();
        if (font.advance(subtitle_) <= width || !subtitle_.startsWith(name_)) return font.elided(subtitle_, width);
        const QString rest = subtitle_.mid(name_.size());
        const QString line = font.elided(name_, width - font.advance(rest), Qt::ElideMiddle) + rest;
        return font.advance(line) <= width ? line : font.elided(subtitle_, width);
    }

    static qreal blockHeight() { return titleFont().lineHeight() + kTitleGap + Theme::label().lineHeight(); }
    static qreal rowHeight() { return std::max(blockHeight(), PrimaryButton::kHeight); }
    // The title block, in the header's points.
    QRectF blockRect() const {
        const qreal right = button_->isHidden() ? width() : button_->x() - kButtonGap;
        return {0, height() - blockHeight(), std::max<qreal>(right, 0), blockHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QRectF block = blockRect();
        Verdicts::drawLine(painter, titleFont(), Theme::text(),
                           {block.left(), block.top(), block.width(), titleFont().lineHeight()}, title_);
        painter.setPen(Theme::secondary());
        subtitleFont().draw(painter, subtitleRect(), Qt::AlignLeft | Qt::AlignVCenter, subtitleLine());
    }

    // A cut subtitle shows whole under the pointer.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            const bool cut = subtitleLine() != subtitle_;
            Verdicts::showHelp(static_cast<QHelpEvent*>(event), this,
                               Verdicts::helpAt({{cut ? subtitle_ : QString(), subtitleRect()}},
                                                static_cast<QHelpEvent*>(event)->pos()));
            return true;
        }
        return PlacingWidget::event(event);
    }

    void place() override {
        const QSize size = button_->sizeHint();
        button_->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
        update();
    }

private:
    // It leads with the checked file's name, as the disk has it.
    static const Font& subtitleFont() {
        static const Font f = Theme::label().asWritten();
        return f;
    }

    PrimaryButton* button_;
    QString title_;
    QString subtitle_;
    QString name_;
};

// The report's column, at most 680 points wide at the top centre, with the verdict's glow behind
// the title. The list gets the height that is left and scrolls within it.
class ReportArea : public PlacingWidget {
public:
    ReportArea(CheckHeader* header, CheckList* list)
        : PlacingWidget({header, list}), header_(header), list_(list), glows_(new GlowSource(this)) {}

    CheckHeader* header() const { return header_; }
    void setGlow(const QColor& color) {
        glow_ = color;
        place();
    }
    // Also when the list's rows change.
    void place() override {
        const int column = std::max(std::min(CheckView::kMaxWidth, width() - 2 * CheckView::kHorizontal), 0);
        const int left = (width() - column) / 2;
        header_->setGeometry(left, CheckView::kVertical, column, header_->height());
        const int top = header_->geometry().bottom() + 1 + CheckView::kSpacing;
        const int room = std::max(height() - CheckView::kVertical - top, 0);
        list_->setGeometry(left, top, column, std::min(list_->scrollView()->contentHeight(column), room));
        // The window's backdrop paints the halo, so that it may spread beyond this screen.
        const QRectF block = header_->blockRect().translated(header_->pos());
        glows_->setGlows({Glow{QPointF(block.left() - kGlowShift + kGlow / 2, block.center().y()), glow_, kGlow}});
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        glows_->paintUnhosted(painter);
    }

private:
    CheckHeader* header_;
    CheckList* list_;
    GlowSource* glows_;
    QColor glow_;
};

}  // namespace

CheckView::CheckView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    fixButton_ = new PrimaryButton(QStringLiteral("Fix in editor"), {QStringLiteral("⌘"), QStringLiteral("F")});
    // A button's shortcut works only while the button is shown and enabled.
    fixButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(fixButton_, &PrimaryButton::clicked, &model_, &AppModel::fixCheckedFile);
    list_ = new CheckList;
    report_ = new ReportArea(new CheckHeader(fixButton_), list_);

    prompt_ = DropPrompt::forChecking(model_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(prompt_);
    layout->addWidget(report_);

    connect(&model_, &AppModel::checkReportChanged, this, &CheckView::refresh);
    refresh();
}

QWidget* CheckView::header() const { return static_cast<ReportArea*>(report_)->header(); }
QString CheckView::titleText() const { return static_cast<ReportArea*>(report_)->header()->title(); }
QString CheckView::subtitleText() const { return static_cast<ReportArea*>(report_)->header()->subtitle(); }
QString CheckView::subtitleLine() const { return static_cast<ReportArea*>(report_)->header()->subtitleLine(); }
QRectF CheckView::subtitleRect() const { return static_cast<ReportArea*>(report_)->header()->subtitleRect(); }

QString CheckView::title(const PreflightReport& report) {
    if (report.passed()) return QStringLiteral("Ready to upload");
    return Verdicts::counted(qsizetype(report.failures().size()), QStringLiteral("problem"));
}

QString CheckView::subtitle(const PreflightReport& report) {
    QStringList names;
    for (const std::string& id : report.matchedTargets)
        if (const auto target = reelcore::PreviewTarget::named(id)) names << QString::fromStdString(target->name);
    return Verdicts::fileName(report.media.url) + QStringLiteral(" · ") +
           (names.isEmpty() ? QStringLiteral("no accepted size") : names.join(QStringLiteral(", ")));
}

bool CheckView::canFix(const PreflightReport& report) { return !report.passed() && report.media.video.has_value(); }

void CheckView::refresh() {
    const auto& report = model_.checkReport();
    prompt_->setVisible(!report);
    report_->setVisible(bool(report));
    if (!report) {
        fixButton_->hide();
        return;
    }
    auto* area = static_cast<ReportArea*>(report_);
    area->header()->setTexts(title(*report), subtitle(*report), Verdicts::fileName(report->media.url));
    fixButton_->setVisible(canFix(*report));
    area->setGlow(report->passed() ? Theme::pass() : Theme::fail());
    list_->setResults(report->results);
    area->place();
}

}  // namespace reelsmith
