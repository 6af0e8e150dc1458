#include "repair/ReportFile.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/FileIo.h"
#include "platform/HostFiles.h"
#include "platform/Process.h"
#include "platform/SystemCalls.h"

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

constexpr const char* kNotPlain = "не обычный файл";
// The other holder is one of our own programs, done in milliseconds; one
// that keeps the lock this long is not, and is not waited for.
constexpr auto kLockPatience = std::chrono::seconds(10);
constexpr int kReplacedRetries = 20;

std::string JoinReport(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return text;
}

enum class Access { Read, Write };

bool LockWithin(int fd, Access access)
{
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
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
    LockedReport(const std::string& path, Access access) : path_(path)
    {
        for (int attempt = 0; attempt < kReplacedRetries; ++attempt) {
            if (!openOnce(access) || stillNamed())
                return;
            fd_.reset();
        }
        throw EFOpenError(path_, IoCodeText(io_code::kSharingViolation));
    }

    bool exists() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }

    std::string readAll() const
    {
        std::string text;
        char buffer[64 * 1024];
        off_t at = 0;
        for (;;) {
            const ssize_t n = ReadSome(fd_.get(), buffer, sizeof buffer, at);
            if (n < 0)
                throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)));
            if (n == 0)
                return text;
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        }
    }

    void close()
    {
        if (fd_.closeChecked() != 0)
            throw EWriteError();
    }

private:
    // false: there is no report to read.
    bool openOnce(Access access)
    {
        const int flags = O_NOFOLLOW | O_NONBLOCK | (access == Access::Read ? O_RDONLY : O_RDWR | O_APPEND | O_CREAT);
        fd_ = OpenAt(AT_FDCWD, path_.c_str(), flags, 0666);
        if (!fd_.valid()) {
            if (errno == ELOOP)
                throw EFOpenError(path_, kNotPlain);
            if (access == Access::Read && errno == ENOENT)
                return false;
            if (access == Access::Write)
                throw EFCreateError(path_);
            throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)));
        }
        if (Sys().fstat(fd_.get(), &st_) != 0)
            throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)));
        if (!S_ISREG(st_.st_mode))
            throw EFOpenError(path_, kNotPlain);
        if (!LockWithin(fd_.get(), access))
            throw EFOpenError(path_, IoCodeText(io_code::kSharingViolation));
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

void ReplaceWhole(const std::string& path, const std::vector<std::string>& lines)
{
    try {
        AtomicFile file(FileRef::path(path));
        if (WriteAll(file.fd(), JoinReport(lines)) != 0)
            throw EWriteError();
        // A new file is made for the owner alone; a report is an ordinary
        // file, as the user's mask makes them.
        if (Sys().fchmod(file.fd(), 0666 & ~CurrentUmask()) != 0)
            throw EWriteError();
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
std::vector<std::string> KeptLines(const std::vector<std::string>& lines,
                                   const std::function<bool(const std::string&)>& backupGone)
{
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const std::string& line : lines)
        if (!line.empty() && line[0] == '/' && seen.insert(line).second && !backupGone(line))
            kept.push_back(line);
    return kept;
}

}  // namespace

std::vector<std::string> SplitReportText(const std::string& text)
{
    std::vector<std::string> lines;
    const size_t end = std::min(text.size(), text.find('\0'));
    size_t start = 0;
    size_t i = 0;
    while (i < end) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < end && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end)
        lines.push_back(text.substr(start, end - start));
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
    if (WriteAll(report.fd(), added) != 0 || Sys().fsync(report.fd()) != 0)
        throw EWriteError();
    if (text.empty()) {
        try {
            SyncFolderOf(FileRef::path(path));  // the report may be new
        } catch (const EInOutError&) {
            throw EWriteError();
        }
    }
    report.close();
}

void RewriteReport(const std::string& path, const std::vector<std::string>& listLines,
                   const std::vector<std::string>& listHeld,
                   const std::function<bool(const std::string&)>& backupGone)
{
    struct stat st {};
    const bool present = Sys().fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present && listLines.empty())
        return;  // nothing to keep and nothing to delete
    // Something else in the report's place (a link, a FIFO) is neither
    // read nor deleted; a new report renamed into place replaces it.
    const bool plain = !present || S_ISREG(st.st_mode);
    if (!plain) {
        if (!listLines.empty())
            ReplaceWhole(path, KeptLines(listLines, backupGone));
        return;
    }

    // The lock is taken on the file as it is (made empty if there is none),
    // so an append that waits for it sees the replacement and goes to that.
    LockedReport report(path, Access::Write);
    const std::unordered_set<std::string> held(listHeld.begin(), listHeld.end());
    std::vector<std::string> lines;
    for (std::string& line : ReportLinesOf(report.readAll()))
        if (held.count(line) == 0)
            lines.push_back(std::move(line));
    lines.insert(lines.end(), listLines.begin(), listLines.end());

    const std::vector<std::string> kept = KeptLines(lines, backupGone);
    if (kept.empty()) {
        Sys().unlinkat(AT_FDCWD, path.c_str(), 0);  // a report that cannot be deleted just stays
        return;
    }
    ReplaceWhole(path, kept);
}

}  // namespace pelmark
