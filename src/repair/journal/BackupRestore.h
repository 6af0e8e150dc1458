#pragma once
// Putting a backup back in place of its table, and deleting backups. A
// journal line is a backup's full path; lines may come from a report file
// that anyone could have edited, so they are checked before anything is
// touched, and nothing is reached through a symbolic link.

#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/HostFiles.h"
#include "repair/kinds/DamageKind.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace pelmark {

struct BackupEntry {
    std::string folder;      // up to and including the last "/"
    std::string backupName;  // CLIENTS.$$$
    std::string stem;        // CLIENTS
};

BackupEntry SplitBackupPath(const std::string& line);

// The line is an absolute path whose name ends in ".$$$" (any case).
bool IsBackupLine(const std::string& line);

enum class RestoreOutcome { Restored, NoFolder, NoBackup };

struct RestoreResult {
    RestoreOutcome outcome = RestoreOutcome::NoBackup;
    std::string tableName;  // for Restored: the file put back
    const DamageKind* kind = nullptr;  // ... and its kind (a table, a memo file)
};

// Why a restore failed, in the user's words, and the file it failed on.
class RestoreError : public Exception {
public:
    RestoreError(const std::string& what, const std::string& where, const std::string& reason)
        : Exception("RestoreError", what + "\r\n" + where + "\r\n" + reason)
    {
    }
};

// The backup a journal window saw when it showed its line: a restore or a
// deletion from that window acts on that very file, never on one another
// program made since. No identity: there was none.
struct SeenBackup {
    std::optional<FileStamp> stamp;
};

// A restore looked into and ready to be made: the folder open, the backup
// open, and the table (when there is one) taken for writing, so no other
// program can change it between the look and the replacement.
class PreparedRestore {
public:
    PreparedRestore() = default;
    PreparedRestore(PreparedRestore&&) noexcept = default;
    PreparedRestore& operator=(PreparedRestore&&) noexcept = default;
    ~PreparedRestore();

    // Restored: ready to commit. NoFolder, NoBackup: nothing to do.
    RestoreOutcome outcome() const { return outcome_; }
    // The table's name in the folder: the one there, in its own letter case,
    // or the name a missing table gets; for the backup of a file beside a
    // table (a memo file), that file's name (the backup's without ".$$$").
    const std::string& tableName() const { return tableName_; }
    // The kind of the file the backup is of.
    const DamageKind& kind() const { return *kind_; }
    // The table has been written since its backup was made: its size, or a
    // byte other than those a repair writes, differs from the backup's.
    bool tableWrittenSince() const { return writtenSince_; }

    // Copies the backup to a temporary file beside the table, flushes it,
    // and renames it over the table in one step, when the copy carries the
    // table's owner and group; only then deletes the backup. On any failure
    // the table and the backup stay as they were (RestoreError).
    RestoreResult commit();
    // The backup's file, as it was opened (for Restored).
    FileStamp backupStamp() const { return backupStamp_; }

private:
    friend PreparedRestore PrepareRestore(HostFiles& host, const std::string& line,
                                          const std::optional<SeenBackup>& seen);

    HostFiles* host_ = nullptr;
    std::string line_;
    std::string folderPath_;
    RestoreOutcome outcome_ = RestoreOutcome::NoBackup;
    std::string tableName_;
    bool writtenSince_ = false;
    const DamageKind* kind_ = nullptr;
    FileStamp backupStamp_;
    Fd folder_;
    std::unique_ptr<DataFile> backup_;
    std::unique_ptr<DataFile> table_;  // null: no table to replace
};

// Looks at what a restore of `line` would do. Refusals (two tables for one
// backup, a table that is a link or has other names, a table in use, a
// backup that is not the one `seen`) raise RestoreError and hold nothing. A
// backup made since a window saw none is left alone: NoBackup.
PreparedRestore PrepareRestore(HostFiles& host, const std::string& line,
                               const std::optional<SeenBackup>& seen = std::nullopt);

// Prepares and commits at once, without asking anything.
RestoreResult RestoreFromBackup(HostFiles& host, const std::string& line);

// Deletes the backup a line names, when it is one and (with `seen`) the
// very file seen; failures are silent. The file deleted, if one was.
std::optional<FileStamp> DeleteBackup(HostFiles& host, const std::string& line,
                                         const std::optional<SeenBackup>& seen = std::nullopt);

// The backups of many journal lines looked up at once: each folder is
// opened once, however many lines name it.
class BackupFiles {
public:
    // The backup's file now; none when the line names no backup, no plain
    // file has its name, or its folder cannot be reached.
    std::optional<FileStamp> stampOf(const std::string& line);
    // The line's folder is there and its backup is not: the line names
    // nothing any more. A folder that cannot be reached (a share not
    // mounted) says nothing either way, and such a line is not gone.
    bool isGone(const std::string& line);

private:
    struct Folder {
        Fd fd;
        int error = 0;
    };
    const Folder& folderOf(const std::string& line);
    std::unordered_map<std::string, Folder> folders_;
};

}  // namespace pelmark
