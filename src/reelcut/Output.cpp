#include "reelcut/Output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fmt/format.h>
#include <mutex>
#include <unistd.h>

#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/TextUtil.h"
#include "reelcut/Interruption.h"

namespace reelcut {

namespace {

OutputSettings settings;
std::mutex progressMutex;
// The first failure to write standard output, as errno; 0 while none.
int firstOutputError = 0;

constexpr int progressCells = 28;

}  // namespace

OutputSettings OutputSettings::decide(bool stdoutIsTerminal, bool stderrIsTerminal, bool noColorSet) {
    return {stdoutIsTerminal && !noColorSet, stderrIsTerminal};
}

OutputSettings OutputSettings::detect() {
    return decide(isatty(STDOUT_FILENO) != 0, isatty(STDERR_FILENO) != 0, std::getenv("NO_COLOR") != nullptr);
}

void configureOutput(OutputSettings newSettings) {
    settings = newSettings;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A write to a pipe that nobody reads any more then fails with EPIPE instead of ending the
    // process on the spot: the run stops as if interrupted, and removes what it has not finished.
    std::signal(SIGPIPE, SIG_IGN);
}

const OutputSettings& outputSettings() { return settings; }

std::string colored(std::string_view text, std::string_view code, bool useColor) {
    if (!useColor) return std::string(text);
    return fmt::format("\x1b[{}m{}\x1b[0m", code, text);
}

std::string colored(std::string_view text, std::string_view code) { return colored(text, code, settings.useColor); }

std::string padded(std::string_view text, size_t width) {
    const size_t length = reelcore::platform::text::utf8Length(text);
    if (length <= width) return std::string(text) + std::string(width - length, ' ');
    // Cut before the first byte of character number `width` (continuation bytes start none).
    size_t count = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count++ == width) break;
    }
    return std::string(text.substr(0, i));
}

namespace {

// Notes the first failure to write standard output; a closed pipe ends the run at once.
void outputFailed(int error) {
    if (error == EPIPE) {
        std::clearerr(stdout);
        throw Interrupted(SIGPIPE);
    }
    if (firstOutputError == 0) firstOutputError = error != 0 ? error : EIO;
}

}  // namespace

void printLine(std::string_view line) {
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fputc('\n', stdout) != EOF;
    if (!written) outputFailed(errno);
}

void finishStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0) outputFailed(errno);
    if (std::ferror(stdout) && firstOutputError == 0) firstOutputError = EIO;
    if (firstOutputError == 0) return;
    const int error = firstOutputError;
    firstOutputError = 0;
    std::clearerr(stdout);
    throw reelcore::platform::files::WriteError("standard output", std::error_code(error, std::system_category()));
}

bool writeStandardError(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno != EPIPE;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool printError(std::string_view message) {
    // Messages carry names from files and from the file system: shown, never obeyed.
    return writeStandardError(colored("error: ", Color::boldRed) +
                              reelcore::platform::text::escapedControls(message, true) + "\n");
}

std::string shownName(std::string_view name) { return reelcore::platform::text::escapedControls(name); }

std::string progressBarText(double fraction) {
    // Callers pass 0…1; anything else is held inside the bar rather than drawn out of it.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const int filled = static_cast<int>(std::lround(progressCells * f));
    std::string bar;
    for (int i = 0; i < filled; ++i) bar += "\u2588";
    for (int i = filled; i < progressCells; ++i) bar += "\u2591";
    return fmt::format("\r  {} {}%", bar, static_cast<int>(f * 100));
}

void progressBar(double fraction) {
    if (!settings.showProgress) return;
    const std::string text = progressBarText(fraction);
    std::lock_guard lock(progressMutex);
    writeStandardError(text);
}

void clearProgressLine() {
    if (!settings.showProgress) return;
    std::lock_guard lock(progressMutex);
    writeStandardError("\r\x1b[K");
}

}  // namespace reelcut
