#include "repair/format/BackupTwins.h"

#include "platform/HostFiles.h"
#include "repair/format/CompanionFiles.h"
#include "repair/format/NameMatch.h"

namespace pelmark {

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

namespace {

// The names of the folder's files, other than folders, that match `wanted`
// in any letter case.
std::string FileNamed(const FolderEntries& entries, const std::string& wanted)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListingEntry entry = entries.at(i);
        if (!(entry.attributes & attr::kDirectory) && EqualsIgnoringAsciiCase(entry.name, wanted))
            return std::string(entry.name);
    }
    return {};
}

}  // namespace

std::string MemoBackupNameFor(const std::string& memoName)
{
    return memoName + kBackupExtension;
}

std::string MemoWithTheBackupNameOf(const FolderEntries& entries, const std::string& tableName)
{
    const auto dot = tableName.rfind('.');
    const std::string stem = dot == std::string::npos ? tableName : tableName.substr(0, dot);
    return IsMemoFileName(stem) ? FileNamed(entries, stem) : std::string();
}

std::string TableWithTheBackupNameOf(const FolderEntries& entries, const std::string& memoName)
{
    return FileNamed(entries, memoName + ".dbf");
}

}  // namespace pelmark
