#pragma once
// A failure's stable name, for scripts: pelmark-check's JSON lines carry it
// as "error_code" beside the text, which may change with its words.

#include <exception>

namespace pelmark {

enum class ErrorCode {
    NotFound,            // not_found: a file or folder that is not there
    AccessDenied,        // access_denied: not this user's to read or write
    InUse,               // in_use: another program holds it, or changed it while it was looked at
    IoError,             // io_error: the disk or the share failed
    NoSpace,             // no_space: the file system (or the user's quota) is full
    ReadOnlyFileSystem,  // read_only_file_system
    NotATable,           // not_a_table: a file named as one that is no dBASE table
    Twin,                // twin: names that differ only in letter case, or several memo files
    SeveralMemoFiles,    // twin as well: a table with more than one memo file
    BackupTwin,
    UnusableHeader,      // unusable_header: a memo file's header no repair can use          // twin as well: another file's backup would take its backup's name
    FolderMoved,         // folder_moved: its folder was renamed or replaced during the repair
    LineBreak,           // line_break: its path holds a line break, which REPORT.TXT cannot
    ReportUnwritable,    // report_unwritable: the backup could not be named in REPORT.TXT
    ChangedWhileAsked,   // changed_while_asked: written to under every question, or its name taken meanwhile
    CounterOverflow,     // counter_overflow: an autoincrement counter would pass its largest value
    DivisionByZero,      // division_by_zero: a header whose record length is 0
    Other,               // other
};

// "not_found", "access_denied", ...
const char* ErrorCodeName(ErrorCode code);

// The code of a failure as the program raises it.
ErrorCode ErrorCodeOf(const std::exception& error);

}  // namespace pelmark
