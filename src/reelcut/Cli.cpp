#include "reelcut/Cli.h"

#include <exception>
#include <span>

#include "reelcut/Arguments.h"
#include "reelcut/Commands.h"
#include "reelcut/Output.h"
#include "reelcut/Usage.h"

namespace reelcut {

int run(const std::vector<std::string>& args) {
    const std::string& usageText = usage();
    configureOutput(OutputSettings::detect());

    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        printLine(usageText);
        return 0;
    }
    try {
        // Every option is parsed before the verb is looked at, so a bad option is reported even
        // for an unknown verb.
        const Arguments arguments(std::span<const std::string>(args).subspan(1), Arguments::knownFlags());
        return runCommand(args[0], arguments);
    } catch (const std::exception& error) {
        printError(error.what());
    } catch (...) {
        printError("unexpected failure");
    }
    return 2;
}

}  // namespace reelcut
