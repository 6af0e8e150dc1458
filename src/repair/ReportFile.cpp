#include "repair/ReportFile.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/FileIo.h"
#include "platform/HostFiles.h"
#include "platform/Process.h"
#include "platform/SystemCalls.h"
#include "repair/BackupRestore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unordered_set>

namespace pelmark {

namespace {

constexpr int kReplacedRetries = 20;

std::string JoinReport(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return text;
}

enum class Access { Read, Write };

bool LockWithin(int fd, Access access, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const int kind = access == Access::Read ? LOCK_SH : LOCK_EX;
    for (;;) {
        if (Sys().flock(fd, kind | LOCK_NB) == 0)
            return true;
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP)
            return true;  // a file system without locks: nothing to wait for
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The report, open and locked, and still the file its name names: a
// rewrite by the other program may have renamed a new file into place (or
// deleted the old one) while we waited for the lock.
class LockedReport {
public:
    LockedReport(const std::string& path, Access access,
                 std::chrono::milliseconds patience = kReportLockPatience)
        : path_(path)
    {
        for (int attempt = 0; attempt < kReplacedRetries; ++attempt) {
            if (!openOnce(access, patience) || stillNamed())
                return;
            fd_.reset();
        }
        throw EFOpenError(path_, IoCodeText(io_code::kSharingViolation), file_cause::kLocked);
    }

    bool exists() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const struct stat& status() const { return st_; }

    std::string readAll() const
    {
        std::string text;
        char buffer[64 * 1024];
        off_t at = 0;
        for (;;) {
            const ssize_t n = ReadSome(fd_.get(), buffer, sizeof buffer, at);
            if (n < 0)
                throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)), errno);
            if (n == 0)
                return text;
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        }
    }

    void close()
    {
        if (const int err = fd_.closeChecked())
            throw EWriteError(err);
    }

private:
    // false: there is no report to read.
    bool openOnce(Access access, std::chrono::milliseconds patience)
    {
        const int flags = O_NOFOLLOW | O_NONBLOCK | (access == Access::Read ? O_RDONLY : O_RDWR | O_APPEND | O_CREAT);
        fd_ = OpenAt(AT_FDCWD, path_.c_str(), flags, 0666);
        if (!fd_.valid()) {
            if (errno == ELOOP)
                throw EFOpenError(path_);
            if (access == Access::Read && errno == ENOENT)
                return false;
            if (access == Access::Write)
                throw EFCreateError(path_, errno == EISDIR ? file_cause::kNotPlain : errno);
            throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)), errno);
        }
        if (Sys().fstat(fd_.get(), &st_) != 0)
            throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)), errno);
        if (!S_ISREG(st_.st_mode))
            throw EFOpenError(path_);
        if (!LockWithin(fd_.get(), access, patience))
            throw EFOpenError(path_, IoCodeText(io_code::kSharingViolation), file_cause::kLocked);
        return true;
    }

    bool stillNamed() const
    {
        struct stat named {};
        return Sys().fstatat(AT_FDCWD, path_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st_.st_dev && named.st_ino == st_.st_ino;
    }

    std::string path_;
    Fd fd_;
    struct stat st_ {};
};

// Gives the new report the old one's mode, and its owner and group where
// this process may (its group at least: a report shared by a group must
// stay writable by the group). False when the group cannot be kept.
bool KeepOwnerAndMode(int fd, const struct stat& old)
{
    if (Sys().fchown(fd, old.st_uid, old.st_gid) != 0) {
        struct stat now {};
        if (Sys().fstat(fd, &now) != 0)
            return false;
        if (now.st_gid != old.st_gid && Sys().fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            return false;
    }
    return Sys().fchmod(fd, old.st_mode & 07777) == 0;
}

// `old`: the report being replaced; null for a new one.
void ReplaceWhole(const std::string& path, const std::vector<std::string>& lines, const struct stat* old)
{
    try {
        AtomicFile file(FileRef::path(path));
        if (WriteAll(file.fd(), JoinReport(lines)) != 0)
            throw EWriteError();
        // A new file is made for its owner alone; a new report is an
        // ordinary file, as the user's mask makes them.
        const bool kept = old != nullptr ? KeepOwnerAndMode(file.fd(), *old)
                                         : Sys().fchmod(file.fd(), 0666 & ~CurrentUmask()) == 0;
        if (!kept)
            throw EFCreateError(path);
        try {
            file.flush();
        } catch (const EInOutError&) {
            throw EWriteError();
        }
        file.commit();
    } catch (const EInOutError&) {
        throw EFCreateError(path);
    }
}

// Absolute paths, each once, whose backups are not known to be gone.
std::vector<std::string> KeptLines(const std::vector<std::string>& lines, BackupFiles& backups)
{
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const std::string& line : lines)
        if (!line.empty() && line[0] == '/' && seen.insert(line).second && !backups.isGone(line))
            kept.push_back(line);
    return kept;
}

// The lines a rewrite keeps, before the ones whose backups are gone go.
std::vector<std::string> LinesToKeep(const std::vector<std::string>& reportLines, const JournalList& list,
                                     BackupFiles& backups)
{
    const std::unordered_set<std::string> inList(list.lines.begin(), list.lines.end());
    const auto droppedButThere = [&](const std::string& line) {
        const auto now = backups.stampOf(line);
        if (!now)
            return false;
        const auto consumed = list.consumed.find(line);
        return consumed == list.consumed.end() || consumed->second != *now;
    };
    std::vector<std::string> lines;
    std::unordered_set<std::string> taken;
    for (const std::string& line : reportLines)
        if (list.held.count(line) == 0 || inList.count(line) != 0 || droppedButThere(line)) {
            lines.push_back(line);
            taken.insert(line);
        }
    for (const std::string& line : list.lines)
        if (taken.count(line) == 0)
            lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<std::string> SplitReportText(const std::string& text)
{
    // A zero byte (a crash in the middle of a write can leave a run of
    // them) ends a line as CR and LF do: lines appended after it stay in
    // sight, and a rewrite writes none back.
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == '\0') {
            lines.push_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> ReportLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::unordered_set<std::string> seen;
    for (std::string& line : SplitReportText(text)) {
        // A relative line would name a different file in every folder the
        // program is started from.
        if (line.empty() || line[0] != '/' || !seen.insert(line).second)
            continue;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> ReadReportFile(const std::string& path)
{
    LockedReport report(path, Access::Read);
    if (!report.exists())
        return {};
    return ReportLinesOf(report.readAll());
}

void AppendToReport(const std::string& path, const std::string& line)
{
    LockedReport report(path, Access::Write);
    const std::string text = report.readAll();
    const std::vector<std::string> lines = ReportLinesOf(text);
    if (std::find(lines.begin(), lines.end(), line) != lines.end())
        return;
    // A last line left without its break (by hand, or by a write cut short)
    // gets one first, so the new line stays a line of its own.
    const bool openLine = !text.empty() && text.back() != '\n' && text.back() != '\r';
    const std::string added = (openLine ? "\r\n" : "") + line + "\r\n";
    int failed = WriteAll(report.fd(), added);
    if (failed == 0 && Sys().fsync(report.fd()) != 0)
        failed = errno;
    if (failed != 0) {
        // Part of a path left at the end would become a line of its own
        // with the next append: it goes again.
        Sys().ftruncate(report.fd(), static_cast<off_t>(text.size()));
        throw EWriteError(failed == kWroteNothing ? ENOSPC : failed);
    }
    if (text.empty()) {
        try {
            SyncFolderOf(FileRef::path(path));  // the report may be new
        } catch (const EInOutError&) {
            throw EWriteError(EIO);
        }
    }
    report.close();
}

namespace {

// Why the report could not take a line, in words a user can act on.
std::string ReportFailureReason(const FileError& error)
{
    switch (error.cause()) {
    case file_cause::kNotPlain: return "на его месте не обычный файл";
    case file_cause::kLocked: return "его держит другая программа";
    case EACCES:
    case EPERM: return "у этого пользователя нет права записи в него или в его папку";
    case EROFS: return "диск доступен только для чтения";
    case ENOSPC:
    case EDQUOT: return "на диске нет места";
    case ENOENT:
    case ENOTDIR: return "его папки нет";
    default: return error.text();
    }
}

}  // namespace

void RecordBackupInReport(const std::string& path, const std::string& line)
{
    try {
        AppendToReport(path, line);
    } catch (const FileError& e) {
        throw ERepairRefused("Резервную копию нельзя записать в журнал " + path + ": " + ReportFailureReason(e) +
                                 ". База данных не изменена.",
                             true);
    }
}

void RewriteReport(const std::string& path, const JournalList& list, std::chrono::milliseconds lockPatience)
{
    struct stat st {};
    const bool present = Sys().fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present && list.lines.empty())
        return;  // nothing to keep and nothing to delete
    BackupFiles backups;
    // Something else in the report's place (a link, a FIFO) is neither
    // read nor deleted; a new report renamed into place replaces it.
    const bool plain = !present || S_ISREG(st.st_mode);
    if (!plain) {
        if (!list.lines.empty())
            ReplaceWhole(path, KeptLines(list.lines, backups), nullptr);
        return;
    }

    // The lock is taken on the file as it is (made empty if there is none),
    // so an append that waits for it sees the replacement and goes to that.
    LockedReport report(path, Access::Write, lockPatience);
    const std::vector<std::string> kept =
        KeptLines(LinesToKeep(ReportLinesOf(report.readAll()), list, backups), backups);
    if (kept.empty()) {
        Sys().unlinkat(AT_FDCWD, path.c_str(), 0);  // a report that cannot be deleted just stays
        return;
    }
    ReplaceWhole(path, kept, present ? &report.status() : nullptr);
}

}  // namespace pelmark
