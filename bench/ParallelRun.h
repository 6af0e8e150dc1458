#pragma once
// pelmark-check's -j against -j 1 (and the plain walker) on the same tree:
// with a warm cache, with a cold one, and over a simulated network share.

#include "Options.h"
#include "TreeBuilder.h"

#include <string>

namespace bench {

bool RunParallel(const std::string& root, const TreeCounts& tree, const Options& options);

}  // namespace bench
