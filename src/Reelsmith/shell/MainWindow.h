#pragma once

#include <QMainWindow>

namespace reelsmith {

// The application's one window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace reelsmith
