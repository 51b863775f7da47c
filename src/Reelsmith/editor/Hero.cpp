/*
 * Draws the side panel's headline from the model's present state and keeps it current. Three
 * static functions turn the model into a title, a subtitle and a colour; refresh() runs them on
 * the model's signals, compares the results with what is stored and then repaints, asks for room
 * or moves the glow as needed. Between two preview lengths a QVariantAnimation can run, and
 * shownTitle() then reads its value instead of the stored title. Whether it runs depends on an
 * application-wide event filter that remembers the latest user input. Painting, height and hover
 * help share one line-breaking function, so they agree on where the subtitle is cut.
 */
#include "Reelsmith/editor/Hero.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/Backdrop.h"
#include "Reelsmith/theme/Springs.h"
#include "Reelsmith/theme/TabularText.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"
#include "Reelsmith/theme/ToolTip.h"

namespace reelsmith {

namespace {

using Kind = AppModel::Phase::Kind;

constexpr Springs::Spring kCount{0.5, 0.85};

// The easing curve hands in progress from 0 to 1, which is stretched to the spring's settling time
// and looked up there. The counter's duration comes from the same kCount, so the two have to
// change together.
qreal countCurve(qreal progress) { return Springs::position(kCount, progress * Springs::settleSeconds(kCount)); }

// Built at the first call and then kept, because measuring, the size hints and painting ask for it
// again and again.
const TabularText& titleText() {
    static const TabularText text(Theme::hero().withTracking(Hero::kTracking));
    return text;
}

// File names and plan errors as they come.
const Font& subtitleFont() {
    static const Font f = Theme::label().asWritten();
    return f;
}

// Only 1 gives no ending: "1 problem", but "2 problems".
QString plural(size_t count) { return count == 1 ? QString() : QStringLiteral("s"); }

// Rounds to one decimal, so 12.34 reads "12.3 s preview". The resting title and the counting one
// both come from here, so the last step of a count reads like the title it ends on.
QString lengthTitle(double seconds) { return QString::number(seconds, 'f', 1) + QStringLiteral(" s preview"); }

// Without a path the result is empty, as it is for a path that ends in a separator, whose
// filename() is empty.
QString lastComponent(const std::optional<std::filesystem::path>& url) {
    return url ? QString::fromStdString(url->filename().string()) : QString();
}

size_t rejected(const AppModel& model) {
    const auto& results = model.batchResults();
    return size_t(std::count_if(results.begin(), results.end(), [](const auto& r) { return !r.passed(); }));
}

// Notes when the user last pressed, released or dragged the pointer or pressed a key anywhere in
// the application: a change that follows within a moment is the user's own.
class UserInput : public QObject {
public:
    // Made once, on the first call, as a child of the application object, so QApplication must
    // exist by then. As a filter on the application it sees the events of other widgets too; input
    // before the first call goes unnoticed.
    static UserInput& shared() {
        static UserInput* input = [] {
            auto* made = new UserInput(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *input;
    }

    // The timer is invalid until the first input, hence the check before elapsed(). A change 249
    // ms after the input counts as the user's, one at 250 ms no longer does.
    bool justActed() const { return last_.isValid() && last_.elapsed() < kMoment; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::Shortcut: last_.start(); break;
            case QEvent::MouseMove:
                // A move counts only while a button is held, as in a drag. Otherwise merely
                // passing the pointer over the window would make an unrelated change look like the
                // user's own.
                if (QGuiApplication::mouseButtons() != Qt::NoButton) last_.start();
                break;
            default: break;
        }
        // Watches without consuming: returning true here would keep the event from its receiver.
        return false;
    }

private:
    using QObject::QObject;
    static constexpr qint64 kMoment = 250;
    QElapsedTimer last_;
};

}  // namespace

// The phase decides first: exporting, then exported, and only then the plan. A running export
// therefore shows its progress whatever the plan holds.
QString Hero::title(const AppModel& model) {
    const auto& phase = model.phase();
    // Cut off, not rounded: a fraction of 0.999 reads "99%", so "100%" does not appear before the
    // work is complete.
    if (phase.isExporting()) return QStringLiteral("%1%").arg(int(std::trunc(phase.fraction() * 100)));
    if (phase.kind() == Kind::exported) {
        const auto& results = model.batchResults();
        // From two results on, the title speaks of files. Of three files with one rejected it says
        // "1 file rejected", with none "3 files ready". A single result falls through to its
        // report, whose failures are counted instead.
        if (results.size() >= 2) {
            const size_t r = rejected(model);
            if (r > 0) return QStringLiteral("%1 file%2 rejected").arg(r).arg(plural(r));
            return QStringLiteral("%1 files ready").arg(results.size());
        }
        const auto& report = model.outputReport();
        if (!report) return QStringLiteral("Exported");
        const size_t n = report->failures().size();
        if (n == 0) return QStringLiteral("Ready to upload");
        return QStringLiteral("%1 problem%2").arg(n).arg(plural(n));
    }
    if (!model.plan()) return QStringLiteral("Can't export");
    return lengthTitle(model.plan()->duration);
}

QString Hero::subtitle(const AppModel& model) {
    const auto& phase = model.phase();
    if (phase.isExporting()) {
        // One job per language, doubled by the social version: three languages with it make 6
        // jobs, and the label of the current one is shown. One language without it makes 1, and
        // the target's name is enough.
        const size_t jobs = model.exportLocales().size() * (model.social() ? 2 : 1);
        if (jobs > 1) return QStringLiteral("Exporting ") + model.exportingLabel() + QStringLiteral("…");
        return QStringLiteral("Exporting ") + QString::fromStdString(model.target().name) + QStringLiteral(" at 30 fps…");
    }
    if (phase.kind() == Kind::exported) return lastComponent(model.outputURL());
    if (const auto& error = model.planError()) return *error;
    return lastComponent(model.sourceURL());
}

// The verdict's colour comes from the batch results, also for a single file, whose title counts
// the failures in its output report.
QColor Hero::color(const AppModel& model) {
    const auto& phase = model.phase();
    if (phase.isExporting()) return Theme::note();
    if (phase.kind() == Kind::exported) return rejected(model) > 0 ? Theme::fail() : Theme::pass();
    return model.plan() ? Theme::idle() : Theme::fail();
}

Hero::Hero(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), glows_(new GlowSource(this)), counter_(new QVariantAnimation(this)) {
    // Starts the input filter now, so that the click or key behind the first change is already
    // noted when refresh() asks.
    UserInput::shared();
    QEasingCurve curve;
    curve.setCustomType(countCurve);
    counter_->setEasingCurve(curve);
    counter_->setDuration(Springs::durationMs(kCount));
    connect(counter_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // What the three static functions read is covered by these signals; a new input to them needs
    // its signal here. The braced list compiles only while the signals share one signature.
    for (auto signal : {&AppModel::phaseChanged, &AppModel::planChanged, &AppModel::planErrorChanged,
                        &AppModel::sourceURLChanged, &AppModel::outputURLChanged, &AppModel::outputReportChanged,
                        &AppModel::batchResultsChanged, &AppModel::exportingLabelChanged, &AppModel::socialChanged,
                        &AppModel::stringsChanged, &AppModel::targetChanged})
        connect(&model_, signal, this, &Hero::refresh);
    // The signals report changes only, so the first state is read here. No length is stored yet,
    // so it appears without a count.
    refresh();
}

bool Hero::isCounting() const { return counter_->state() == QAbstractAnimation::Running; }

QString Hero::shownTitle() const {
    if (isCounting()) return lengthTitle(counter_->currentValue().toDouble());
    return title_;
}

// Works out the new texts first and overwrites the stored ones late, since the decisions about
// counting and room compare old with new.
void Hero::refresh() {
    const QString title = Hero::title(model_);
    const QString subtitle = Hero::subtitle(model_);
    const QColor color = Hero::color(model_);
    const bool showsLength = !model_.phase().isExporting() && model_.phase().kind() != Kind::exported && model_.plan();
    const std::optional<double> length = showsLength ? std::optional(model_.plan()->duration) : std::nullopt;

    if (title != title_) {
        // Compares titles, not lengths: 12.31 to 12.34 leaves "12.3 s preview" alone. A count
        // needs a length on both sides, so coming back from an export shows the length at once.
        if (length && length_ && UserInput::shared().justActed()) {
            // Count from where the title stands now, also when a count is still running.
            const double from = isCounting() ? counter_->currentValue().toDouble() : *length_;
            // The starting value had to be read before this, as isCounting() is false afterwards.
            // The stop itself is needed because start() does nothing on a running animation.
            counter_->stop();
            counter_->setStartValue(from);
            counter_->setEndValue(*length);
            counter_->start();
        } else {
            // A count left running would go on hiding the new title, since shownTitle() prefers
            // the counter's value.
            counter_->stop();
        }
    }
    const bool grows = titleText().width(title) > titleText().width(title_) || subtitle != subtitle_;
    title_ = title;
    subtitle_ = subtitle;
    // Exported, the written file or folder; editing without an error, the recording.
    subtitleIsName_ = !model_.phase().isExporting() && (model_.phase().kind() == Kind::exported || !model_.planError());
    length_ = length;
    setAccessibleName(title_);
    setAccessibleDescription(subtitle_);
    if (color != color_) {
        color_ = color;
        placeGlow();
    }
    // A longer title or another subtitle (another width, another number of lines) asks for room.
    if (grows) updateGeometry();
    update();
}

// The centre lies at x = -40 + 180 / 2 = 50, so the glow reaches 40 past the left edge. It sits at
// half the height, which is why a resize places it again.
void Hero::placeGlow() {
    glows_->setGlows({Glow{QPointF(kGlowShift + kGlowSize / 2, height() / 2.0), color_, kGlowSize}});
}

void Hero::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeGlow();
}

// Assumes the subtitle on a single line; heightForWidth() adds the second one where the width
// demands it.
QSize Hero::sizeHint() const {
    const qreal w = std::max(titleText().width(title_), subtitleFont().advance(subtitle_));
    const qreal h = titleText().font().lineHeight() + kSpacing + Theme::label().lineHeight();
    return {int(std::ceil(w)), int(std::ceil(h))};
}

// The title must fit whole, while the subtitle can wrap or be shortened. The final title is
// measured, not the counting one, so the minimum holds still during a count.
QSize Hero::minimumSizeHint() const { return {int(std::ceil(titleText().width(title_))), sizeHint().height()}; }

// An empty subtitle still takes one line, so the headline keeps its height when a text appears.
int Hero::heightForWidth(int width) const {
    const qreal lines = qreal(std::max<qsizetype>(subtitleLines(width).size(), 1));
    return int(std::ceil(titleText().font().lineHeight() + kSpacing + lines * subtitleFont().lineHeight()));
}

void Hero::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted first, so that both texts lie on top of the glow.
    glows_->paintUnhosted(painter);
    const qreal titleHeight = titleText().font().lineHeight();
    painter.setPen(Theme::text());
    titleText().draw(painter, QRectF(0, 0, width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    TextLabel::paint(painter, subtitleRect(), subtitleLines(), subtitleFont(), Theme::secondary(),
                     Qt::AlignLeft | Qt::AlignTop);
}

// Uses the same minimum of one line as heightForWidth(). The hover help takes this area as its
// target, so it has to match what is painted.
QRectF Hero::subtitleRect() const {
    const qreal lines = qreal(std::max<qsizetype>(subtitleLines().size(), 1));
    return {0, titleText().font().lineHeight() + kSpacing, qreal(width()), lines * subtitleFont().lineHeight()};
}

QStringList Hero::subtitleLines() const { return subtitleLines(width()); }

QStringList Hero::subtitleLines(qreal width, bool* cut) const {
    // A name is one word to the reader: never broken, only cut in its middle.
    return TextLabel::wrap(subtitle_, subtitleFont(), width, subtitleIsName_ ? 1 : kMessageLines,
                           subtitleIsName_ ? Qt::ElideMiddle : Qt::ElideRight, cut);
}

// A cut subtitle shows whole under the pointer: it may be the only place that says why Export is
// refused.
bool Hero::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QRect lines = subtitleRect().toAlignedRect();
        bool cut = false;
        subtitleLines(width(), &cut);
        // An empty text is passed when nothing was cut or the pointer is outside the lines. The
        // event counts as handled either way, so QWidget's own tooltip handling does not run.
        ToolTip::showText(help->globalPos(), cut && lines.contains(help->pos()) ? subtitle_ : QString(), this, lines);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace reelsmith
