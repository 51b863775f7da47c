#pragma once

#include <string>
#include <string_view>

namespace reelcore::platform::shell {

// The text as one word for a POSIX shell, for command lines shown to be copied: as it is when it
// holds only ASCII letters, digits and -_./+,:@%, else between single quotes with every "'"
// written as '\''. The empty text becomes ''. Nothing in a quoted word is expanded or run.
std::string quoted(std::string_view word);

}  // namespace reelcore::platform::shell
