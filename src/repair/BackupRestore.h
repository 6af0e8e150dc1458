#pragma once
// Putting a backup back in place of its table, and deleting backups. A
// journal line is a backup's full path; lines may come from a report file
// left by an earlier run, so they are checked before anything is touched.

#include "platform/Errors.h"
#include "platform/HostFiles.h"

#include <string>

namespace pelmark {

struct BackupEntry {
    std::string folder;      // up to and including the last "/"
    std::string backupName;  // CLIENTS.$$$
    std::string stem;        // CLIENTS
};

BackupEntry SplitBackupPath(const std::string& line);

// The line names a regular file whose name ends in ".$$$" (any case).
bool IsBackupFile(HostFiles& host, const std::string& line);

// The table a backup belongs to: an existing file in the folder named the
// stem plus ".dbf" in any letter case; when there is none, ".dbf" for a stem
// with lower-case letters and no upper-case ones, else ".DBF".
std::string TableNameFor(const BackupEntry& entry);

enum class RestoreOutcome { Restored, NoFolder, NoBackup };

struct RestoreResult {
    RestoreOutcome outcome = RestoreOutcome::NoBackup;
    std::string tableName;  // for Restored
};

// Why a restore failed, in the user's words, and the file it failed on.
class RestoreError : public Exception {
public:
    RestoreError(const std::string& what, const std::string& where, const std::string& reason)
        : Exception("RestoreError", what + "\r\n" + where + "\r\n" + reason)
    {
    }
};

// Copies the backup to a temporary file beside the table, flushes it, and
// renames it over the table in one step; only then deletes the backup. On
// any failure the table and the backup stay as they were (RestoreError).
// The table is never replaced while another program holds it open.
RestoreResult RestoreFromBackup(HostFiles& host, const std::string& line);

// Deletes the backup a line names, when it is one; failures are silent.
void DeleteBackup(HostFiles& host, const std::string& line);

}  // namespace pelmark
