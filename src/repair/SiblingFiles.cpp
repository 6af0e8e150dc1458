#include "repair/SiblingFiles.h"

#include "platform/HostFiles.h"
#include "repair/NameMatch.h"

#include <algorithm>

namespace pelmark {

namespace {

std::string_view StemOf(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool IsMemoKind(const std::string& kind)
{
    return kind == "dbt" || kind == "fpt";
}

bool IsCompanionKind(const std::string& kind)
{
    static const char* const kKinds[] = {"cdx", "mdx", "ntx", "ndx", "idx", "dbt", "fpt"};
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; });
}

}  // namespace

std::string BackupTwinOf(const FolderEntries& entries, const std::string& tableName)
{
    const std::string backup = BackupNameFor(tableName);
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListingEntry entry = entries.at(i);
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
        if ((entry.attributes & attr::kDirectory) || dot == std::string_view::npos || entry.name.size() - dot != 4)
            continue;
        std::string kind = LowerAscii(entry.name.substr(dot + 1));
        if (IsCompanionKind(kind))
            byStem_[LowerAscii(entry.name.substr(0, dot))].push_back(
                CompanionFile{std::string(entry.name), std::move(kind)});
    }
    for (auto& [stem, files] : byStem_)
        std::sort(files.begin(), files.end(),
                  [](const CompanionFile& a, const CompanionFile& b) { return a.name < b.name; });
}

std::vector<CompanionFile> CompanionIndex::ofKinds(const std::string& tableName, bool memo) const
{
    std::vector<CompanionFile> found;
    const auto files = byStem_.find(LowerAscii(StemOf(tableName)));
    if (files == byStem_.end())
        return found;
    for (const CompanionFile& file : files->second)
        if (IsMemoKind(file.kind) == memo)
            found.push_back(file);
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
