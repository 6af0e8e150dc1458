/*
 * Restores a table from its .$$$ backup and deletes backups, working from journal lines that each
 * hold a backup's path. SplitBackupPath cuts a line into folder, name and stem, and TableNameFor
 * finds or builds the table's name. RestoreFromBackup holds the table open, copies the backup to a
 * fresh name beside it, renames that copy over the table, and deletes the backup last.
 */
#include "repair/BackupRestore.h"

#include "platform/Errors.h"
#include "platform/FolderListing.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelmark {

namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only a to z are folded, by subtracting 32 to reach A to Z; every other byte must
               // match exactly.
               auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
               return fold(x) == fold(y);
           });
}

bool EndsWithBackupExtension(const std::string& name)
{
    // The size must exceed 4, so a name that is only ".$$$" is not a backup.
    return name.size() > 4 && EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".$$$");
}

std::string ErrorText(int err)
{
    return EInOutError(IoCodeFromErrno(err)).text();
}

// A name for the copy-to-be that nothing else in the folder has.
FileRef CopyInProgress(HostFiles& host, const std::string& folder, const std::string& tableName)
{
    // The counter is shared by every call in the process; with the pid it makes names such as
    // "/data/.CLIENTS.DBF.pelmark-4321-1", and the loop skips any name already taken.
    static unsigned counter = 0;
    for (;;) {
        const std::string name =
            folder + "." + tableName + ".pelmark-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        if (!host.fileExists(FileRef::path(name)))
            return FileRef::path(name);
    }
}

}  // namespace

BackupEntry SplitBackupPath(const std::string& line)
{
    BackupEntry entry;
    const auto slash = line.rfind('/');
    // "/data/CLIENTS.$$$" gives folder "/data/", name "CLIENTS.$$$" and stem "CLIENTS"; without a
    // slash the folder is empty, and without a dot the stem is the whole name.
    entry.folder = slash == std::string::npos ? std::string() : line.substr(0, slash + 1);
    entry.backupName = slash == std::string::npos ? line : line.substr(slash + 1);
    const auto dot = entry.backupName.rfind('.');
    entry.stem = dot == std::string::npos ? entry.backupName : entry.backupName.substr(0, dot);
    return entry;
}

bool IsBackupFile(HostFiles& host, const std::string& line)
{
    if (!EndsWithBackupExtension(SplitBackupPath(line).backupName))
        return false;
    const auto attributes = host.attributes(FileRef::path(line));
    return attributes && attributes->regularFile;
}

std::string TableNameFor(const BackupEntry& entry)
{
    const std::string wanted = entry.stem + ".dbf";
    FolderListing listing = FolderListing::open(AT_FDCWD, entry.folder.empty() ? "." : entry.folder, attr::kAny);
    ListingEntry found;
    while (listing.valid() && listing.next(found))
        if (!(found.attributes & attr::kDirectory) && EqualsIgnoringAsciiCase(found.name, wanted))
            return std::string(found.name);
    // When no table is found, stem "clients" gives "clients.dbf", while "Clients" or a stem with
    // no letters gives "CLIENTS.DBF"-style ".DBF".
    const bool lower = std::any_of(entry.stem.begin(), entry.stem.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool upper = std::any_of(entry.stem.begin(), entry.stem.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return entry.stem + (lower && !upper ? ".dbf" : ".DBF");
}

RestoreResult RestoreFromBackup(HostFiles& host, const std::string& line)
{
    const BackupEntry entry = SplitBackupPath(line);
    RestoreResult result;
    if (!host.folderExists(entry.folder.empty() ? "." : entry.folder)) {
        result.outcome = RestoreOutcome::NoFolder;
        return result;
    }
    if (!IsBackupFile(host, line)) {
        result.outcome = RestoreOutcome::NoBackup;
        return result;
    }
    result.tableName = TableNameFor(entry);
    const FileRef backup = FileRef::path(line);
    const FileRef table = FileRef::path(entry.folder + result.tableName);

    // Hold the table while it is replaced: a program that has it open keeps
    // it, and we do not pull it away from under that program.
    std::unique_ptr<TableFile> held;
    // Opening the table before the copy means a table that cannot be opened stops the restore
    // before any new file exists.
    if (host.fileExists(table)) {
        try {
            held = host.openTable(table, OpenMode::ReadWrite);
        } catch (const EInOutError& e) {
            throw RestoreError("Не удалось открыть базу данных:", entry.folder + result.tableName, e.text());
        }
    }

    const FileRef copy = CopyInProgress(host, entry.folder, result.tableName);
    try {
        host.copyFile(backup, copy);
    } catch (const EInOutError& e) {
        throw RestoreError("Не удалось скопировать резервную копию:", line, e.text());
    }
    // renameFile answers an errno, 0 on success; on failure the copy is removed before throwing.
    if (const int err = host.renameFile(copy, table)) {
        host.deleteFile(copy);
        throw RestoreError("Не удалось заменить базу данных:", entry.folder + result.tableName, ErrorText(err));
    }
    // The old table is let go only after the rename has put the copy in its place.
    held.reset();
    // The table now holds the backup's bytes; a backup that cannot be
    // deleted is a duplicate, not a loss.
    host.deleteFile(backup);
    result.outcome = RestoreOutcome::Restored;
    return result;
}

void DeleteBackup(HostFiles& host, const std::string& line)
{
    if (IsBackupFile(host, line))
        host.deleteFile(FileRef::path(line));
}

}  // namespace pelmark
