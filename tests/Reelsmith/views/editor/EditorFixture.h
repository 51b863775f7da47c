#pragma once

// The editor's views over a model on fake services, with a live player the test answers.
#include <QApplication>
#include <QMouseEvent>
#include <QPromise>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Reelsmith/editor/StagePlayer.h"
#include "views/shell/ShellFixture.h"

namespace reelsmith::testing {

// A live player whose items are built when the test says so; it records what it was asked to play.
class FakeStagePlayer : public StagePlayer {
public:
    struct Play {
        double loopStart = 0;
        double loopEnd = 0;
        double from = 0;
    };

    QWidget* view() override {
        if (!view_) view_ = new QWidget;
        return view_;
    }
    QFuture<Result<std::shared_ptr<Item>>> prepare(const LivePlayback& playback) override {
        prepared.push_back(playback);
        promises.emplace_back();
        promises.back().start();
        return promises.back().future();
    }
    void play(std::shared_ptr<Item>, double loopStart, double loopEnd, double from,
              std::function<void(double)> report, std::function<void(const QString&)> failure) override {
        plays.push_back({loopStart, loopEnd, from});
        onTime = std::move(report);
        onFailure = std::move(failure);
        playing = true;
    }
    void stop() override {
        onTime = {};
        onFailure = {};
        playing = false;
        ++stops;
    }

    // Finishes build `index` with an item, or with a failure when `error` is given.
    void answer(size_t index, const QString& error = {}) {
        auto& promise = promises.at(index);
        promise.addResult(error.isEmpty() ? Result<std::shared_ptr<Item>>::success(std::make_shared<Item>())
                                          : Result<std::shared_ptr<Item>>::failure(error));
        promise.finish();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    std::vector<LivePlayback> prepared;
    std::deque<QPromise<Result<std::shared_ptr<Item>>>> promises;
    std::vector<Play> plays;
    std::function<void(double)> onTime;
    std::function<void(const QString&)> onFailure;
    bool playing = false;
    int stops = 0;

private:
    QWidget* view_ = nullptr;
};

class EditorTest : public ShellTest {
protected:
    using ShellTest::press;

    // A factory that makes `fake` the stage's player.
    StagePlayerFactory playerFactory() {
        return [this](AppModel&, QWidget*) {
            auto made = std::make_unique<FakeStagePlayer>();
            player = made.get();
            return made;
        };
    }

    // A view owned by the test (or by the window it is put in), destroyed before the model.
    template <class View, class... Args>
    View& make(Args&&... args) {
        auto view = std::make_unique<View>(model(), std::forward<Args>(args)...);
        View& made = *view;
        views_.push_back(std::move(view));
        return made;
    }

    // A window of `size` holding `view`, shown and active, for keys and pointer gestures.
    QWidget& window(QWidget& view, QSize size) {
        auto frame = std::make_unique<QWidget>();
        frame->resize(size);
        for (auto& owned : views_)
            if (owned.get() == &view) (void)owned.release();
        view.setParent(frame.get());
        view.setGeometry(QRect(QPoint(0, 0), size));
        view.show();
        frame->show();
        QApplication::setActiveWindow(frame.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        QWidget& made = *frame;
        windows_.push_back(std::move(frame));
        return made;
    }

    // Pointer gestures in `widget`'s coordinates, as a mouse makes them.
    static void press(QWidget& widget, QPointF at) { send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton); }
    static void drag(QWidget& widget, QPointF to) { send(widget, QEvent::MouseMove, to, Qt::LeftButton); }
    static void release(QWidget& widget, QPointF at) { send(widget, QEvent::MouseButtonRelease, at, Qt::NoButton); }
    static void click(QWidget& widget, QPointF at) {
        press(widget, at);
        release(widget, at);
    }
    static void hover(QWidget& widget, QPointF at) { send(widget, QEvent::MouseMove, at, Qt::NoButton); }

    FakeStagePlayer* player = nullptr;

private:
    static void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }

    std::vector<std::unique_ptr<QWidget>> windows_;
    std::vector<std::unique_ptr<QWidget>> views_;
};

}  // namespace reelsmith::testing
