/*
 * Looks at one folder listing for what lies beside a table: another table whose backup name would
 * clash with it, and the table's index and memo files. CompanionIndex makes a single pass over the
 * listing, keeping each file with a recognised three-letter extension under a case-folded hash of
 * its stem. A later lookup hashes the table's own stem, then checks each hit by a case-blind stem
 * comparison and by kind.
 */
#include "repair/SiblingFiles.h"

#include "platform/HostFiles.h"
#include "repair/NameMatch.h"

#include <algorithm>

namespace pelmark {

namespace {

// The name up to its last dot, so "A.B.DBF" gives "A.B"; a name with no dot is its own stem.
std::string_view StemOf(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// FNV-1a over the text with ASCII letters folded.
uint64_t FoldedHash(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;
    // Upper-casing only a-z makes "sales" and "SALES" hash alike, while other bytes pass through
    // unchanged.
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

bool IsMemoKind(const std::string& kind)
{
    return kind == "dbt" || kind == "fpt";
}

// The kind an extension (without its dot) names, or null.
const char* CompanionKind(std::string_view extension)
{
    // The extension is compared ignoring ASCII case, and the kind returned comes from this table,
    // so "CDX" gives "cdx".
    static const char* const kKinds[] = {"cdx", "mdx", "ntx", "ndx", "idx", "dbt", "fpt"};
    for (const char* kind : kKinds)
        if (EqualsIgnoringAsciiCase(extension, kind))
            return kind;
    return nullptr;
}

}  // namespace

std::string BackupTwinOf(const FolderEntries& entries, const std::string& tableName)
{
    const std::string backup = BackupNameFor(tableName);
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListingEntry entry = entries.at(i);
        // Folders and the table itself are skipped; the first other match in listing order is the
        // one returned.
        if ((entry.attributes & attr::kDirectory) || entry.name == tableName)
            continue;
        if (MatchesMask(entry.name, kTablePattern) &&
            EqualsIgnoringAsciiCase(BackupNameFor(std::string(entry.name)), backup))
            return std::string(entry.name);
    }
    return {};
}

CompanionIndex::CompanionIndex(const FolderEntries& entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListingEntry entry = entries.at(i);
        const auto dot = entry.name.rfind('.');
        // Only an extension of exactly three letters counts: for "X.CDX" the size is 5 and the dot
        // is at 1, and 5 - 1 = 4.
        if ((entry.attributes & attr::kDirectory) || dot == std::string_view::npos || entry.name.size() - dot != 4)
            continue;
        if (const char* kind = CompanionKind(entry.name.substr(dot + 1)))
            byStem_.emplace(FoldedHash(entry.name.substr(0, dot)), CompanionFile{std::string(entry.name), kind});
    }
}

std::vector<CompanionFile> CompanionIndex::ofKinds(const std::string& tableName, bool memo) const
{
    std::vector<CompanionFile> found;
    if (byStem_.empty())
        return found;
    const std::string_view stem = StemOf(tableName);
    // Stems that only share the hash come back here too, and the name check below drops them.
    const auto [first, last] = byStem_.equal_range(FoldedHash(stem));
    for (auto it = first; it != last; ++it) {
        const CompanionFile& file = it->second;
        if (IsMemoKind(file.kind) == memo && EqualsIgnoringAsciiCase(StemOf(file.name), stem))
            found.push_back(file);
    }
    // The multimap keeps no useful order, so the results are sorted by name to give a fixed order.
    std::sort(found.begin(), found.end(), [](const CompanionFile& a, const CompanionFile& b) { return a.name < b.name; });
    return found;
}

std::vector<CompanionFile> CompanionIndex::indexFilesOf(const std::string& tableName) const
{
    return ofKinds(tableName, false);
}

std::vector<CompanionFile> CompanionIndex::memoFilesOf(const std::string& tableName) const
{
    return ofKinds(tableName, true);
}

}  // namespace pelmark
