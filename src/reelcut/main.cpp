/*
 * Hands run the arguments without the program name; its result becomes the exit status.
 */
#include "reelcut/Cli.h"

int main(int argc, char** argv) { return reelcut::run(std::vector<std::string>(argv + 1, argv + argc)); }
