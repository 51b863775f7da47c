#include "Reelsmith/snapshot/Snapshot.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/shell/RootView.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith::Snapshot {

namespace {

constexpr qreal kScale = 2;
constexpr qreal kCornerRadius = 12;

// The mode's standard error is for its one failure line: what the toolkit says along the way (the
// offscreen platform's size hints, a missing XDG_RUNTIME_DIR at start-up) is not for the reader.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Writes a whole line to standard output at once and flushes it, so that a reader sees each path
// as soon as its file exists.
// A picture replaces only a file or a link: a pipe would hold the write forever, and a folder, a
// socket or a device is not ours to replace.
void requireReplaceable(const std::filesystem::path& file) {
    std::error_code error;
    const auto type = std::filesystem::symlink_status(file, error).type();
    if (error || type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular ||
        type == std::filesystem::file_type::symlink)
        return;
    const std::string why = type == std::filesystem::file_type::directory ? "it is a folder" : "it is not a regular file";
    throw Failure("Couldn't write " + reelcore::platform::text::escapedControls(reelcore::platform::files::lastComponent(file)) +
                  ": " + why + ".");
}

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

QString shownName(const QString& name) {
    return QString::fromStdString(reelcore::platform::text::escapedControls(name.toStdString()));
}

Failure Failure::usage() { return Failure("usage: -snapshot <out-dir> [recording]"); }
Failure Failure::imageNotWritten() { return Failure("couldn't write the screenshot image"); }
Failure Failure::timedOut() { return Failure("timed out waiting for the preview"); }

int start(int argc, char** argv, RootView::Screens screens) {
    // QApplication keeps references to argc and argv: its own copies live as long as it does.
    int count = argc;
    std::vector<QByteArray> storage(argv, argv + argc);
    std::vector<char*> copy;
    for (QByteArray& argument : storage) copy.push_back(argument.data());
    copy.push_back(nullptr);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Past a file-size limit a write fails (and is reported) instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    qInstallMessageHandler(dropMessages);
    QApplication app(count, copy.data());
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(Theme::darkPalette());

    QTimer::singleShot(0, &app, [screens = std::move(screens)] {
        int status = 0;
        try {
            run(readArguments(QCoreApplication::arguments()), screens);
        } catch (const std::exception& e) {
            const QByteArray line = "snapshot failed: " + QByteArray(e.what()) + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
            status = 1;
        }
        QCoreApplication::exit(status);
    });
    return QApplication::exec();
}

Arguments readArguments(const QStringList& arguments) {
    const qsizetype flag = arguments.indexOf(QLatin1String("-snapshot"));
    if (flag < 0 || flag + 1 >= arguments.size()) throw Failure::usage();
    const QString folder = QFileInfo(arguments[flag + 1]).absoluteFilePath();
    std::error_code error;
    std::filesystem::create_directories(folder.toStdString(), error);
    if (error)
        throw Failure(QStringLiteral("couldn't create the folder %1: %2")
                          .arg(shownName(folder), QString::fromStdString(error.message()).toLower())
                          .toStdString());
    Arguments result{QDir(folder), std::nullopt};
    if (flag + 2 < arguments.size())
        result.recording = std::filesystem::path(QFileInfo(arguments[flag + 2]).absoluteFilePath().toStdString());
    return result;
}

void render(AppModel& model, const RootView::Screens& screens, const QString& name, const QDir& folder, QSize size) {
    // The caption checks of the state shown run on the pool; the picture shows their results.
    waitUntil([&] { return !model.isCheckingCaptions(); }, QDeadlineTimer(kCheckWaitMs));
    QImage picture;
    {
        RootView view(model, screens);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(size);
        view.show();
        // Polish and layout requests post further ones as nested layouts settle.
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        picture = QImage(size * kScale, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(kScale);
        picture.fill(Qt::transparent);
        view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    if (picture.isNull()) throw Failure::imageNotWritten();

    // Everything outside the rounded corners becomes transparent, with smooth edges.
    QImage mask(picture.size(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(kScale);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Painting::continuousRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerRadius), Qt::black);
    }
    {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(QPointF(0, 0), mask);
    }

    // Encoded in memory, then written to a temporary file beside the picture and renamed over it:
    // a failed write (a full disk, a size limit) leaves no half picture and says which file.
    QByteArray png;
    {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) throw Failure::imageNotWritten();
    }
    const QString path = QDir::cleanPath(folder.absoluteFilePath(name + QStringLiteral(".png")));
    const std::filesystem::path file(path.toStdString());
    requireReplaceable(file);
    try {
        reelcore::platform::files::writeAtomically(file, std::string_view(png.constData(), size_t(png.size())));
    } catch (const reelcore::platform::files::WriteError& e) {
        throw Failure(e.what());
    }
    printLine(shownName(path));
}

void waitUntil(const std::function<bool()>& condition, QDeadlineTimer deadline) {
    for (;;) {
        if (condition()) return;
        if (deadline.hasExpired()) throw Failure::timedOut();
        QEventLoop loop;
        QTimer::singleShot(kPollMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void settle(AppModel& model, double playhead) {
    const uint64_t before = model.stillGeneration();
    model.setPlayhead(playhead);
    model.scheduleStill(true);
    waitUntil([&] { return model.stillGeneration() > before; }, QDeadlineTimer(kStillWaitMs));
}

QString logLine(const AppModel& model, const QString& label) {
    const auto seconds = [](double value) { return QString::number(value, 'f', 2); };
    QStringList clips;
    std::optional<size_t> active;
    const double playhead = model.playhead();
    for (size_t i = 0; i < model.clips().size(); ++i) {
        const auto& clip = model.clips()[i];
        clips << seconds(clip.start) + QChar(0x2013) + seconds(clip.end);
        if (!active && clip.start <= playhead && playhead < clip.end) active = i;
    }
    if (!active) active = model.selectedClip();
    QString line = QStringLiteral("  %1: [%2] active %3 \u00B7 ")
                       .arg(label, clips.join(QStringLiteral(", ")),
                            active ? QString::number(*active) : QStringLiteral("-"));
    if (model.plan())
        line += seconds(model.plan()->duration) + QStringLiteral(" s");
    else if (model.planError())
        line += *model.planError();
    return line;
}

void log(const AppModel& model, const QString& label) { printLine(logLine(model, label)); }

}  // namespace reelsmith::Snapshot
