#pragma once
// The backups made since the program started, in the order of the repairs;
// a table repaired twice is listed twice.

#include <string>
#include <vector>

namespace pelmark {

using Journal = std::vector<std::string>;

}  // namespace pelmark
