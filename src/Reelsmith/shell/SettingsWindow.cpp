/*
 * Builds the settings window and keeps its three controls in step with the stored settings. Values
 * flow in through readSettings(), which runs at the end of construction and at each show, and flow
 * out through the controls' signal handlers, which write one key each. fitText() ties the fit mode
 * to the tab values, and saveDetail() words the third row for the state of its switch.
 */
#include "Reelsmith/shell/SettingsWindow.h"

#include <QBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVariant>

#include "Reelsmith/model/Prefs.h"
#include "Reelsmith/model/Services.h"
#include "Reelsmith/theme/KeyboardFocus.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

// These strings are both the tabs' values and what is stored under the fit key, so changing one
// also changes the meaning of settings already saved.
const QString kFill = QStringLiteral("fill");
const QString kFit = QStringLiteral("fit");

const QString& fitText(reelcore::FitMode fit) { return fit == reelcore::FitMode::fit ? kFit : kFill; }

// The name the user knows the Movies folder by: its own name ("Videos" for ~/Videos).
QString folderName(const std::filesystem::path& folder) {
    // A path with a trailing slash has an empty filename, so its parent is used: "/home/a/Videos/"
    // becomes "/home/a/Videos" and gives "Videos". For "/" even that leaves no name, and the whole
    // path is returned.
    std::filesystem::path p = folder;
    if (p.filename().empty()) p = p.parent_path();
    const QString name = QString::fromStdString(p.filename().string());
    return name.isEmpty() ? QString::fromStdString(folder.string()) : name;
}

PlanRow* settingRow(const QString& symbol, const QColor& color, const QString& title, const QString& detail,
                    QWidget* accessory) {
    auto* row = new PlanRow(symbol, color, title, QString(), detail, accessory);
    row->setRowHeight(SettingsWindow::kRowHeight);
    return row;
}

}  // namespace

// Qt::Window keeps this a window of its own even when a parent is given. The folder name is worked
// out once, so the third row names the same place for the window's whole life.
SettingsWindow::SettingsWindow(std::shared_ptr<SettingsStore> settings, std::filesystem::path moviesFolder,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(std::move(settings)),
      libraryPlace_(folderName(moviesFolder) + QStringLiteral(" › App Previews")) {
    setWindowTitle(QStringLiteral("Settings"));

    fit_ = new SegmentedTabs({{kFill, QStringLiteral("Fill")}, {kFit, QStringLiteral("Fit")}}, true);
    cleanStatusBar_ = new PillSwitch(Theme::pass());
    saveNext_ = new PillSwitch(Theme::pass());
    cleanStatusBar_->setAccessibleName(QStringLiteral("Clean status bar while recording"));
    saveNext_->setAccessibleName(QStringLiteral("Save next to the recording"));

    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(settingRow(QStringLiteral("aspectratio"), Theme::idle(), QStringLiteral("When the shape differs"),
                                 QStringLiteral("Fill trims the edges; fit adds black bars"), fit_));
    column->addWidget(new RowDivider);
    column->addWidget(settingRow(QStringLiteral("battery.100percent"), Theme::pass(),
                                 QStringLiteral("Clean status bar while recording"),
                                 QStringLiteral("9:41, full signal and battery; restored after"), cleanStatusBar_));
    column->addWidget(new RowDivider);
    // The detail given here only fills the row until readSettings() below sets the one that fits
    // the stored value.
    saveRow_ = settingRow(QStringLiteral("folder.fill"), Theme::warn(), QStringLiteral("Save next to the recording"),
                          saveDetail(true), saveNext_);
    column->addWidget(saveRow_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(18);
    auto* title = new TextLabel(QStringLiteral("Settings"), Fonts::interfaceFont(20, QFont::Bold).withTracking(-0.5),
                                Theme::text());
    title->setMaximumLines(1);
    layout->addWidget(title);
    layout->addWidget(new Panel(rows, 0));
    auto* note = new TextLabel(
        QStringLiteral("Exports always use Apple's preview spec: 30 fps H.264 High 4.0, stereo AAC 256 kbps."),
        Theme::caption(), Theme::tertiary());
    layout->addWidget(note);

    // Each control writes its key when the user changes it, and only then.
    connect(fit_, &SegmentedTabs::activated, this, [this](const QVariant& value) {
        // The tab that was already selected is no change.
        if (value.toString() == fitText(Prefs::defaultFit(*settings_))) return;
        // Clicking the tab that matches the current value has returned above. That value may be
        // the default, so such a click leaves an unset key unset.
        settings_->setValue(QString::fromLatin1(Prefs::defaultFitKey), value.toString());
    });
    connect(cleanStatusBar_, &PillSwitch::clicked, this, [this](bool on) {
        settings_->setValue(QString::fromLatin1(Prefs::cleanStatusBarKey), on);
    });
    connect(saveNext_, &PillSwitch::clicked, this, [this](bool on) {
        settings_->setValue(QString::fromLatin1(Prefs::saveNextToRecordingKey), on);
        // The row's text depends on the switch, and readSettings() does not run on a click, so it
        // is renewed here.
        saveRow_->setDetail(saveDetail(on));
    });

    // Shortcuts parented to the window work whichever of its controls has the focus, and are
    // destroyed with it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    KeyboardFocus::keepUntilTab(*this);

    // Runs before the height is measured, so that the layout is asked with the real texts in
    // place.
    readSettings();
    // The width includes the padding: 460 less 22 on each side leaves 416 for the content. The
    // height is what the layout needs at that width, and the fixed size keeps the user from
    // resizing the window.
    setFixedSize(kWidth, layout->heightForWidth(kWidth));
}

// Qt calls this for Tab with `next` true and for Shift+Tab with it false; the shared focus helper
// picks the control in place of Qt's own chain.
bool SettingsWindow::focusNextPrevChild(bool next) { return KeyboardFocus::moveFocus(*this, next); }

// For a folder named "Videos", on gives "Otherwise in Videos › App Previews" and off gives "Saving
// to Videos › App Previews".
QString SettingsWindow::saveDetail(bool nextToRecording) const {
    return (nextToRecording ? QStringLiteral("Otherwise in ") : QStringLiteral("Saving to ")) + libraryPlace_;
}

// Reads through Prefs, not from the raw keys, so an unset key shows its default. Nothing is
// written here.
void SettingsWindow::readSettings() {
    fit_->setSelection(fitText(Prefs::defaultFit(*settings_)));
    cleanStatusBar_->setOn(Prefs::cleanStatusBar(*settings_));
    const bool next = Prefs::saveNextToRecording(*settings_);
    saveNext_->setOn(next);
    saveRow_->setDetail(saveDetail(next));
}

void SettingsWindow::showEvent(QShowEvent* event) {
    // The window can be closed and shown again, and the store may have changed in between, so the
    // controls are refreshed before they appear.
    readSettings();
    QWidget::showEvent(event);
}

void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::paintBackdrop(painter, QRectF(rect()));
}

}  // namespace reelsmith
