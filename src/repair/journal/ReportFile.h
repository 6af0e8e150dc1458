#pragma once
// REPORT.TXT: one backup path per line, each line ended by CR LF, the path
// bytes as they are. Both programs write it, sometimes at once (the window
// open while pelmark-check runs from cron), so every read, append and
// rewrite holds a lock on the file; and it is outside input, so only a
// plain file is read or written (never a link's target, never a FIFO), and
// only lines that are absolute paths count, each once.

#include "platform/Errors.h"
#include "platform/HostFiles.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelmark {

inline constexpr const char* kReportFileName = "REPORT.TXT";

// Lines split at CR LF, a lone CR, a lone LF or a zero byte; a break at the
// very end adds no empty line.
std::vector<std::string> SplitReportText(const std::string& text);

// The backup paths a report text names: its lines that are absolute paths,
// each once, in the order of their first appearance.
std::vector<std::string> ReportLinesOf(const std::string& text);

// How long the programs wait for each other's lock on the report: the other
// holder is one of our own programs, done in milliseconds. Longer means a
// program that holds it for no good reason; a repair waiting for it holds
// its table, and a window waiting for it holds its user.
inline constexpr std::chrono::milliseconds kReportLockPatience{2000};

// Called between two attempts at a lock that another program holds (the
// window answers its repaints there).
using WhileWaiting = std::function<void()>;

// The backup paths the report names; a missing file names none. A report
// that is no plain file, or that stays locked past `patience`, raises
// EFOpenError.
std::vector<std::string> ReadReportFile(const std::string& path,
                                        std::chrono::milliseconds patience = kReportLockPatience,
                                        const WhileWaiting& whileWaiting = {});

// Adds one backup path at the end. It costs the line, not the report: only
// the last byte is read, to give a last line left without its break (by
// hand, or by a write cut short) one first; a path already named is named
// again. Flushed before it returns, and an append that fails halfway is cut
// off again, so no part of a line is left. A new report in a folder a group
// shares (set-group-ID) is the group's to write too. Raises EFCreateError
// when the file cannot be opened or created, EFOpenError when it is no
// plain file or stays locked, EWriteError when a write stops short.
void AppendToReport(const std::string& path, const std::string& line);

// The same in two steps: the report opened (made if need be) and locked
// first, so that whatever keeps it from taking a line (its folder missing,
// something else in its place, another program's lock) is found before a
// backup moves into place; the line then. The lock is held until the line
// is in or the object goes; a report made for a line that never came goes
// with it. Raises as AppendToReport does, each error at its step.
class PendingReportLine {
public:
    explicit PendingReportLine(const std::string& path);
    ~PendingReportLine();
    PendingReportLine(const PendingReportLine&) = delete;
    PendingReportLine& operator=(const PendingReportLine&) = delete;
    void append(const std::string& line);

private:
    struct Held;
    std::string path_;
    std::unique_ptr<Held> held_;
    bool appended_ = false;
};

// A repair's refusal for a report that could not take its line.
ERepairRefused ReportRefusal(const std::string& path, const FileError& error, const std::string& unchanged);

// A repair's journal line, recorded once its backup is in place and before
// its file changes. A report that cannot take it refuses the repair
// (ERepairRefused) with one sentence that names the report and why, ended
// by `unchanged` ("База данных не изменена."): a backup no list names would
// be lost to the user.
void RecordBackupInReport(const std::string& path, const std::string& line, const std::string& unchanged);

// Takes back the last line that is exactly `line`: one this program added
// for a backup that, as it turned out, the line does not name (its folder
// was moved meanwhile). Everything else in the report stays as it is.
// Failures are passed over: the line then stays, as a line for a backup
// that is gone does.
void RetractFromReport(const std::string& path, const std::string& line) noexcept;

// What the journal window knows of its list when it closes.
struct JournalList {
    std::vector<std::string> lines;          // its lines now, in order
    std::unordered_set<std::string> held;    // every line it has held since it was shown
    // The backups it restored or deleted, and which files they were.
    std::unordered_map<std::string, FileStamp> consumed;
};

// The journal window's rewrite. Kept, in the report's order: lines the list
// never held (another program added them meanwhile, whatever the state of
// their backups: a backup is put in place before its line is written, and
// may be moved or deleted since by hand), lines the list holds, and lines
// it dropped whose backup is on disk, unless that is the very file the
// window itself restored or deleted (another program may have made a new
// backup since). Then come the list's lines the report lacks. A line the
// list held whose backup is known to be gone is dropped. The file is replaced
// whole, with its mode and group, through a new file renamed into place, or
// deleted when nothing is left. Raises EFCreateError when the file cannot be
// created or its group cannot be kept (nothing is then changed), EFOpenError
// when it is no plain file or stays locked past `lockPatience`, EWriteError
// when a write stops short.
void RewriteReport(const std::string& path, const JournalList& list,
                   std::chrono::milliseconds lockPatience = kReportLockPatience);

}  // namespace pelmark
