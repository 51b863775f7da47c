#pragma once

#include <QWidget>

#include <vector>

#include "Reelcore/system/Simulator.h"

namespace reelsmith {

class AppModel;
class SegmentedTabs;

// The small pill that tells whether a Simulator is running: a dot (green and glowing when one is
// booted, grey otherwise) and the first booted device's name or "No Simulator"; its tooltip lists
// every booted device with its runtime. A name too long for the room given ends in "…". The
// widget reaches kGlowMargin beyond the pill on every side, for the dot's glow.
class SimulatorStatus : public QWidget {
    Q_OBJECT
public:
    explicit SimulatorStatus(QWidget* parent = nullptr);

    const std::vector<reelcore::SimulatorDevice>& devices() const { return devices_; }
    void setDevices(std::vector<reelcore::SimulatorDevice> devices);
    bool isBooted() const { return !devices_.empty(); }
    // The text as written in the pill: the first device's name, or "No Simulator".
    QString text() const;
    // The same, cut to the room given.
    QString shownText() const;
    // The help: one line per device ("name · runtime"), or the hint to boot one.
    QString help() const;

    // The widest the pill may be (points); its text is cut to fit.
    void setMaximumPillWidth(qreal width);
    // The pill's width for its text uncut.
    qreal naturalPillWidth() const;
    QRectF pillRect() const;

    QSize sizeHint() const override;

    static constexpr qreal kHeight = 24;
    static constexpr qreal kPadding = 10;
    static constexpr qreal kDot = 7;
    static constexpr qreal kSpacing = 7;
    static constexpr qreal kGlowMargin = 12;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal pillWidth() const;

    std::vector<reelcore::SimulatorDevice> devices_;
    qreal maximumPillWidth_ = 1e9;
};

// The strip at the top of the window: the two mode tabs, centred in the part of the bar right of
// its 78-point inset (where a Mac's window buttons lie), and the Simulator pill ending 16 points
// before the right edge.
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(AppModel& model, QWidget* parent = nullptr);

    SegmentedTabs* tabs() const { return tabs_; }
    SimulatorStatus* status() const { return status_; }

    QSize sizeHint() const override { return {1000, kHeight}; }

    static constexpr int kHeight = 50;
    static constexpr int kLeadingInset = 78;
    static constexpr int kTrailingPadding = 16;
    // The least room between the tabs and the pill.
    static constexpr int kGap = 12;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    AppModel& model_;
    SegmentedTabs* tabs_;
    SimulatorStatus* status_;
};

}  // namespace reelsmith
