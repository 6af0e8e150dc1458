#pragma once
// How many system calls pelmark-check makes per table and per folder,
// counted by strace -c on small trees built for it: the same folders once
// with tables in them and once without, and an empty folder for what the
// program's start costs.

#include <string>

namespace bench {

// Prints the counts; false when they are more than the plain walker's (5
// per table, 6 per folder). Skips with a message where strace is missing.
bool RunSyscallCount(const std::string& checkExe);

}  // namespace bench
