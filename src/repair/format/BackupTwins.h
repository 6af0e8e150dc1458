#pragma once
// Files of one folder whose backups could not be told apart.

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

// A file beside a table (a memo file) backs up to its full name followed by
// ".$$$" (CLIENTS.FPT.$$$): the name a table called CLIENTS.FPT.DBF backs
// up to. The table whose backup would take `name`'s backup's name, or
// empty.
std::string TableWithTheBackupNameOf(const FolderEntries& entries, const std::string& name);

// The backup name of a file beside a table: its own name followed by ".$$$".
std::string CompanionBackupNameFor(const std::string& name);

// The file of the folder, not a folder, named `wanted` in any letter case;
// empty when there is none.
std::string FileNamedIgnoringCase(const FolderEntries& entries, const std::string& wanted);

}  // namespace pelmark
