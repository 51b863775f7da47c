#pragma once

#include <QEvent>
#include <QWidget>

namespace reelsmith {

// A widget that places its children itself, to the point: place() runs on every resize and
// whenever a child's size changes (a button retitled, rows added to a list). The children given
// are taken as its own.
class PlacingWidget : public QWidget {
public:
    explicit PlacingWidget(std::initializer_list<QWidget*> children = {}, QWidget* parent = nullptr)
        : QWidget(parent) {
        for (QWidget* child : children) child->setParent(this);
    }

protected:
    virtual void place() = 0;

    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) place();
        return QWidget::event(event);
    }
};

}  // namespace reelsmith
