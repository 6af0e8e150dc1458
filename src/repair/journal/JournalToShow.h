#pragma once
// The journal window's list: the backups in the order they were made. Those
// the report names (from earlier runs, or pelmark-check's, made meanwhile),
// in the report's order, then this run's, in the order of its repairs; a
// backup both name is listed where this run made it.

#include "repair/journal/Journal.h"

#include <string>
#include <vector>

namespace pelmark {

Journal JournalToShow(const std::vector<std::string>& reportLines, const Journal& thisRun);

}  // namespace pelmark
