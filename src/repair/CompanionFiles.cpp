/*
 * Finds the index and memo files that share a table's stem. CompanionIndex reads a folder listing
 * once and files each file whose three-character extension names a known kind under a hash of its
 * case-folded stem. ofKinds then looks up a table's stem, rechecks the stems themselves, and
 * separates memo kinds from index kinds.
 */
#include "repair/CompanionFiles.h"

#include "platform/HostFiles.h"
#include "repair/NameMatch.h"

#include <algorithm>
#include <optional>

namespace pelmark {

namespace {

struct KindByExtension {
    CompanionKind kind;
    const char* extension;
};

// Each kind is paired with its extension in lower case: KindName reads the table one way and
// KindOfExtension the other.
constexpr KindByExtension kKinds[] = {
    {CompanionKind::Cdx, "cdx"}, {CompanionKind::Mdx, "mdx"}, {CompanionKind::Ntx, "ntx"},
    {CompanionKind::Ndx, "ndx"}, {CompanionKind::Idx, "idx"}, {CompanionKind::Dbt, "dbt"},
    {CompanionKind::Fpt, "fpt"},
};

std::string_view StemOf(std::string_view name)
{
    const auto dot = name.rfind('.');
    // The stem ends at the last dot, so "a.b.dbf" gives "a.b"; a name without a dot is its own
    // stem.
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// FNV-1a over the text with ASCII letters folded.
uint64_t FoldedHash(std::string_view text)
{
    // These are FNV-1a's 64-bit offset basis and prime; folding first makes "clients" and
    // "CLIENTS" hash alike.
    uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

// The kind an extension (without its dot) names.
std::optional<CompanionKind> KindOfExtension(std::string_view extension)
{
    for (const KindByExtension& k : kKinds)
        if (EqualsIgnoringAsciiCase(extension, k.extension))
            return k.kind;
    return std::nullopt;
}

}  // namespace

bool IsMemoKind(CompanionKind kind)
{
    return kind == CompanionKind::Dbt || kind == CompanionKind::Fpt;
}

bool IsMemoFileName(std::string_view name)
{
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
        const auto dot = entry.name.rfind('.');
        // Only extensions of exactly three characters pass: in "clients.CDX" the dot is at 7 of 11
        // characters, and 11 - 7 = 4.
        if ((entry.attributes & attr::kDirectory) || dot == std::string_view::npos || entry.name.size() - dot != 4)
            continue;
        if (const auto kind = KindOfExtension(entry.name.substr(dot + 1)))
            byStem_.emplace(FoldedHash(entry.name.substr(0, dot)), CompanionFile{std::string(entry.name), *kind});
    }
}

std::vector<CompanionFile> CompanionIndex::ofKinds(const std::string& tableName, bool memo) const
{
    std::vector<CompanionFile> found;
    if (byStem_.empty())
        return found;
    const std::string_view stem = StemOf(tableName);
    const auto [first, last] = byStem_.equal_range(FoldedHash(stem));
    for (auto it = first; it != last; ++it) {
        const CompanionFile& file = it->second;
        // Distinct stems can share a hash, so each candidate's stem is compared again with
        // EqualsIgnoringAsciiCase.
        if (IsMemoKind(file.kind) == memo && EqualsIgnoringAsciiCase(StemOf(file.name), stem))
            found.push_back(file);
    }
    // Sorting by name in byte order makes the result independent of the listing's order.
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
