#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "Reelcore/system/Simulator.h"
#include "Reelsmith/theme/Accessibility.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QShortcut;

namespace reelsmith {

class AppModel;
class IntroDemo;
class PrimaryButton;
class SetupRow;

// The welcome card over the whole window, on first run and when the Help menu asks for it: what
// the application does in three steps, whether this computer is ready to record (the Simulator's
// tools, an iOS runtime, a running Simulator, as the model's probe last found them) and "Get
// started".
//
// It is a child laid over its parent (the root view), following its size. While shown it dims
// everything behind, takes every click and wheel turn there and the keyboard focus; Return and
// Enter press "Get started". Of the other shortcuts only those of the whole application act
// (Settings, Quit); the window's own (the footer's, the editor's, the menus' document commands)
// rest until it goes. It appears at once; "Get started" hides it for good (the model remembers)
// with a 0.2 s fade; any other hide is at once.
class IntroView : public QWidget {
    Q_OBJECT
public:
    // What one readiness row says.
    enum class State { missing, ok, pending };
    struct Status {
        State state = State::pending;
        QString text;
        std::optional<QString> hint;
        friend bool operator==(const Status&, const Status&) = default;
    };

    // The three rows' statuses from the probe's results.
    static Status tools(const std::optional<std::vector<reelcore::SimulatorRuntime>>& runtimes, bool toolsMissing);
    static Status runtime(const std::optional<std::vector<reelcore::SimulatorRuntime>>& runtimes, bool toolsMissing);
    static Status booted(const std::vector<reelcore::SimulatorDevice>& devices);
    // The colours a state gives its row's dot and icon tile.
    static const QColor& dotColor(State state);
    static const QColor& tileColor(State state);

    explicit IntroView(AppModel& model, QWidget* parent = nullptr);

    // The card, in this view's coordinates.
    QRectF cardRect() const;
    IntroDemo* demo() const { return demo_; }
    PrimaryButton* getStartedButton() const { return getStarted_; }
    const std::vector<SetupRow*>& setupRows() const { return setupRows_; }
    bool isFading() const;

    static constexpr qreal kCardWidth = 760;  // padding included
    static constexpr int kCardPadding = 28;
    static constexpr qreal kCardRadius = 18;
    static constexpr int kFadeMs = 200;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Nothing behind the card can be clicked or scrolled.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Tab keeps the keyboard on the card: a text field behind it must not take the typing.
    bool focusNextPrevChild(bool next) override;

private:
    // Whether a shortcut of `owner` may act while the card is up.
    bool actsOverCard(const QObject* owner) const;
    void getStarted();
    void showIntroChanged();
    void appear();
    void fadeOut();
    void refreshRows();
    void placeCard();
    // The card's face, its border and the phone's glow (over the card and beyond it).
    void paintCard(QPainter& painter) const;

    AppModel& model_;
    QWidget* card_;
    IntroDemo* demo_;
    PrimaryButton* getStarted_;
    std::vector<SetupRow*> setupRows_;
    std::vector<QShortcut*> returnKeys_;
    QPropertyAnimation* fade_ = nullptr;
    bool fadeNextHide_ = false;
};

// One readiness row of the welcome card, 44 points high: an icon tile (22) in the state's colour,
// the title over an optional hint, and at the trailing end a dot in the state's colour before the
// status text. Its accessible name is the title, its value the status text.
class SetupRow : public QWidget, public AccessibleValue {
    Q_OBJECT
public:
    SetupRow(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const IntroView::Status& status() const { return status_; }
    void setStatus(const IntroView::Status& status);

    QRectF tileRect() const;
    QRectF dotRect() const;

    QSize sizeHint() const override;
    QString accessibleValue() const override { return status_.text; }
    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }

    static constexpr int kHeight = 44;
    static constexpr qreal kTile = 22;
    static constexpr qreal kDot = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString symbol_;
    IntroView::Status status_;
};

}  // namespace reelsmith
