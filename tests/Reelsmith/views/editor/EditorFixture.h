#pragma once

// The editor's views over a model on fake services, with a live player that records what it plays.
#include <QApplication>
#include <QMouseEvent>
#include <QPromise>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Reelsmith/editor/LivePicture.h"
#include "views/shell/ShellFixture.h"

namespace reelsmith::testing {

class EditorTest : public ShellTest {
protected:
    using ShellTest::press;

    // A factory that makes `player` the stage's player, with a plain widget as its view.
    LivePictureFactory playerFactory() {
        return [this](QWidget* stage) {
            auto made = std::make_unique<FakeLivePlayer>();
            player = made.get();
            return LivePicture{std::move(made), new QWidget(stage)};
        };
    }

    // Finishes the live item asked for `index`th, or fails it with `error`.
    void answerItem(size_t index, const QString& error = {}) {
        auto& call = fakes.media->liveItems[index];
        if (error.isEmpty())
            call.finish(nullptr);
        else
            call.fail(error);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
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

    FakeLivePlayer* player = nullptr;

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
