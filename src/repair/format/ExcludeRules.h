#pragma once
// The parts of a tree a run is told to leave alone (pelmark-check's
// --exclude), as an administrator writes them:
//
//   arh           a file or folder named so, at any depth
//   old/*.DBF     a path below the start folder ("./" before it is dropped)
//   /srv/base/x   an absolute path
//   tmp/          a trailing "/": folders only
//
// Shell patterns whose "*" crosses "/" as well ("*/OLD*.DBF" finds such a
// table at any depth below the first level); ASCII letter case is ignored,
// as the walk ignores it in table names.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmark {

// What an entry's paths are measured from, in one walk.
struct ExcludeWalk {
    size_t rootLength = 0;     // bytes of the start folder's path as the walk writes it, "/" included
    std::string absoluteRoot;  // that folder made absolute, with a trailing "/"
};

// The walk from the start folder `startPath` (as the walk writes it, with a
// trailing "/").
ExcludeWalk ExcludeWalkFrom(const std::string& startPath);

enum class EntryIs { File, Folder };

class ExcludeRules {
public:
    explicit ExcludeRules(const std::vector<std::string>& patterns);

    bool empty() const { return patterns_.empty(); }

    // The entry `name` of the folder `folderPath` (with its trailing "/").
    // A pattern that excludes it is noted as one that matched.
    bool excludes(const ExcludeWalk& walk, const std::string& folderPath, std::string_view name, EntryIs kind) const;

    // The patterns, as given, that have excluded nothing so far.
    std::vector<std::string> unmatched() const;

private:
    enum class Scope { Name, Below, Absolute };
    struct Pattern {
        std::string given;
        std::string glob;
        Scope scope = Scope::Name;
        bool foldersOnly = false;
    };
    static Pattern Parsed(const std::string& given);

    std::vector<Pattern> patterns_;
    // Set by any thread that matches; read once the run is over.
    std::unique_ptr<std::atomic<bool>[]> matched_;
};

}  // namespace pelmark
