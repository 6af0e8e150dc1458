#pragma once
// The backups made since the program started, in the order of the repairs;
// a backup is listed once, however often its table was repaired.

#include <string>
#include <vector>

namespace pelmark {

using Journal = std::vector<std::string>;

}  // namespace pelmark
