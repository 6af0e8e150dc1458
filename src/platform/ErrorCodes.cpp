/*
 * Maps an exception the program raises to a stable ErrorCode, and that code to its script-facing
 * name. ErrorCodeOf chooses by dynamic type. EInOutError goes through CodeOfIoError, which prefers
 * the system errno and falls back on the program's own code.
 */
#include "platform/ErrorCodes.h"

#include "platform/Errors.h"

#include <cerrno>

namespace pelmark {

namespace {

ErrorCode CodeOfIoError(const EInOutError& error)
{
    // The errno comes first because it separates causes that share a code: EROFS and EACCES are
    // both code 5, but only EROFS gives ReadOnlyFileSystem. An errno of 0 falls through to the
    // second switch.
    switch (error.hostErrno()) {
    case ENOENT:
    case ENOTDIR: return ErrorCode::NotFound;
    case EACCES:
    case EPERM: return ErrorCode::AccessDenied;
    case EROFS: return ErrorCode::ReadOnlyFileSystem;
    case ENOSPC:
    case EDQUOT: return ErrorCode::NoSpace;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return ErrorCode::InUse;
    default: break;
    }
    switch (error.errorCode()) {
    case io_code::kFileNotFound:
    case io_code::kInvalidFilename: return ErrorCode::NotFound;
    case io_code::kAccessDenied: return ErrorCode::AccessDenied;
    case io_code::kSharingViolation: return ErrorCode::InUse;
    case io_code::kDiskFullHost:
    case io_code::kShortWrite: return ErrorCode::NoSpace;
    // Codes with no case here, such as 4 or 100, become io_error.
    default: return ErrorCode::IoError;
    }
}

}  // namespace

const char* ErrorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::NotFound: return "not_found";
    case ErrorCode::AccessDenied: return "access_denied";
    case ErrorCode::InUse: return "in_use";
    case ErrorCode::IoError: return "io_error";
    case ErrorCode::NoSpace: return "no_space";
    case ErrorCode::ReadOnlyFileSystem: return "read_only_file_system";
    case ErrorCode::NotATable: return "not_a_table";
    // Three codes share one name, so a script cannot tell them apart by it.
    case ErrorCode::Twin:
    case ErrorCode::SeveralMemoFiles:
    case ErrorCode::BackupTwin: return "twin";
    case ErrorCode::FolderMoved: return "folder_moved";
    case ErrorCode::UnusableHeader: return "unusable_header";
    case ErrorCode::LineBreak: return "line_break";
    case ErrorCode::ReportUnwritable: return "report_unwritable";
    case ErrorCode::ChangedWhileAsked: return "changed_while_asked";
    case ErrorCode::CounterOverflow: return "counter_overflow";
    case ErrorCode::DivisionByZero: return "division_by_zero";
    case ErrorCode::Other: return "other";
    }
    // Reached only for a value outside the listed enumerators.
    return "other";
}

ErrorCode ErrorCodeOf(const std::exception& error)
{
    // EChangedWhileAsked is an EInOutError of code 32 with no errno, and would otherwise map to
    // InUse. It must be tested before the EInOutError case.
    if (dynamic_cast<const EChangedWhileAsked*>(&error))
        return ErrorCode::ChangedWhileAsked;
    if (const auto* refused = dynamic_cast<const ERepairRefused*>(&error))
        return refused->code();
    if (const auto* io = dynamic_cast<const EInOutError*>(&error))
        return CodeOfIoError(*io);
    if (dynamic_cast<const EDivByZero*>(&error))
        return ErrorCode::DivisionByZero;
    if (dynamic_cast<const FileError*>(&error))
        return ErrorCode::ReportUnwritable;  // the program's own file: the report
    return ErrorCode::Other;
}

}  // namespace pelmark
