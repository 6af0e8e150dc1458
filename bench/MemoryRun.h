#pragma once
// The memory part: the scan's peak resident set at two tree sizes, each
// measured in a child process that does nothing but the scan.

#include "Options.h"

#include <cstdint>
#include <string>

namespace bench {

bool RunMemory(const Options& options);

// The child's side: scans `root` and prints what it saw and its peak RSS
// as "key value" lines on stdout. Returns the exit code.
int ScanChildMain(const std::string& root);

}  // namespace bench
