#pragma once
// Tables of one folder that a backup could not tell apart.

#include "platform/FolderListing.h"

#include <string>

namespace pelmark {

// Another file of the folder, matching "*.DBF", whose backup would have the
// same name as `tableName`'s (A.DBF and A.dbf both back up to A.$$$), in any
// letter case (a.dbf backs up to a.$$$, which is A.$$$ on a share that does
// not tell case apart, and a restore finds both tables for either backup);
// empty when there is none. Repairing either would delete the other's only
// backup, and a restore would put one table's records in place of the
// other's.
std::string BackupTwinOf(const FolderEntries& entries, const std::string& tableName);

// A memo file's backup is its full name followed by ".$$$" (CLIENTS.FPT.$$$):
// the name a table called CLIENTS.FPT.DBF backs up to. The memo file of
// that name beside `tableName`'s own backup name, or empty.
std::string MemoWithTheBackupNameOf(const FolderEntries& entries, const std::string& tableName);
// The table whose backup would take `memoName`'s backup's name, or empty.
std::string TableWithTheBackupNameOf(const FolderEntries& entries, const std::string& memoName);

// A memo file's backup name: its own name followed by ".$$$".
std::string MemoBackupNameFor(const std::string& memoName);

}  // namespace pelmark
