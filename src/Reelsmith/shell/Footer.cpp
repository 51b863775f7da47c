/*
 * Keeps a row of buttons, a progress bar and an update notice in step with the model. The
 * constructor wires clicks to their actions and a set of model signals to refresh, which decides
 * what is shown and enabled and then calls relayout. Relayout, also run on resize, places only the
 * widgets that are not hidden, so visibility has to be settled first. The update link's title is
 * the exception: refresh stores the version and help text, and relayout cuts the title to the gap
 * left between the two groups.
 */
#include "Reelsmith/shell/Footer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/shell/ProgressBar.h"
#include "Reelsmith/shell/UrlOpener.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

using Kind = AppModel::Phase::Kind;

// What the update link's title says before the version.
QString updatePrefix() { return QStringLiteral("Update to "); }

QStringList keys(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* name : names) list << QString::fromUtf8(name);
    return list;
}

}  // namespace

Footer::Footer(AppModel& model, std::shared_ptr<UrlOpener> urls, QWidget* parent)
    : QWidget(parent),
      model_(model),
      urls_(std::move(urls)),
      open_(new QuietButton(QStringLiteral("Open"), keys({"⌘", "O"}), this)),
      save_(new QuietButton(QStringLiteral("Save"), keys({"⌘", "S"}), this)),
      record_(new QuietButton(ButtonLabel{.title = QStringLiteral("Record"), .keys = keys({"⌘", "R"}),
                                          .dot = Theme::record()},
                              this)),
      update_(new QuietButton(ButtonLabel{.symbol = QStringLiteral("arrow.down.circle.fill"),
                                          .symbolSize = 11,
                                          .symbolColor = Theme::note(),
                                          .spacing = 6},
                              this)),
      status_(new TextLabel(QString(), Theme::caption(), Theme::secondary(), this)),
      progress_(new ProgressBar(this)),
      cancel_(new QuietButton(QStringLiteral("Cancel"), {}, this)),
      reveal_(new QuietButton(QStringLiteral("Show in Folder"), keys({"⌘", "⇧", "R"}), this)),
      export_(new PrimaryButton(QStringLiteral("Export"), keys({"⌘", "E"}), this)) {
    status_->setMaximumLines(1);
    open_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save_->setToolTip(QStringLiteral("Save captions, trim and languages as a project file for reelcut render"));
    record_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    reveal_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    export_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));

    // The model is the context object of these connections, so they end when it is destroyed. The
    // handlers touch no widget: what a click alters comes back through the model signals connected
    // below.
    connect(open_, &QAbstractButton::clicked, &model_, [this] { model_.showOpenPanel(); });
    connect(save_, &QAbstractButton::clicked, &model_, [this] { model_.saveProject(); });
    connect(record_, &QAbstractButton::clicked, &model_, [this] { model_.startRecording(); });
    connect(cancel_, &QAbstractButton::clicked, &model_, [this] {
        // Only asks: the model ends the export and goes back to editing itself.
        if (const auto& task = model_.exportTask()) task->cancel();
    });
    connect(reveal_, &QAbstractButton::clicked, &model_, [this] { model_.revealOutput(); });
    connect(export_, &QAbstractButton::clicked, &model_, [this] { model_.exportPreview(); });
    // Both are checked, as the address is absent without a usable update and the opener may be
    // null.
    connect(update_, &QAbstractButton::clicked, this, [this] {
        if (updateUrl_ && urls_) urls_->open(*updateUrl_);
    });

    for (auto signal : {&AppModel::modeChanged, &AppModel::phaseChanged, &AppModel::sourceURLChanged,
                        &AppModel::availableUpdateChanged, &AppModel::updateStatusChanged,
                        &AppModel::stringsChanged, &AppModel::socialChanged, &AppModel::planChanged})
        connect(&model_, signal, this, &Footer::refresh);
    // The signals report changes only, so the first state is read here.
    refresh();
}

QString Footer::exportTitle(const AppModel& model) {
    // Three languages with the social version make 3 * 2 = 6, "Export 6 files"; a single language
    // without it, or none at all, keeps the plain title.
    const size_t files = model.exportLocales().size() * (model.social() ? 2 : 1);
    if (files < 2) return QStringLiteral("Export");
    return QStringLiteral("Export %1 files").arg(files);
}

QString Footer::updateTitle(qreal width) const {
    const QString prefix = updatePrefix();
    // A copy of the link's label, so that candidate titles are measured without touching the
    // button.
    ButtonLabel label = update_->label();
    auto widthOf = [&](const QString& title) {
        label.title = title;
        return 2 * QuietButton::kPadding + label.measure(Theme::label()).width();
    };
    const QString whole = prefix + updateVersion_;
    if (widthOf(whole) <= width) return whole;
    // As much of the version as fits: measured whole, since a cut changes the kerning at its seam.
    qreal room = width - widthOf(prefix);
    QString title = prefix + Theme::label().elided(updateVersion_, room);
    // Gives up one point at a time until the measured title fits; the second test ends the loop
    // when no room is left for the version.
    while (widthOf(title) > width && room > 0) {
        room -= 1;
        title = prefix + Theme::label().elided(updateVersion_, room);
    }
    return title;
}

std::optional<QUrl> Footer::updateAddress(const reelcore::UpdateFeed& feed) {
    // StrictMode refuses a malformed address, where the default mode would try to repair it. QUrl
    // lower-cases the scheme, so one written in capitals still passes the comparison below.
    const QUrl url(QString::fromStdString(feed.url), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void Footer::refresh() {
    const bool make = model_.mode() == AppModel::Mode::make;
    const AppModel::Phase& phase = model_.phase();
    const Kind kind = phase.kind();
    const bool editing = kind == Kind::editing, exported = kind == Kind::exported, exporting = phase.isExporting();

    // Needs a source as well as the right phase: in any phase but editing and exported the button
    // is hidden.
    save_->setVisible(make && model_.sourceURL() && (editing || exported));
    record_->setVisible(make && kind != Kind::recording);
    // Stays in sight during an export but cannot be pressed, unlike Save, which disappears.
    record_->setEnabled(!exporting);
    progress_->setVisible(make && exporting);
    progress_->setFraction(phase.fraction());
    cancel_->setVisible(make && exporting);
    reveal_->setVisible(make && exported);
    export_->setVisible(make && (editing || exported));
    // Visibility follows the phase, this follows the plan: the button can be in sight yet disabled
    // while there is none.
    export_->setEnabled(model_.plan().has_value());
    export_->setTitle(exported ? QStringLiteral("Export again") : exportTitle(model_));

    // Cleared first, so that an update that is gone, or whose address is refused, hides the link
    // instead of leaving the old one.
    updateUrl_.reset();
    if (const auto& feed = model_.availableUpdate()) updateUrl_ = updateAddress(*feed);
    update_->setVisible(updateUrl_.has_value());
    if (updateUrl_) {
        const auto& feed = *model_.availableUpdate();
        // The title, cut to the room it gets, is set when the row is laid out.
        updateVersion_ = QString::fromStdString(feed.version);
        updateHelp_ = feed.notes ? QString::fromStdString(*feed.notes) : QStringLiteral("Download the new version");
    }
    const auto& status = model_.updateStatus();
    status_->setText(status.value_or(QString()));
    // The link wins over the status, so at most one of the two notices is laid out.
    status_->setVisible(!updateUrl_ && status.has_value());
    relayout();
}

void Footer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// One row: the file actions from the left, the export controls and the notice before them from
// the right, each vertically centred and kSpacing apart. The progress bar's widget reaches beyond
// its bar by the glow's margin; the row spaces the bar itself.
void Footer::relayout() {
    const int h = height();
    int x = kPadding;
    for (QWidget* w : {static_cast<QWidget*>(open_), static_cast<QWidget*>(save_), static_cast<QWidget*>(record_)}) {
        // isHidden() tells what setVisible() asked for, while isVisible() stays false until the
        // window is shown; the row therefore comes out right even when laid out before that.
        if (w->isHidden()) continue;
        const QSize size = w->sizeHint();
        w->setGeometry(x, (h - size.height()) / 2, size.width(), size.height());
        x += size.width() + kSpacing;
    }

    // The right edge for the next item, moving left. At width 1000 it starts at 988; a button 100
    // wide goes at 888 and the edge moves to 884.
    int right = width() - kPadding;
    auto placeFromRight = [&](QWidget* w, QSize size, QMargins outside = {}) {
        if (w->isHidden()) return;
        const QRect item(right - size.width(), (h - size.height()) / 2, size.width(), size.height());
        w->setGeometry(item.marginsAdded(outside));
        right = item.left() - kSpacing;
    };
    placeFromRight(export_, export_->sizeHint());
    placeFromRight(reveal_, reveal_->sizeHint());
    placeFromRight(cancel_, cancel_->sizeHint());
    const int m = int(ProgressBar::kGlowMargin);
    placeFromRight(progress_, QSize(int(kProgressWidth), int(ProgressBar::kHeight)), QMargins(m, m, m, m));
    if (!update_->isHidden()) {
        // A long version is cut rather than push the buttons beside it out; the whole title, and
        // the notes, show under the pointer.
        const QString title = updateTitle(std::min<qreal>(kUpdateMaxWidth, right - x));
        // Set before sizeHint() is taken below, so that the link is placed at the width of its cut
        // title.
        update_->setTitle(title);
        const QString whole = updatePrefix() + updateVersion_;
        update_->setToolTip(title == whole ? updateHelp_ : whole + u'\n' + updateHelp_);
        update_->setAccessibleName(whole);
    }
    placeFromRight(update_, update_->sizeHint());
    if (!status_->isHidden()) {
        // The status keeps 10 points either side, and the room the left side leaves.
        const int room = std::max(right - kStatusPadding - (x + kStatusPadding), 0);
        const int width = std::min(status_->sizeHint().width(), room);
        const int height = status_->sizeHint().height();
        status_->setGeometry(right - kStatusPadding - width, (h - height) / 2, width, height);
    }
}

void Footer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Translucent, so it darkens what lies behind the bar instead of covering it.
    painter.fillRect(QRectF(rect()), QColor::fromRgbF(0, 0, 0, 0.16f));
    painter.fillRect(QRectF(0, 0, width(), 1), Theme::hairline());
}

}  // namespace reelsmith
