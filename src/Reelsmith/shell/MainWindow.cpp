#include "Reelsmith/shell/MainWindow.h"

namespace reelsmith {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Reelsmith"));
    resize(1000, 660);
    setMinimumSize(940, 640);
}

}  // namespace reelsmith
