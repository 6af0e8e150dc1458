/*
 * Scans one folder's entries for names that would clash over a backup's name. It looks for another
 * *.DBF table whose backup name matches the table's ignoring case, for a file by name in any case,
 * and for the table whose .dbf name would give a companion file's backup name.
 */
#include "repair/format/BackupTwins.h"

#include "platform/HostFiles.h"
#include "repair/format/NameMatch.h"

namespace pelmark {

std::string BackupTwinOf(const FolderEntries& entries, const std::string& tableName)
{
    const std::string backup = BackupNameFor(tableName);
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListingEntry entry = entries.at(i);
        // Folders and the table itself are skipped, so only a different entry can be a twin; a.dbf
        // still twins with A.DBF, since the compare folds case.
        if ((entry.attributes & attr::kDirectory) || entry.name == tableName)
            continue;
        if (MatchesMask(entry.name, kTablePattern) &&
            EqualsIgnoringAsciiCase(BackupNameFor(std::string(entry.name)), backup))
            return std::string(entry.name);
    }
    return {};
}

std::string FileNamedIgnoringCase(const FolderEntries& entries, const std::string& wanted)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListingEntry entry = entries.at(i);
        if (!(entry.attributes & attr::kDirectory) && EqualsIgnoringAsciiCase(entry.name, wanted))
            return std::string(entry.name);
    }
    return {};
}

std::string CompanionBackupNameFor(const std::string& name)
{
    return name + kBackupExtension;
}

std::string TableWithTheBackupNameOf(const FolderEntries& entries, const std::string& name)
{
    // The table NAME.dbf backs up to NAME + ".$$$", because BackupNameFor drops only the last
    // extension, and that is the companion's own backup name.
    return FileNamedIgnoringCase(entries, name + ".dbf");
}

}  // namespace pelmark
