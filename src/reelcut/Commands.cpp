/*
 * Holds the table that ties a verb to its function and to the words its parser accepts.
 * commandNamed searches it and returns a pointer to the entry, whose vocabulary is then used to
 * read the remaining words before its function runs. An option used by a command must therefore
 * also stand in its entry here, or it is refused as unknown.
 */
#include "reelcut/Commands.h"

#include <string>

#include "reelcut/CheckCommand.h"
#include "reelcut/ExportCommand.h"
#include "reelcut/FrameCommand.h"
#include "reelcut/InitCommand.h"
#include "reelcut/Output.h"
#include "reelcut/RecordCommand.h"
#include "reelcut/RenderCommand.h"
#include "reelcut/TargetsCommand.h"
#include "reelcut/Usage.h"

namespace reelcut {

// Built on the first call and unchanged afterwards, so pointers into it stay valid. "help" needs
// no entry, as Arguments accepts it for every command.
const std::vector<Command>& commands() {
    // The options and flags of each verb are those its lines of the usage text name.
    static const std::vector<Command> table{
        {"check", check, {"check", {}, {"json"}}},
        {"export",
         exportRecording,
         {"export",
          {"output", "target", "start", "duration", "clips", "fit", "orientation", "music", "music-start",
           "music-volume"},
          {"pad", "social", "clean-status-bar", "mute"}}},
        {"record", record, {"record", {"output", "device", "seconds"}, {"clean-status-bar"}}},
        {"init", initProject, {"init", {"output"}, {}}},
        {"render", render, {"render", {"locale"}, {"fastlane", "json"}}},
        {"frame", frame, {"frame", {"at", "locale", "target", "output"}, {"social"}}},
        {"targets",
         [](const Arguments&) {
             // The wrapper gives a call without arguments the signature the table needs, and
             // supplies the exit code.
             targets();
             return 0;
         },
         {"targets", {}, {}}},
        {"devices",
         [](const Arguments&) {
             devices();
             return 0;
         },
         {"devices", {}, {}}},
    };
    return table;
}

const Command* commandNamed(std::string_view verb) {
    // Bound by reference: the address of a copy would dangle after the return.
    for (const auto& command : commands())
        if (command.verb == verb) return &command;
    return nullptr;
}

CLIError unknownCommand(std::string_view verb) {
    // Often a file named where the command goes: its name as every name is shown.
    return CLIError("Unknown command \"" + shownName(verb) + "\".\n\n" + usage());
}

}  // namespace reelcut
