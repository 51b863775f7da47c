/*
 * Child widgets make up the section, and editing state stays in the model. A button or key calls
 * an operation on the model, whose signals then come back here: changes to clips, selection,
 * source or plan run refresh(), and a playhead move runs refreshTime() alone. refresh() ends with
 * refreshTime() and relayout(), while a playhead move skips the layout. Both refresh methods reach
 * a tool by its index in tools_, so those indices must follow the order of the table in the
 * constructor.
 */
#include "Reelsmith/editor/ClipSection.h"

#include <algorithm>
#include <cmath>

#include <QShortcut>

#include "Reelcore/model/Format.h"
#include "Reelsmith/editor/TrimBar.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/ClipEditing.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/SectionLabel.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

QString timecode(double seconds) { return QString::fromStdString(reelcore::Format::timecode(seconds)); }

// The clip the header describes: the one under the playhead, else the selected one.
std::optional<size_t> activeClip(const AppModel& model) {
    const auto& clips = model.clips();
    if (const auto under = ClipEditing::clipUnder(clips, model.playhead())) return under;
    // A selected index past the end of the list counts as no clip, because rangeText() indexes the
    // list with the result.
    if (const auto& selected = model.selectedClip(); selected && *selected < clips.size()) return selected;
    return std::nullopt;
}

}  // namespace

QString ClipSection::labelText(const AppModel& model) {
    const size_t count = model.clips().size();
    // Only a count of exactly one gives the singular; an empty list reads "Clips · 0".
    return count == 1 ? QStringLiteral("Clip") : QStringLiteral("Clips · %1").arg(count);
}

QString ClipSection::rangeText(const AppModel& model) {
    const auto active = activeClip(model);
    // Reached only when the playhead is over no clip and no valid clip is selected; with a
    // selection, the header goes on describing that clip while the playhead is in a gap.
    if (!active) return QStringLiteral("Playhead is between clips");
    const auto& clips = model.clips();
    const auto& clip = clips[*active];
    const QString range = timecode(clip.start) + QStringLiteral(" – ") + timecode(clip.end);
    if (clips.size() == 1) return range;
    // Indices start at 0 and the text at 1: with the second of several clips active, from 10 to 20
    // s, the number is 1 + 1 = 2 and the length 20 - 10 = 10 s.
    return QStringLiteral("Clip %1 · %2 · %3 of %4")
        .arg(*active + 1)
        .arg(range, QString::fromStdString(reelcore::Format::seconds(clip.end - clip.start)),
             QString::fromStdString(reelcore::Format::seconds(model.clipsLength())));
}

QString ClipSection::addHelp(const AppModel& model) {
    // The limit lies half a second under the 30 s named in the text; at exactly 29.5 the ordinary
    // help still shows. This picks only the words: whether Add is enabled is decided by
    // newClipRange() in refreshTime().
    return model.clipsLength() > 29.5 ? QStringLiteral("Shorten a clip first: a preview is 30 s at most")
                                      : QStringLiteral("Add a clip at the playhead, between clips");
}

ClipSection::ClipSection(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      label_(new SectionLabel(QString(), this)),
      range_(new TextLabel(QString(), Theme::caption(), Theme::tertiary(), this)),
      trimBar_(new TrimBar(model, this)),
      time_(new TextLabel(QString(), Theme::caption(), Theme::secondary(), this)) {
    // Both texts change as the playhead runs. Aligned right, they keep their right edge still and
    // grow to the left.
    for (TextLabel* digits : {range_, time_}) {
        digits->setMaximumLines(1);
        digits->setTabularDigits(true);
        digits->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    trimBar_->setToolTip(QStringLiteral(
        "Drag a clip to slide it, its edges to trim it; click elsewhere to move the playhead (← → a frame)"));

    struct Tool {
        const char* title;
        const char* symbol;
        Qt::Key key;
        const char* cap;
        const char* help;
        std::function<void(AppModel&)> action;
    };
    const Tool tools[] = {
        {"Start", "arrow.right.to.line", Qt::Key_I, "I", "Start the clip at the playhead; between clips, the next one",
         [](AppModel& m) { m.setClipEdge(true); }},
        {"End", "arrow.left.to.line", Qt::Key_O, "O", "End the clip at the playhead; between clips, the one before",
         [](AppModel& m) { m.setClipEdge(false); }},
        {"Split", "scissors", Qt::Key_S, "S",
         "Cut the clip in two at the playhead, then drag a half to leave out what's between",
         [](AppModel& m) { m.splitClip(); }},
        {"Add", "plus", Qt::Key_A, "A", "", [](AppModel& m) { m.addClip(); }},
        {"Remove", "minus", Qt::Key_Backspace, "⌫", "Remove the clip", [](AppModel& m) { m.removeClip(); }},
    };
    for (const Tool& tool : tools) {
        auto* button = new QuietButton(ButtonLabel{.title = QString::fromUtf8(tool.title),
                                                   .keys = {QString::fromUtf8(tool.cap)},
                                                   .symbol = QString::fromUtf8(tool.symbol),
                                                   .symbolSize = 11,
                                                   .spacing = 6},
                                       this);
        // QAbstractButton turns the key into a click, so key and mouse take the same path to the
        // model, and a disabled tool answers neither.
        button->setShortcut(QKeySequence(tool.key));
        // Add has no help in the table, since its text depends on the clips' length; refresh()
        // sets it.
        if (*tool.help) button->setToolTip(QString::fromUtf8(tool.help));
        // The action is copied into the lambda because the table is local and gone once the
        // constructor returns. With the model as context, the connection ends with the button or
        // the model, whichever goes first.
        connect(button, &QAbstractButton::clicked, &model_, [this, action = tool.action] { action(model_); });
        tools_ << button;
    }

    // The frame steppers: keys only, nothing drawn or read out. Parented to the section, they work
    // exactly while it is shown and enabled.
    for (const auto& [key, frames] : {std::pair{Qt::Key_Left, -1}, std::pair{Qt::Key_Right, 1}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, &model_, [this, frames = frames] { model_.step(frames); });
    }

    // The loop needs these four signals to share one signature, as the braces must deduce a single
    // pointer type.
    for (auto signal : {&AppModel::clipsChanged, &AppModel::selectedClipChanged, &AppModel::sourceChanged,
                        &AppModel::planChanged})
        connect(&model_, signal, this, &ClipSection::refresh);
    connect(&model_, &AppModel::playheadChanged, this, &ClipSection::refreshTime);
    // Fills the labels, which were made empty, and sets the tools' states before any signal
    // arrives.
    refresh();
}

void ClipSection::refresh() {
    label_->setText(labelText(model_));
    tools_[3]->setToolTip(addHelp(model_));
    const auto& source = model_.source();
    // Without a source the time is hidden, and its help, which needs the duration, is left alone.
    time_->setVisible(source.has_value());
    if (source)
        time_->setToolTip(
            QStringLiteral("Playhead, of %1. ← → step a frame.").arg(timecode(source->duration)));
    refreshTime();
    // Comes after the texts: going from "Clip" to "Clips · 2" widens the label and moves the start
    // of the range to the right.
    relayout();
}

// What follows the playhead (30 times a second while the preview plays): the header, the time and
// which tools apply.
void ClipSection::refreshTime() {
    // Moving into another clip or a gap can change the active clip, so the whole text is made
    // anew.
    range_->setText(rangeText(model_));
    time_->setText(timecode(model_.playhead()));
    // True stands for the start edge and false for the end, as in the tools' actions.
    tools_[0]->setEnabled(model_.canSetClipEdge(true));
    tools_[1]->setEnabled(model_.canSetClipEdge(false));
    tools_[2]->setEnabled(model_.canSplitClip());
    tools_[3]->setEnabled(model_.newClipRange().has_value());
    tools_[4]->setEnabled(model_.canRemoveClip());
}

int ClipSection::headerHeight() const {
    return std::max(label_->sizeHint().height(), range_->sizeHint().height());
}

QSize ClipSection::sizeHint() const {
    // The width is a fixed 310 points, not measured from the contents; the height adds up the same
    // three rows and two gaps that relayout() places.
    return {kBleed + 300, headerHeight() + kSpacing + kTrimBarHeight + kSpacing + int(QuietButton::kHeight)};
}

void ClipSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ClipSection::relayout() {
    const int left = kBleed;
    // In a section 400 points wide the content is 380 wide, from 10 to 390; one narrower than both
    // bleeds gets 0 instead of a negative width.
    const int w = std::max(width() - 2 * kBleed, 0);
    const int header = headerHeight();
    const QSize labelSize = label_->sizeHint();
    label_->setGeometry(left, (header - labelSize.height()) / 2, labelSize.width(), labelSize.height());
    // With a label 50 points wide the range starts at 10 + 50 + 8 = 68 and takes all the room up
    // to the content's right edge.
    const int rangeLeft = left + labelSize.width() + 8;
    range_->setGeometry(rangeLeft, 0, std::max(left + w - rangeLeft, 0), header);

    int y = header + kSpacing;
    trimBar_->setGeometry(left, y, w, kTrimBarHeight);
    y += kTrimBarHeight + kSpacing;

    // The tools start at the section's own edge: kBleed before the content, as a quiet button at the
    // start of a row does.
    int x = 0;
    for (QuietButton* tool : tools_) {
        const QSize size = tool->sizeHint();
        tool->setGeometry(x, y, size.width(), size.height());
        x += size.width();
    }
    // By now x is the width of all the tools together; the time gets what is left of the row, down
    // to nothing.
    const int timeLeft = x + 8;
    time_->setGeometry(timeLeft, y, std::max(left + w - timeLeft, 0), int(QuietButton::kHeight));
}

}  // namespace reelsmith
