/*
 * Returns the first listed entry, other than the table itself and directories, that matches
 * kTablePattern and whose BackupNameFor result equals the table's by EqualsIgnoringAsciiCase;
 * returns empty when there is none.
 */
#include "repair/BackupTwins.h"

#include "platform/HostFiles.h"
#include "repair/NameMatch.h"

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

}  // namespace pelmark
