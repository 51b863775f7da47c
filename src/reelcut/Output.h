#pragma once

#include <string>
#include <string_view>

// How reelcut writes: colours, the progress bar, standard output and standard error.
namespace reelcut {

// Colour codes of the escape sequences.
namespace Color {
inline constexpr std::string_view bold = "1";
inline constexpr std::string_view dim = "2";
inline constexpr std::string_view red = "31";
inline constexpr std::string_view green = "32";
inline constexpr std::string_view yellow = "33";
inline constexpr std::string_view cyan = "36";
inline constexpr std::string_view boldRed = "31;1";
inline constexpr std::string_view boldGreen = "32;1";
}  // namespace Color

struct OutputSettings {
    bool useColor = false;      // colour escapes are written (stdout and the "error: " prefix)
    bool showProgress = false;  // the progress bar is drawn on stderr

    // Colour only when standard output is a terminal and NO_COLOR is not set at all (an empty
    // value counts as set); the progress bar only when standard error is a terminal.
    static OutputSettings decide(bool stdoutIsTerminal, bool stderrIsTerminal, bool noColorSet);
    // The decision for this process.
    static OutputSettings detect();
};

// Installs the settings for the rest of the run, makes standard output line-buffered and lets a
// write to a closed pipe fail with EPIPE rather than end the process. Called once at start-up,
// before any command runs.
void configureOutput(OutputSettings settings);
const OutputSettings& outputSettings();

// The text between "ESC[<code>m" and "ESC[0m" when colour is on, else the text alone.
std::string colored(std::string_view text, std::string_view code, bool useColor);
std::string colored(std::string_view text, std::string_view code);

// The text padded with spaces, or cut, to exactly `width` characters (not bytes).
std::string padded(std::string_view text, size_t width);

// A name from a file or the file system as a printed line may hold it: control characters
// (terminal escapes among them) written as \xHH.
std::string shownName(std::string_view name);

// Prints one line (a line feed is added) to standard output. Throws Interrupted with SIGPIPE when
// standard output is a pipe that nobody reads any more; other failures wait for
// finishStandardOutput.
void printLine(std::string_view line);
// Flushes standard output; throws Interrupted with SIGPIPE for a closed pipe, and
// platform::files::WriteError when anything printed could not be written otherwise (a full
// disk), so that a lost report is never a success.
void finishStandardOutput();
// Writes the bytes to standard error as they are; false when standard error is a closed pipe.
bool writeStandardError(std::string_view bytes);
// "error: " (bold red when colour is on), the message and a line feed, on standard error; false
// when standard error is a closed pipe.
bool printError(std::string_view message);

// The bar for a fraction from 0 to 1: "\r  " + 28 cells + " " + whole per cent + "%".
std::string progressBarText(double fraction);
// Redraws the bar on standard error when it is shown. Safe to call from any thread.
void progressBar(double fraction);
// Erases the bar's line when it is shown. Safe to call from any thread.
void clearProgressLine();

}  // namespace reelcut
