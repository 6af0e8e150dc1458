#include "repair/format/ExcludeRules.h"

#include <fnmatch.h>

namespace pelmark {

bool ExcludeRules::excludes(std::string_view below) const
{
    const std::string text(below);  // fnmatch wants its end
    for (const std::string& pattern : patterns_) {
        if (::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

bool ExcludeRules::excludes(const std::string& folderPath, size_t rootLength, std::string_view name) const
{
    if (patterns_.empty())
        return false;
    std::string below = rootLength < folderPath.size() ? folderPath.substr(rootLength) : std::string();
    below.append(name);
    return excludes(below);
}

}  // namespace pelmark
