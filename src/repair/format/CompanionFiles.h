#pragma once
// The files that belong to a table and sit beside it under the table's own
// stem: the indexes built over it, the file that holds its memo texts, and
// (for a shapefile's table) the index of its shapes.

#include "platform/FolderListing.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmark {

enum class CompanionKind { Cdx, Mdx, Ntx, Ndx, Idx, Dbt, Fpt, Shx };

// Memo files (.dbt, .fpt) as against index files.
bool IsMemoKind(CompanionKind kind);
// The index of a shapefile's shapes (.shx), whose table the .dbf is.
bool IsShapeKind(CompanionKind kind);
// The extension in lower case, as the JSON output names the kind: "cdx", ...
const char* KindName(CompanionKind kind);
// A name with a memo file's extension, .dbt or .fpt in any letter case.
bool IsMemoFileName(std::string_view name);

struct CompanionFile {
    std::string name;  // as the folder lists it
    CompanionKind kind = CompanionKind::Cdx;
    bool regular = true;  // a plain file, not a link, FIFO or device named so
};

// A folder's index and memo files by their stems, gathered in one pass
// over its entries, so that finding a table's takes no pass of its own.
// It refers to the entries' names: it lives no longer than they do.
class CompanionIndex {
public:
    explicit CompanionIndex(const FolderEntries& entries);

    // The index files beside a table: its stem in any letter case, with the
    // extension of a structural index (.cdx, .mdx) or of a single one (.ntx,
    // .ndx, .idx); sorted by name.
    std::vector<CompanionFile> indexFilesOf(const std::string& tableName) const;
    // Its memo files: the stem in any letter case with .dbt or .fpt; sorted.
    std::vector<CompanionFile> memoFilesOf(const std::string& tableName) const;
    // The shape indexes of the shapefile whose table it is: .shx; sorted.
    std::vector<CompanionFile> shapeIndexesOf(const std::string& tableName) const;

private:
    std::vector<CompanionFile> ofKinds(const std::string& tableName, bool (*wanted)(CompanionKind)) const;
    // By a hash of the stem in any letter case (no name is copied to look
    // one up); files whose stems only share the hash are told apart after.
    struct Stemmed {
        uint64_t stemHash;
        std::string_view name;
        CompanionKind kind;
        bool regular;
    };
    std::vector<Stemmed> byStem_;
};

}  // namespace pelmark
