#pragma once
// Removes a tree the benchmark built.

#include <string>

namespace bench {

// Removes everything below `root`, and `root` itself unless keepRoot.
// Reports how far it got on stderr; a failure throws std::runtime_error.
void RemoveTree(const std::string& root, bool keepRoot = false);

}  // namespace bench
