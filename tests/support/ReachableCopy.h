#pragma once
// A program run as another user (nobody) must be reachable by that user;
// the build folder may not be (a clone in a private home folder, say). A
// copy in a folder every user may enter is.

#include <string>

namespace pelmark::test {

// The path of a copy of `file` (mode kept, made readable and executable by
// all) in a folder under /tmp that every user may enter; one copy per file
// per test process, removed when the process ends.
std::string ReachableCopy(const std::string& file);

}  // namespace pelmark::test
