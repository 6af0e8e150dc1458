#pragma once
// The same walks with a cold cache: the kernel's page, dentry and inode
// caches are dropped before every run, as after a reboot or a night of
// other work. Needs root; skipped with a message otherwise.

#include "Options.h"

#include <string>

namespace bench {

bool RunCold(const std::string& root, const Options& options);

// Drops the kernel's caches; false (with errno) where that is not allowed.
bool DropCaches();

}  // namespace bench
