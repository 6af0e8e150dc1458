#pragma once
// A walk through a looker as the scanner takes it (depth-first, in the
// listing's order, each folder left once done), telling each look in one
// line: what a looker hands the walk, whichever thread took the look.

#include "repair/kinds/Kinds.h"
#include "repair/look/TableLooker.h"

#include <functional>
#include <string>
#include <vector>

namespace pelmark::test {

// `policy` with the program's kinds to look for, as the walk gives them.
inline LookPolicy Looking(LookPolicy policy = {})
{
    if (policy.kinds.empty())
        policy.kinds = KindLooks();
    return policy;
}

inline std::vector<std::string> WalkThrough(TableLooker& looker, const std::string& root, const LookPolicy& given)
{
    const LookPolicy policy = Looking(given);
    std::vector<std::string> told;
    const auto outcomeOf = [](const TableLook& look) {
        switch (look.outcome) {
        case TableLook::Outcome::NotATable:
            return std::string("not a table");
        case TableLook::Outcome::PassedOver:
            return std::string("passed over");
        case TableLook::Outcome::Escaped:
            return std::string("escaped");
        case TableLook::Outcome::Looked:
            break;
        }
        return std::string(look.findings.front().needsAttention ? "damaged" : "healthy");
    };
    std::function<void(const std::shared_ptr<const FolderLook>&)> walk =
        [&](const std::shared_ptr<const FolderLook>& folder) {
            told.push_back(folder->path + (folder->whole() ? "" : " not whole"));
            for (size_t i = 0; folder->whole() && i < folder->entries.size(); ++i) {
                const ListingEntry entry = folder->entries.at(i);
                if (IsFolderToEnter(entry))
                    walk(looker.folder(folder, i));
                else if (IsTableToCheck(entry, policy.pattern))
                    told.push_back(folder->path + std::string(entry.name) + ": " +
                                   outcomeOf(looker.table(folder, i)));
            }
            looker.left(*folder);
        };
    walk(looker.root(root, policy));
    return told;
}

}  // namespace pelmark::test
