/*
 * Merges by set lookup. For example, report [B, A] and this run [B, C] give [A, B, C]: B leaves
 * the report's part and stands where this run made it.
 */
#include "repair/journal/JournalToShow.h"

#include <unordered_set>

namespace pelmark {

Journal JournalToShow(const std::vector<std::string>& reportLines, const Journal& thisRun)
{
    const std::unordered_set<std::string> made(thisRun.begin(), thisRun.end());
    Journal shown;
    for (const std::string& line : reportLines)
        if (made.count(line) == 0)
            shown.push_back(line);
    shown.insert(shown.end(), thisRun.begin(), thisRun.end());
    return shown;
}

}  // namespace pelmark
