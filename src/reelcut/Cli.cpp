#include "reelcut/Cli.h"

#include <csignal>
#include <exception>
#include <new>
#include <span>

#include "Reelcore/platform/TextUtil.h"
#include "reelcut/Arguments.h"
#include "reelcut/Commands.h"
#include "reelcut/Interruption.h"
#include "reelcut/Output.h"
#include "reelcut/Usage.h"

namespace reelcut {

namespace {

bool isHelpWord(const std::string& word) { return word == "-h" || word == "--help" || word == "help"; }

// Runs the verb that the words name and returns its exit code.
int dispatch(const std::vector<std::string>& args) {
    if (args.empty()) {
        printLine(usage());
        return 0;
    }
    const std::string& verb = args[0];
    if (isHelpWord(verb)) {
        // "reelcut help export": that command's lines; any other word after help is no command.
        if (args.size() > 1 && !args[1].starts_with('-')) {
            const auto lines = commandUsage(args[1]);
            if (!lines) throw unknownCommand(args[1]);
            printLine(*lines);
        } else {
            printLine(usage());
        }
        return 0;
    }
    const Command* command = commandNamed(verb);
    if (!command) throw unknownCommand(verb);
    // Every word is read before the command runs, so a word it does not know stops it before it
    // reads or writes anything.
    const Arguments arguments(std::span<const std::string>(args).subspan(1), command->vocabulary);
    if (arguments.has("help")) {
        printLine(*commandUsage(verb));
        return 0;
    }
    return command->run(arguments);
}

// Prints the error and returns `code`, or the status of a closed output when standard error is
// one.
int reported(std::string_view message, int code) {
    return printError(message) ? code : Interrupted(SIGPIPE).exitCode();
}

}  // namespace

int run(const std::vector<std::string>& args) {
    configureOutput(OutputSettings::detect());
    try {
        const int code = dispatch(args);
        finishStandardOutput();
        return code;
    } catch (const Interrupted& interrupted) {
        // Standard output was closed (the reader of a pipe went away): no one is left to read a
        // message. A command with nothing to say about its end says nothing.
        if (interrupted.signal() == SIGPIPE || interrupted.message().empty()) return interrupted.exitCode();
        return reported(interrupted.what(), interrupted.exitCode());
    } catch (const std::bad_alloc&) {
        return reported(reelcore::platform::text::outOfMemory, 2);
    } catch (const std::exception& error) {
        return reported(error.what(), 2);
    } catch (...) {
        return reported("unexpected failure", 2);
    }
}

}  // namespace reelcut
