#include "reelcut/Cli.h"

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

int run(const std::vector<std::string>& args) {
    const std::string& usageText = usage();
    configureOutput(OutputSettings::detect());

    try {
        if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
            printLine(usageText);
            finishStandardOutput();
            return 0;
        }
        // Every option is parsed before the verb is looked at, so a bad option is reported even
        // for an unknown verb.
        const Arguments arguments(std::span<const std::string>(args).subspan(1), Arguments::knownFlags());
        const int code = runCommand(args[0], arguments);
        finishStandardOutput();
        return code;
    } catch (const Interrupted& interrupted) {
        printError(interrupted.what());
        return interrupted.exitCode();
    } catch (const std::bad_alloc&) {
        printError(reelcore::platform::text::outOfMemory);
    } catch (const std::exception& error) {
        printError(error.what());
    } catch (...) {
        printError("unexpected failure");
    }
    return 2;
}

}  // namespace reelcut
