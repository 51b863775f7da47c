/*
 * Decides from the command line and the environment whether a start ends before any window opens.
 * answerHelp() and refuseWithoutDisplay() give the caller the verdict: an empty result means go
 * on, a number is the exit status to end with. These two do the printing, through C stdio; the
 * other functions only supply the tests and the wording, so they can be called without writing
 * anything.
 */
#include "Reelsmith/shell/StartChecks.h"

#include <cstdio>

namespace reelsmith::StartChecks {

QString helpText() {
    return QStringLiteral(
        "reelsmith — App Store preview videos from Simulator recordings, in a window\n"
        "\n"
        "USAGE\n"
        "  reelsmith [<file>…]                          opens the window on the last file given:\n"
        "                                               a recording, or a project (.json)\n"
        "  reelsmith -snapshot <out-dir> [recording]    no window: pictures every screen as PNG files\n"
        "                                               in out-dir (exporting next to the recording)\n"
        "  reelsmith -h | --help                        this text\n"
        "\n"
        "A second start with files hands them to the window that is already open.\n"
        "The window needs a display (X11 or Wayland); without one, run it under xvfb-run.\n");
}

bool asksForHelp(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("-h")) || arguments.contains(QStringLiteral("--help"));
}

// Only whole arguments match and an option's value is not looked at, so a bare "-platform" in last
// place counts too.
bool hasDisplay(const QStringList& arguments, const QProcessEnvironment& environment) {
    // The toolkit reads -platform and -display also with two hyphens.
    for (const QString& argument : arguments)
        for (const char* option : {"platform", "display"})
            if (argument == QLatin1String("-") + QLatin1String(option) ||
                argument == QLatin1String("--") + QLatin1String(option))
                return true;
    // A variable that is set but empty counts as missing: DISPLAY="" alone gives false.
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!environment.value(QLatin1String(variable)).isEmpty()) return true;
    return false;
}

QString noDisplayMessage() {
    return QStringLiteral(
        "reelsmith needs a display (X11 or Wayland) for its window and found none: run it under xvfb-run, "
        "or use -snapshot <out-dir> [recording] to picture its screens without one.");
}

std::optional<int> answerHelp(const QStringList& arguments) {
    if (!asksForHelp(arguments)) return std::nullopt;
    std::fputs(helpText().toUtf8().constData(), stdout);
    // The text may still sit in stdio's buffer; flushing here lets a write that fails at this
    // point turn the status from 0 into 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::optional<int> refuseWithoutDisplay(const QStringList& arguments) {
    if (hasDisplay(arguments, QProcessEnvironment::systemEnvironment())) return std::nullopt;
    std::fputs((noDisplayMessage() + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return 1;
}

}  // namespace reelsmith::StartChecks
