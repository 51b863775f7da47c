#pragma once

// The screenshot mode: started with "-snapshot <out-dir> [recording]", it opens no window. It
// drives fresh models through a fixed script of screen states, renders the root view of each
// off screen at 1000 × 660 points and scale 2 into numbered PNG files, prints every written path
// (and, for the clip tools, a trace of the clips) and ends the process: 0 when the script ran to
// its end, 1 with "snapshot failed: …" on standard error at the first failure.
#include <QDeadlineTimer>
#include <QDir>
#include <QSize>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "Reelsmith/model/Prefs.h"
#include "Reelsmith/shell/RootView.h"

namespace reelsmith {

class AppModel;

namespace Snapshot {

// A failure that ends the run; its message follows "snapshot failed: ".
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // No output folder after "-snapshot".
    static Failure usage();
    // The picture could not be made or encoded.
    static Failure imageNotWritten();
    // A wait passed its deadline.
    static Failure timedOut();
};

// A file or folder name as the mode prints it: its control characters written as \xHH, as in
// every message, so that one path is one line.
QString shownName(const QString& name);

// Runs the mode and returns the process's exit status. Called by `main` before any application
// object exists, with the program's arguments and the screens the root view shows.
int start(int argc, char** argv, RootView::Screens screens);

// What the arguments ask for: the output folder (made with its parents) and the recording.
struct Arguments {
    QDir outputFolder;
    std::optional<std::filesystem::path> recording;
};
// Reads the arguments (element 0 is the program) and makes the output folder. Throws Failure.
Arguments readArguments(const QStringList& arguments);

// Runs the script into the folder, with the recording when one is given, picturing root views of
// `screens`. Throws Failure.
void run(const Arguments& arguments, const RootView::Screens& screens);

// Renders the model's root view with `screens` at `size` points (scale 2) into `<name>.png` in
// the folder, once the model's caption checks are done, and prints the file's absolute path. The
// picture goes to a temporary file that then replaces an older file (or link) of that name;
// anything else there (a folder, a pipe, a device) is refused. Throws Failure, naming the file
// when it cannot be written.
void render(AppModel& model, const RootView::Screens& screens, const QString& name, const QDir& folder,
            QSize size = QSize(1000, 660));

// Returns once `condition` holds; checks it first, then the deadline (throwing Failure::timedOut
// once it has passed), then lets the event loop run for the poll interval, so that the models'
// answers arrive, and checks again.
void waitUntil(const std::function<bool()>& condition, QDeadlineTimer deadline);
// The limit of the waits for a still, and for the caption checks before each picture.
inline constexpr int kStillWaitMs = 10'000;
inline constexpr int kCheckWaitMs = 60'000;
inline constexpr int kPollMs = 50;

// Moves the playhead and waits (at most kStillWaitMs) for a still asked for after the move.
void settle(AppModel& model, double playhead);

// The trace line about the model's clips: "  label: [0.40–6.40, …] active 1 · 12.00 s".
QString logLine(const AppModel& model, const QString& label);
// Prints logLine on standard output.
void log(const AppModel& model, const QString& label);

}  // namespace Snapshot

}  // namespace reelsmith
