#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// What the program settles from its arguments before any application object exists: the help
// text, and a start that has no display to open its window on.
namespace reelsmith::StartChecks {

// How to start the program, as `reelsmith --help` prints it.
QString helpText();
// "-h" or "--help" among the arguments (the program's own path left out).
bool asksForHelp(const QStringList& arguments);
// Whether the toolkit has a display to open the window on: a platform chosen by QT_QPA_PLATFORM
// or by the -platform argument, a -display argument, or an X11 or Wayland display in the
// environment.
bool hasDisplay(const QStringList& arguments, const QProcessEnvironment& environment);
// The one sentence that a start without a display ends with.
QString noDisplayMessage();

// Prints the help text and gives the exit status 0 when the arguments ask for it; nothing otherwise.
std::optional<int> answerHelp(const QStringList& arguments);
// Prints the no-display sentence to standard error and gives the exit status 1 when there is no
// display; nothing otherwise.
std::optional<int> refuseWithoutDisplay(const QStringList& arguments);

}  // namespace reelsmith::StartChecks
