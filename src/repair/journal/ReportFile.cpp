#include "repair/journal/ReportFile.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/HostFiles.h"
#include "platform/OpenFolder.h"
#include "platform/SystemCalls.h"
#include "repair/journal/BackupRestore.h"
#include "repair/journal/LockedReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <unordered_set>

namespace pelmark {

namespace {

std::string JoinReport(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return text;
}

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
void ReplaceWhole(const std::string& path, const std::string& text, const struct stat* old)
{
    try {
        AtomicFile file(FileRef::path(path));
        if (WriteAll(file.fd(), text) != 0)
            throw EWriteError();
        // A new file is made for its owner alone; a new report is an
        // ordinary file, as the user's mask makes them.
        const bool kept = old != nullptr ? KeepOwnerAndMode(file.fd(), *old)
                                         : Sys().fchmod(file.fd(), NewReportMode(path)) == 0;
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

// Absolute paths, each once, but those the list held whose backups are
// known to be gone: a line another program added since is not ours to judge.
std::vector<std::string> KeptLines(const std::vector<std::string>& lines, const JournalList& list,
                                   BackupFiles& backups)
{
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] != '/' || !seen.insert(line).second)
            continue;
        if (list.held.count(line) != 0 && backups.isGone(line))
            continue;
        kept.push_back(line);
    }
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

std::vector<std::string> ReadReportFile(const std::string& path, std::chrono::milliseconds patience,
                                        const WhileWaiting& whileWaiting)
{
    LockedReport report(path, Access::Read, patience, whileWaiting);
    if (!report.exists())
        return {};
    return ReportLinesOf(report.readAll());
}

struct PendingReportLine::Held {
    explicit Held(const std::string& path) : report(path, Access::Append) {}
    LockedReport report;
};

PendingReportLine::PendingReportLine(const std::string& path) : path_(path), held_(std::make_unique<Held>(path)) {}

PendingReportLine::~PendingReportLine()
{
    // A report this made for a line that never came goes again: an empty
    // journal would be the only trace of a repair that did not happen.
    if (held_ && held_->report.created() && !appended_)
        Sys().unlinkat(AT_FDCWD, path_.c_str(), 0);
}

void PendingReportLine::append(const std::string& line)
{
    LockedReport& report = held_->report;
    const off_t size = report.status().st_size;
    bool openLine = false;
    if (size > 0) {
        char last = 0;
        const ssize_t n = ReadSome(report.fd(), &last, 1, size - 1);
        if (n < 0)
            throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)), errno);
        openLine = n == 1 && last != '\n' && last != '\r';
    }
    const std::string added = (openLine ? "\r\n" : "") + line + "\r\n";
    int failed = WriteAll(report.fd(), added);
    if (failed == 0 && Sys().fsync(report.fd()) != 0)
        failed = errno;
    if (failed != 0) {
        // Part of a path left at the end would become a line of its own
        // with the next append: it goes again.
        Sys().ftruncate(report.fd(), size);
        throw EWriteError(failed == kWroteNothing ? ENOSPC : failed);
    }
    if (size == 0) {
        try {
            SyncFolderOf(FileRef::path(path_));  // the report may be new
        } catch (const EInOutError&) {
            Sys().ftruncate(report.fd(), size);
            throw EWriteError(EIO);
        }
    }
    appended_ = true;
    // The line is on disk: a close that reports trouble now takes nothing
    // back, and a repair that waits for the line must not think otherwise.
    try {
        report.close();
    } catch (const FileError&) {
    }
}

void AppendToReport(const std::string& path, const std::string& line)
{
    PendingReportLine(path).append(line);
}

namespace {

// Where `line` last stands as a whole line ended by CR LF, as an append
// writes it; npos when nowhere.
size_t LastWholeLine(const std::string& text, const std::string& line)
{
    const std::string written = line + "\r\n";
    size_t at = text.rfind(written);
    while (at != std::string::npos) {
        const char before = at == 0 ? '\n' : text[at - 1];
        if (before == '\n' || before == '\r' || before == '\0')
            return at;
        at = at == 0 ? std::string::npos : text.rfind(written, at - 1);
    }
    return std::string::npos;
}

}  // namespace

void RetractFromReport(const std::string& path, const std::string& line) noexcept
{
    try {
        LockedReport report(path, Access::Modify);
        if (!report.exists())
            return;
        const std::string text = report.readAll();
        const size_t at = LastWholeLine(text, line);
        if (at == std::string::npos)
            return;
        const size_t end = at + line.size() + 2;
        if (end == text.size()) {
            // The last line, as it mostly is: cut off where it began.
            if (Sys().ftruncate(report.fd(), static_cast<off_t>(at)) == 0)
                Sys().fsync(report.fd());
            return;
        }
        ReplaceWhole(path, text.substr(0, at) + text.substr(end), &report.status());
    } catch (...) {
        // The line stays, naming a backup that is not there: a line the
        // journal window drops as gone.
    }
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

ERepairRefused ReportRefusal(const std::string& path, const FileError& e, const std::string& unchanged)
{
    return ERepairRefused("Резервную копию нельзя записать в журнал " + path + ": " + ReportFailureReason(e) + ". " +
                              unchanged,
                          ErrorCode::ReportUnwritable, RefusedFor::OwnTrouble);
}

void RecordBackupInReport(const std::string& path, const std::string& line, const std::string& unchanged)
{
    try {
        AppendToReport(path, line);
    } catch (const FileError& e) {
        throw ReportRefusal(path, e, unchanged);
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
            ReplaceWhole(path, JoinReport(KeptLines(list.lines, list, backups)), nullptr);
        return;
    }

    // The lock is taken on the file as it is (made empty if there is none),
    // so an append that waits for it sees the replacement and goes to that.
    LockedReport report(path, Access::Append, lockPatience);
    const std::vector<std::string> kept =
        KeptLines(LinesToKeep(ReportLinesOf(report.readAll()), list, backups), list, backups);
    if (kept.empty()) {
        Sys().unlinkat(AT_FDCWD, path.c_str(), 0);  // a report that cannot be deleted just stays
        return;
    }
    ReplaceWhole(path, JoinReport(kept), present ? &report.status() : nullptr);
}

}  // namespace pelmark
