/*
 * Groups a folder's index, memo and shape-index files by the stem they share with a table. The
 * constructor makes one pass over the entries and keeps only names with a known three-letter
 * extension, each with a case-folded hash of its stem. It then sorts them by hash. ofKinds finds a
 * table's stem by binary search, confirms each hit by a case-blind compare and filters by kind.
 * Only string_views into the entries are kept, so the index must not outlive them.
 */
#include "repair/format/CompanionFiles.h"

#include "platform/HostFiles.h"
#include "repair/format/NameMatch.h"

#include <algorithm>
#include <optional>

namespace pelmark {

namespace {

struct KindByExtension {
    CompanionKind kind;
    const char* extension;
};

// Serves KindName only; a kind left out of this table would be named by an empty string.
constexpr KindByExtension kKinds[] = {
    {CompanionKind::Cdx, "cdx"}, {CompanionKind::Mdx, "mdx"}, {CompanionKind::Ntx, "ntx"},
    {CompanionKind::Ndx, "ndx"}, {CompanionKind::Idx, "idx"}, {CompanionKind::Dbt, "dbt"},
    {CompanionKind::Fpt, "fpt"}, {CompanionKind::Shx, "shx"},
};

std::string_view StemOf(std::string_view name)
{
    // Only the last dot counts: A.B.DBF has the stem A.B, and a name with no dot is its own stem.
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// FNV-1a over the text with ASCII letters folded.
uint64_t FoldedHash(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;
    // Table stems and companion stems both go through this fold, so "Clients" and "CLIENTS" hash
    // alike; the hash only narrows the candidates.
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

// Three bytes with ASCII letters folded to lower case, as one number: every
// name of every folder is looked at, so this is kept to a few instructions.
constexpr uint32_t FoldedKey(std::string_view three)
{
    uint32_t key = 0;
    // Packs the three bytes into the low 24 bits: "CDX" and "cdx" both give 0x636478, so the
    // switch below compares integers.
    for (const char c : three)
        key = key << 8 | static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return key;
}

// The kind an extension (without its dot) names.
std::optional<CompanionKind> KindOfExtension(std::string_view extension)
{
    // Only three-byte extensions can name a kind, which also keeps FoldedKey within 24 bits.
    if (extension.size() != 3)
        return std::nullopt;
    // The case labels are computed at compile time by the same constexpr fold, so they match the
    // runtime keys.
    switch (FoldedKey(extension)) {
    case FoldedKey("cdx"): return CompanionKind::Cdx;
    case FoldedKey("mdx"): return CompanionKind::Mdx;
    case FoldedKey("ntx"): return CompanionKind::Ntx;
    case FoldedKey("ndx"): return CompanionKind::Ndx;
    case FoldedKey("idx"): return CompanionKind::Idx;
    case FoldedKey("dbt"): return CompanionKind::Dbt;
    case FoldedKey("fpt"): return CompanionKind::Fpt;
    case FoldedKey("shx"): return CompanionKind::Shx;
    default: return std::nullopt;
    }
}

}  // namespace

bool IsMemoKind(CompanionKind kind)
{
    return kind == CompanionKind::Dbt || kind == CompanionKind::Fpt;
}

bool IsShapeKind(CompanionKind kind)
{
    return kind == CompanionKind::Shx;
}

namespace {

bool IsIndexKind(CompanionKind kind)
{
    // Every kind that is neither memo nor shape counts as an index, including any kind added to
    // the enum later.
    return !IsMemoKind(kind) && !IsShapeKind(kind);
}

}  // namespace

bool IsMemoFileName(std::string_view name)
{
    // Only the text after the last dot is the extension: X.FPT is a memo file name, X.FPT.BAK is
    // not.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const auto kind = KindOfExtension(name.substr(dot + 1));
    return kind && IsMemoKind(*kind);
}

const char* KindName(CompanionKind kind)
{
    for (const KindByExtension& k : kKinds)
        if (k.kind == kind)
            return k.extension;
    return "";
}

CompanionIndex::CompanionIndex(const FolderEntries& entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListingEntry entry = entries.at(i);
        const size_t size = entry.name.size();
        // Every companion's extension ends in x or t: most names (a table's
        // .dbf among them) are passed over on one byte.
        if (size < 4 || entry.name[size - 4] != '.')
            continue;
        const char last = entry.name[size - 1];
        if (last != 'x' && last != 'X' && last != 't' && last != 'T')
            continue;
        // Folders are skipped only after the cheaper name tests, so a folder named like a
        // companion file is never indexed.
        if (entry.attributes & attr::kDirectory)
            continue;
        // The dot sits at size - 4, so for CLIENTS.CDX the stem hashed is CLIENTS.
        const size_t dot = size - 4;
        if (const auto kind = KindOfExtension(entry.name.substr(dot + 1)))
            byStem_.push_back({FoldedHash(entry.name.substr(0, dot)), entry.name, *kind, entry.regularFile});
    }
    // Sorted by hash, looked up by halving: one allocation for the folder,
    // however many companion files it holds.
    std::sort(byStem_.begin(), byStem_.end(),
              [](const Stemmed& a, const Stemmed& b) { return a.stemHash < b.stemHash; });
}

std::vector<CompanionFile> CompanionIndex::ofKinds(const std::string& tableName, bool (*wanted)(CompanionKind)) const
{
    std::vector<CompanionFile> found;
    // An empty index answers at once, without hashing the table's stem.
    if (byStem_.empty())
        return found;
    const std::string_view stem = StemOf(tableName);
    const uint64_t hash = FoldedHash(stem);
    // After the sort, equal hashes lie together, so the loop below starts at the first one and
    // stops at the first different hash.
    const auto first = std::lower_bound(byStem_.begin(), byStem_.end(), hash,
                                        [](const Stemmed& s, uint64_t h) { return s.stemHash < h; });
    for (auto it = first; it != byStem_.end() && it->stemHash == hash; ++it) {
        // Different stems can share a hash, so each candidate's stem is compared again, ignoring
        // ASCII case.
        if (wanted(it->kind) && EqualsIgnoringAsciiCase(StemOf(it->name), stem))
            found.push_back(CompanionFile{std::string(it->name), it->kind, it->regular});
    }
    // std::sort by hash is not stable, so this sort fixes the order; it is byte order, which puts
    // CLIENTS.CDX before clients.cdx.
    std::sort(found.begin(), found.end(), [](const CompanionFile& a, const CompanionFile& b) { return a.name < b.name; });
    return found;
}

std::vector<CompanionFile> CompanionIndex::indexFilesOf(const std::string& tableName) const
{
    return ofKinds(tableName, IsIndexKind);
}

std::vector<CompanionFile> CompanionIndex::memoFilesOf(const std::string& tableName) const
{
    return ofKinds(tableName, IsMemoKind);
}

std::vector<CompanionFile> CompanionIndex::shapeIndexesOf(const std::string& tableName) const
{
    return ofKinds(tableName, IsShapeKind);
}

}  // namespace pelmark
