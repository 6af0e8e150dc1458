/*
 * Parses exclude patterns once into a glob, a scope and a folders-only flag, then tests each entry
 * of a walk against them with fnmatch, ignoring case. A Name pattern is matched against the
 * entry's name and a Below pattern against its path from the start folder. An Absolute pattern is
 * matched against that path after the absolute start folder. Each matching pattern sets its flag
 * in a shared atomic array, from which unmatched lists the patterns that never matched.
 */
#include "repair/format/ExcludeRules.h"

#include "platform/OpenFolder.h"

#include <fnmatch.h>

namespace pelmark {

ExcludeWalk ExcludeWalkFrom(const std::string& startPath)
{
    std::string absolute = CleanAbsolutePath(startPath);
    // Adds a trailing slash so that absoluteRoot + below joins with exactly one "/".
    if (absolute.back() != '/')
        absolute += '/';
    return ExcludeWalk{startPath.size(), std::move(absolute)};
}

ExcludeRules::Pattern ExcludeRules::Parsed(const std::string& given)
{
    Pattern p;
    p.given = given;
    std::string glob = given;
    bool anchored = false;  // "./arh" is the start folder's own arh, not any arh
    // Every leading "./" is dropped, so "././arh" becomes "arh", anchored below the start. The
    // size > 2 test leaves a lone "./" as it is.
    while (glob.size() > 2 && glob.compare(0, 2, "./") == 0) {
        glob.erase(0, 2);
        anchored = true;
    }
    // Trailing slashes are dropped, but a lone "/" stays, since the size must exceed 1.
    while (glob.size() > 1 && glob.back() == '/') {
        glob.pop_back();
        p.foldersOnly = true;
    }
    // A leading "/" makes the pattern absolute. Any other "/" in it, or a dropped "./", ties it to
    // paths below the start. Anything else matches a name at any depth.
    if (!glob.empty() && glob[0] == '/')
        p.scope = Scope::Absolute;
    else if (anchored || glob.find('/') != std::string::npos)
        p.scope = Scope::Below;
    p.glob = std::move(glob);
    return p;
}

ExcludeRules::ExcludeRules(const std::vector<std::string>& patterns)
    : matched_(std::make_unique<std::atomic<bool>[]>(patterns.size()))
{
    for (const std::string& pattern : patterns)
        patterns_.push_back(Parsed(pattern));
}

bool ExcludeRules::excludes(const ExcludeWalk& walk, const std::string& folderPath, std::string_view name,
                            EntryIs kind) const
{
    if (patterns_.empty())
        return false;
    // A folder path no longer than the root gives an empty prefix, so an entry of the start folder
    // itself has `below` equal to its name, e.g. "arh".
    std::string below = walk.rootLength < folderPath.size() ? folderPath.substr(walk.rootLength) : std::string();
    below.append(name);
    const std::string leaf(name);
    std::string absolute;  // made when a pattern wants it
    bool excluded = false;
    for (size_t i = 0; i < patterns_.size(); ++i) {
        const Pattern& p = patterns_[i];
        if (p.foldersOnly && kind != EntryIs::Folder)
            continue;
        const std::string* subject = &leaf;
        if (p.scope == Scope::Below) {
            subject = &below;
        } else if (p.scope == Scope::Absolute) {
            // The absolute path is built for the first absolute pattern only and reused by later
            // ones.
            if (absolute.empty())
                absolute = walk.absoluteRoot + below;
            subject = &absolute;
        }
        // fnmatch wants its ends; no FNM_PATHNAME, so "*" crosses "/".
        if (::fnmatch(p.glob.c_str(), subject->c_str(), FNM_CASEFOLD) == 0) {
            // Relaxed stores: a flag only ever goes from false to true, and nothing else is
            // ordered by it.
            matched_[i].store(true, std::memory_order_relaxed);
            excluded = true;
        }
    }
    return excluded;
}

std::vector<std::string> ExcludeRules::unmatched() const
{
    std::vector<std::string> none;
    for (size_t i = 0; i < patterns_.size(); ++i)
        if (!matched_[i].load(std::memory_order_relaxed))
            none.push_back(patterns_[i].given);
    return none;
}

}  // namespace pelmark
