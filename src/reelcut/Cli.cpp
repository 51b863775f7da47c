#include "reelcut/Cli.h"

#include <cstdio>

namespace reelcut {

int run(const std::vector<std::string>& args) {
    (void)args;
    std::fputs("reelcut: no commands yet\n", stderr);
    return 2;
}

}  // namespace reelcut
