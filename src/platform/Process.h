#pragma once
// What the program learns about itself from the host.

#include <string>

namespace pelmark {

// The folder of the running executable, with a trailing "/".
std::string ProgramFolder();

// argv[1] as the shell passed it; empty when there is none.
std::string CommandLineArgument1(int argc, char** argv);

// A walk keeps one folder open per level; deep trees need more descriptors
// than the usual soft limit allows, so take what the hard limit gives.
void RaiseOpenFileLimit();

}  // namespace pelmark
