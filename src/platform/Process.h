#pragma once
// What the program learns about itself from the host.

#include <sys/types.h>

#include <string>

namespace pelmark {

// The folder of the running executable, with a trailing "/".
std::string ProgramFolder();

// argv[1] as the shell passed it; empty when there is none.
std::string CommandLineArgument1(int argc, char** argv);

// Descriptors 0, 1 and 2 open, to /dev/null where they are not, before
// anything else is opened: a table opened as descriptor 2 would take every
// stray message written to standard error into its records.
void EnsureStandardDescriptors();

// The process's file mode creation mask, read without changing it (a
// change is for every thread at once).
mode_t CurrentUmask();

// The user's name in the password database, or the number where it has
// none.
std::string UserName(uid_t user);

// A walk keeps one folder open per level; deep trees need more descriptors
// than the usual soft limit allows, so take what the hard limit gives.
void RaiseOpenFileLimit();

}  // namespace pelmark
