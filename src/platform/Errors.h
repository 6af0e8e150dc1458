#pragma once
// Error kinds of the program. Every failure travels as one of these, carrying
// the kind name and the text that the user gets to see.

#include "platform/ErrorCodes.h"

#include <exception>
#include <string>

namespace pelmark {

class Exception : public std::exception {
public:
    Exception(std::string kindName, std::string text)
        : kindName_(std::move(kindName)), text_(std::move(text)) {}
    const std::string& kindName() const noexcept { return kindName_; }
    const std::string& text() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string kindName_;
    std::string text_;
};

// Codes in the style of the original host, so the texts stay the program's
// own: 2 "File not found", 32 "I/O error 32" (in use), 100 short read, ...
class EInOutError : public Exception {
public:
    // `hostErrno`: the system's errno it came from, where it came from one
    // (EROFS and EACCES share a code, not a cause).
    explicit EInOutError(int code, int hostErrno = 0);
    int errorCode() const noexcept { return code_; }
    int hostErrno() const noexcept { return hostErrno_; }

private:
    int code_;
    int hostErrno_;
};

// Code 32 for a file written to under every question about it: the words
// of another program's lock, but a cause of its own.
class EChangedWhileAsked : public EInOutError {
public:
    EChangedWhileAsked();
};

class EDivByZero : public Exception {
public:
    EDivByZero() : Exception("EDivByZero", "Division by zero") {}
};

// Why a file of the program's own (the report) could not be used, kept
// beside the error's fixed words so that a user can be told what to do: an
// errno, or one of these.
namespace file_cause {
inline constexpr int kUnknown = 0;
inline constexpr int kNotPlain = -1;  // a link, a FIFO, a folder
inline constexpr int kLocked = -2;    // another program holds its lock
}  // namespace file_cause

class FileError : public Exception {
public:
    FileError(std::string kindName, std::string text, int cause)
        : Exception(std::move(kindName), std::move(text)), cause_(cause) {}
    int cause() const noexcept { return cause_; }

private:
    int cause_;
};

// The report file could not be created ("Cannot create file <path>").
class EFCreateError : public FileError {
public:
    explicit EFCreateError(const std::string& path, int cause = file_cause::kUnknown)
        : FileError("EFCreateError", "Cannot create file " + path, cause) {}
};

// The report file is there but is no plain file (a link, a FIFO), or it
// cannot be read: "Cannot open file <path>", and the host's reason where it
// gave one ("Cannot open file <path>: I/O error 32").
class EFOpenError : public FileError {
public:
    explicit EFOpenError(const std::string& path, int cause = file_cause::kNotPlain)
        : FileError("EFOpenError", "Cannot open file " + path, cause) {}
    EFOpenError(const std::string& path, const std::string& reason, int cause)
        : FileError("EFOpenError", "Cannot open file " + path + ": " + reason, cause) {}
};

// A repair that would lose or mix up data was not begun, or was undone
// before the table changed; the text says why, the code names it for
// scripts, and the reason is the state of the files or the program's own
// trouble (a journal it cannot write).
enum class RefusedFor { FileState, OwnTrouble };

class ERepairRefused : public Exception {
public:
    ERepairRefused(const std::string& text, ErrorCode code, RefusedFor reason = RefusedFor::FileState)
        : Exception("ERepairRefused", text), code_(code), operational_(reason == RefusedFor::OwnTrouble) {}
    ErrorCode code() const noexcept { return code_; }
    bool operational() const noexcept { return operational_; }

private:
    ErrorCode code_;
    bool operational_;
};

// The report file was created but a write stopped short.
class EWriteError : public FileError {
public:
    explicit EWriteError(int cause = file_cause::kUnknown) : FileError("EWriteError", "Stream write error", cause) {}
};

namespace io_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kInvalidFilename = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32;
inline constexpr int kDiskFullHost = 112;
inline constexpr int kShortRead = 100;
inline constexpr int kShortWrite = 101;
}  // namespace io_code

// Host errno -> program code.
int IoCodeFromErrno(int err);
// Program code -> the text shown to the user.
std::string IoCodeText(int code);

// Throws EInOutError for the errno of a failed system call.
[[noreturn]] void ThrowErrno(int err);

// The general error box's text: a full stop is added after a last character
// above '.' (so "I/O error 32" gets one, "Disk full." or "x)" do not).
std::string WithFullStop(const std::string& text);

}  // namespace pelmark
