#include "reelcut/Commands.h"

#include <string>

#include "reelcut/CheckCommand.h"
#include "reelcut/ExportCommand.h"
#include "reelcut/FrameCommand.h"
#include "reelcut/InitCommand.h"
#include "reelcut/RecordCommand.h"
#include "reelcut/RenderCommand.h"
#include "reelcut/TargetsCommand.h"
#include "reelcut/Usage.h"

namespace reelcut {

const std::vector<Command>& commands() {
    static const std::vector<Command> table{
        {"check", check},
        {"export", exportRecording},
        {"record", record},
        {"init", initProject},
        {"render", render},
        {"frame", frame},
        {"targets",
         [](const Arguments&) {
             targets();
             return 0;
         }},
        {"devices",
         [](const Arguments&) {
             devices();
             return 0;
         }},
    };
    return table;
}

int runCommand(std::string_view verb, const Arguments& arguments) {
    for (const auto& command : commands())
        if (command.verb == verb) return command.run(arguments);
    throw CLIError("Unknown command \"" + std::string(verb) + "\".\n\n" + usage());
}

void commandNotBuilt(std::string_view verb) {
    throw CLIError("reelcut " + std::string(verb) + " is not part of this build yet");
}

}  // namespace reelcut
