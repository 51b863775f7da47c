#pragma once

#include <QDialog>

class QVBoxLayout;

namespace reelsmith {

// A small window in the application's own look, in place of the toolkit's message boxes: the
// window's backdrop, 22 points of padding around a column of content, a fixed width and the
// height of its content. It is modal to the window that owns it and opens centred over it.
// Escape and Ctrl+W close it (rejected); Tab goes from button to button in reading order, and no
// button has the keyboard before Tab gives it one.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    AppDialog(const QString& title, int width, QWidget* parent);

    // The column the content goes into, 16 points between its parts.
    QVBoxLayout* column() const { return column_; }

    static constexpr int kPadding = 22;
    static constexpr int kSpacing = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QVBoxLayout* column_;
    int width_;
};

}  // namespace reelsmith
