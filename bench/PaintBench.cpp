// bench-paint: what painting the window's look costs, against a plain fill of the same pixels.
//
//   bench-paint [--frames N]
//
// Paints a 1000 × 660 point window at pixel ratio 2 (2000 × 1320 pixels) the way it reaches the
// screen (through the window's backing store, off screen): the backdrop, the two glows of the empty
// screens (220 points of the idle colour, 300 of the record colour) and every shared control: tab
// strips, icon tiles, key caps, primary and quiet buttons, switches, a card of list rows with
// dividers and a section label. The first frame is painted apart (it blurs the glows and shadows
// once); then N warm frames (200 by default) are timed, and N plain fills of an image of the same
// size with one opaque colour. Also timed: the backdrop and the glows alone, and the repaint of the
// welcome screen's animated phone (190 × 400 points), which is what repaints 60 times a second.
// Prints the median of each in milliseconds and, last, `paint-ratio <window / fill>`.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Keycap.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/SectionLabel.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/Theme.h"

using namespace reelsmith;

namespace {

// The window: the backdrop and the glows behind its children.
class Scene : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Painting::paintBackdrop(painter, QRectF(rect()));
        Painting::paintGlow(painter, {250, 200}, Theme::idle(), 220);
        Painting::paintGlow(painter, {700, 260}, Theme::record(), 300);
    }
};

void build(Scene& scene) {
    auto* column = new QVBoxLayout(&scene);
    column->setContentsMargins(28, 22, 28, 22);
    column->setSpacing(14);

    auto* tabs = new QHBoxLayout;
    auto* modes = new SegmentedTabs({{0, QStringLiteral("Make preview")}, {1, QStringLiteral("Check file")}}, true);
    modes->setSelection(0);
    tabs->addWidget(modes);
    auto* targets = new SegmentedTabs(
        {{0, QStringLiteral("iPhone")}, {1, QStringLiteral("iPhone 5.5″")}, {2, QStringLiteral("iPad")}, {3, QStringLiteral("Mac")}},
        false);
    targets->setSelection(2);
    tabs->addWidget(targets, 1);
    column->addLayout(tabs);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addWidget(new IconTile(QStringLiteral("film.stack"), Theme::idle(), 58));
    controls->addWidget(new IconTile(QStringLiteral("exclamationmark"), Theme::fail(), 20));
    controls->addWidget(new Keycap({QStringLiteral("⇧"), QStringLiteral("⌘"), QStringLiteral("M")}));
    controls->addWidget(new PrimaryButton(QStringLiteral("Record Simulator"), {QStringLiteral("⌘"), QStringLiteral("R")}));
    controls->addWidget(new QuietButton(QStringLiteral("Choose file…"), {QStringLiteral("⌘"), QStringLiteral("O")}));
    auto* on = new PillSwitch(Theme::pass());
    on->setOn(true);
    controls->addWidget(on);
    controls->addWidget(new PillSwitch(Theme::pass()));
    controls->addStretch();
    column->addLayout(controls);

    column->addWidget(new SectionLabel(QStringLiteral("This Mac")));
    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    const char* symbols[] = {"aspectratio", "timer", "iphone", "speaker.wave.2.fill"};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) list->addWidget(new RowDivider);
        auto* accessory = i == 2 ? static_cast<QWidget*>(new PillSwitch(Theme::pass())) : nullptr;
        list->addWidget(new PlanRow(QString::fromLatin1(symbols[i]), Theme::note(), QStringLiteral("Row title"),
                                    QStringLiteral("1206×2622 → 886×1920"), QStringLiteral("The detail under the title"),
                                    accessory));
    }
    column->addWidget(new Panel(rows, 0));
    column->addStretch();
}

double medianMs(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::vector<double> timed(int frames, const std::function<void()>& frame) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 200;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench-paint [--frames N]\n");
            return 2;
        }
    }
    // The off-screen platform at pixel ratio 2: repaint() draws into its backing store exactly as
    // a window on a screen is drawn (QWidget::render clips each widget through paths instead, which
    // costs more the larger the image).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);

    Scene scene;
    build(scene);
    scene.resize(1000, 660);
    const int blursBefore = Painting::blursMade();
    scene.show();
    QApplication::processEvents();
    scene.repaint();  // the cold frame: it blurs the glows and shadows once
    const int blurs = Painting::blursMade() - blursBefore;
    if (scene.devicePixelRatio() != 2) {
        std::fprintf(stderr, "the window's pixel ratio is %g, not 2\n", scene.devicePixelRatio());
        return 1;
    }

    const double windowMs = medianMs(timed(frames, [&] { scene.repaint(); }));
    const double phoneMs = medianMs(timed(frames, [&] { scene.repaint(QRect(120, 130, 190, 400)); }));
    if (Painting::blursMade() - blursBefore != blurs) {
        std::fprintf(stderr, "warm frames blurred again\n");
        return 1;
    }
    // The reference, and the backdrop and the glows on their own, painted into an image of the
    // window's size.
    QImage image(2000, 1320, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    auto painted = [&](const std::function<void(QPainter&)>& paint) {
        return medianMs(timed(frames, [&] {
            QPainter painter(&image);
            paint(painter);
        }));
    };
    const double fillMs = painted([](QPainter& p) { p.fillRect(QRectF(0, 0, 1000, 660), QColor(28, 28, 28)); });
    const double backdropMs = painted([](QPainter& p) { Painting::paintBackdrop(p, QRectF(0, 0, 1000, 660)); });
    const double glowsMs = painted([](QPainter& p) {
        Painting::paintGlow(p, {250, 200}, Theme::idle(), 220);
        Painting::paintGlow(p, {700, 260}, Theme::record(), 300);
    });

    std::printf("blurred images made by the first frame: %d, by the warm ones: 0\n", blurs);
    std::printf("backdrop alone: %.3f ms; both glows alone: %.3f ms\n", backdropMs, glowsMs);
    std::printf("the welcome screen's phone area (190 × 400 points): %.3f ms\n", phoneMs);
    std::printf("window: %.3f ms (median of %d warm frames); plain fill: %.3f ms\n", windowMs, frames, fillMs);
    std::printf("paint-ratio %.2f\n", windowMs / fillMs);
    return 0;
}
