#include "repair/format/NameMatch.h"

namespace pelmark {

namespace {

char FoldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view pattern)
{
    // "*" and a plain ending ("*.DBF", the only pattern the walk uses): the
    // name's end compared at once, as the walk asks for every name it meets.
    if (!pattern.empty() && pattern[0] == '*' && pattern.find_first_of("*?", 1) == std::string_view::npos) {
        const std::string_view ending = pattern.substr(1);
        if (name.size() < ending.size())
            return false;
        const std::string_view tail = name.substr(name.size() - ending.size());
        for (size_t i = 0; i < ending.size(); ++i)
            if (FoldAscii(tail[i]) != FoldAscii(ending[i]))
                return false;
        return true;
    }
    // Greedy matching with one back-off point: linear for one '*'.
    size_t n = 0, p = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string BackupNameFor(const std::string& tableName)
{
    const auto dot = tableName.rfind('.');
    return (dot == std::string::npos ? tableName : tableName.substr(0, dot)) + kBackupExtension;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

}  // namespace pelmark
