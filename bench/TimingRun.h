#pragma once
// The timing part: ScanFolder against the plain walker on one tree, warm
// cache, medians of alternating runs.

#include "Options.h"
#include "TreeBuilder.h"

#include <optional>
#include <string>

namespace bench {

// `made` holds what the builder made; without it (a tree given with
// --existing) the plain walker's first look sets the counts to check.
// False when a walk did not see what the tree holds.
bool RunTiming(const std::string& root, std::optional<TreeCounts> made, const Options& options);

}  // namespace bench
