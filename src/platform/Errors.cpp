/*
 * Maps system errno values to the program's I/O codes and those codes to user texts, and adds the
 * full stop for message boxes. ThrowErrno joins them: the errno becomes a code, the code fixes the
 * exception's text, and the errno is kept beside it for ErrorCodeOf.
 */
#include "platform/Errors.h"

#include <cerrno>

namespace pelmark {

EInOutError::EInOutError(int code, int hostErrno)
    : Exception("EInOutError", IoCodeText(code)), code_(code), hostErrno_(hostErrno)
{
}

int IoCodeFromErrno(int err)
{
    switch (err) {
    case ENOENT: return io_code::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return io_code::kInvalidFilename;
    case EMFILE:
    case ENFILE: return io_code::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return io_code::kAccessDenied;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:  // an open that would wait for another program's lease
        return io_code::kSharingViolation;
    case ENOSPC:
    case EDQUOT: return io_code::kDiskFullHost;
    case EIO: return 1117;
    // Errno values with no case here keep their number above 10000. For example, errno 18 becomes
    // 10018, shown as "I/O error 10018".
    default: return 10000 + err;
    }
}

std::string IoCodeText(int code)
{
    switch (code) {
    case io_code::kFileNotFound: return "File not found";
    case io_code::kInvalidFilename: return "Invalid filename";
    case io_code::kTooManyOpenFiles: return "Too many open files";
    case io_code::kAccessDenied: return "File access denied";
    case io_code::kShortRead: return "Read beyond end of file";
    case io_code::kShortWrite: return "Disk full";
    // Codes without text of their own, such as 32, read "I/O error 32".
    default: return "I/O error " + std::to_string(code);
    }
}

void ThrowErrno(int err)
{
    throw EInOutError(IoCodeFromErrno(err), err);
}

std::string WithFullStop(const std::string& text)
{
    if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E)
        return text + ".";
    return text;
}

EChangedWhileAsked::EChangedWhileAsked() : EInOutError(io_code::kSharingViolation) {}

}  // namespace pelmark
