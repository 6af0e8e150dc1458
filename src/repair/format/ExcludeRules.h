#pragma once
// The parts of a tree a run is told to leave alone (pelmark-check's
// --exclude): shell patterns matched against the path below the start
// folder, "arh", "arh/OLD.DBF", without a trailing "/". The pattern's "*"
// crosses "/" as well, so "*/OLD*.DBF" finds such a table at any depth.

#include <string>
#include <string_view>
#include <vector>

namespace pelmark {

class ExcludeRules {
public:
    explicit ExcludeRules(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}

    bool empty() const { return patterns_.empty(); }
    // `below`: the path below the start folder. ASCII letter case is
    // ignored, as the walk ignores it in table names.
    bool excludes(std::string_view below) const;
    // The entry `name` of the folder `folderPath` (with its trailing "/") of
    // a walk that started at a folder whose path has `rootLength` bytes.
    bool excludes(const std::string& folderPath, size_t rootLength, std::string_view name) const;

private:
    std::vector<std::string> patterns_;
};

}  // namespace pelmark
