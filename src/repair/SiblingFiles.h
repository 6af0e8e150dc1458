#pragma once
// What else a table's folder holds that a repair must mind: a table that
// would share its backup, the indexes built over it, its memo file.

#include "platform/FolderListing.h"
#include "repair/CompanionFile.h"

#include <string>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pelmark {

// Another file of the folder, matching "*.DBF", whose backup would have the
// same name as `tableName`'s (A.DBF and A.dbf both back up to A.$$$), in any
// letter case (a.dbf backs up to a.$$$, which is A.$$$ on a share that does
// not tell case apart, and a restore finds both tables for either backup);
// empty when there is none. Repairing either would delete the other's only
// backup, and a restore would put one table's records in place of the
// other's.
std::string BackupTwinOf(const FolderEntries& entries, const std::string& tableName);

// A folder's index and memo files by their stems, gathered in one pass
// over its entries, so that finding a table's takes no pass of its own.
class CompanionIndex {
public:
    explicit CompanionIndex(const FolderEntries& entries);

    // The index files beside a table: its stem in any letter case, with the
    // extension of a structural index (.cdx, .mdx) or of a single one (.ntx,
    // .ndx, .idx); sorted by name.
    std::vector<CompanionFile> indexFilesOf(const std::string& tableName) const;
    // Its memo files: the stem in any letter case with .dbt or .fpt; sorted.
    std::vector<CompanionFile> memoFilesOf(const std::string& tableName) const;

private:
    std::vector<CompanionFile> ofKinds(const std::string& tableName, bool memo) const;
    // By a hash of the stem in any letter case (no name is copied to look
    // one up); files whose stems only share the hash are told apart after.
    std::unordered_multimap<uint64_t, CompanionFile> byStem_;
};

}  // namespace pelmark
