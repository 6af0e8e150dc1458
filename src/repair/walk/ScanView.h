#pragma once
// What the walk and the header check tell whoever shows them: the main
// window in the program, the terminal in pelmark-check, a recording fake in
// tests. Events, not gestures: "this table was repaired, here is its
// backup" lets each view say it in its own way, in its own boxes or lines.

#include "repair/format/MemoHeader.h"
#include "repair/findings/TableTexts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelmark {

// What the header check found in one table.
struct TableFacts {
    unsigned char version = 0;
    uint32_t headerCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    int64_t size = 0;
    bool endMarker = false;
    unsigned char flags = 0;  // byte 28
    int64_t actual = 0;
    int64_t rest = 0;
    bool damaged = false;
    bool repairable = false;
    bool writable = true;  // looked at only for a damaged table
    // The index files beside a damaged table, for views that report them:
    // each still describes the records as they were before the crash.
    std::vector<CompanionFile> indexFiles;
    std::vector<CompanionFile> memoFiles;  // likewise, its memo files
};

class ScanView {
public:
    virtual ~ScanView() = default;

    // ---- the walk ----

    // A walk starts listing a folder (with its trailing "/").
    virtual void folderEntered(const std::string& /*path*/) {}
    // A folder below the start could not be listed; the walk goes on.
    virtual void folderUnreadable(const std::string& /*path*/, const std::string& /*message*/) {}
    // A folder below the start is the mount point of another file system,
    // and the walk, which stays on its own, did not enter it.
    virtual void mountSkipped(const std::string& /*path*/, const std::string& /*fsType*/) {}
    // A folder (with its trailing "/") or a table the run was told to leave
    // alone, neither entered nor checked.
    virtual void entryExcluded(const std::string& /*path*/) {}
    // A copy a killed repair or restore left, unchanged for long enough to
    // be nobody's work in progress; `removed` when the walk removed it.
    virtual void staleCopyFound(const std::string& path, bool removed) = 0;
    // Files named like a table met so far in this run.
    virtual void showCheckedCount(int32_t value) = 0;
    // Progress frame 1, 2 or 3.
    virtual void showFrame(int frame) = 0;
    // A point of the walk where the view may handle what waits for it (the
    // window's queued events) and return without waiting.
    virtual void processPendingEvents() = 0;

    // ---- one table ----

    // A table's header was read and judged (again, once it is held).
    virtual void tableJudged(const std::string& /*path*/, const TableFacts& /*facts*/) {}
    // A damaged table, held for writing: is it to be repaired? Modal.
    virtual bool askRepair(const std::string& path, const TableFacts& facts) = 0;
    // The answer was yes, but the count cannot be rewritten (a torn last
    // record, a header longer than the file): the table is left as it is.
    virtual void tooDamaged(const std::string& path) = 0;
    // A backup is in place and its file not yet changed: record it (in
    // REPORT.TXT) where a crash from here on cannot lose it. Throws
    // ERepairRefused, its text ended by `unchanged`, when it cannot; the
    // file is then left as it was.
    virtual void recordBackup(const std::string& backupPath, const std::string& unchanged) = 0;
    // A line recorded by this repair names a path where its backup is not
    // (its folder was moved meanwhile): take it back. The file is left as
    // it was. Never throws.
    virtual void retractBackup(const std::string& backupPath) = 0;
    // The header is rewritten and on disk, the table released; `backup` is
    // the journal's line for its backup.
    virtual void tableRepaired(const std::string& path, const std::string& backup) = 0;
    // The check or the repair of one table failed; its message is "Ошибка: ...".
    virtual void tableFailed(const std::string& path, const Failure& failure) = 0;
    // A memo file that needs attention, held for writing: is it to be
    // repaired? Modal.
    virtual bool askMemoRepair(const MemoFinding& /*memo*/) { return false; }
    // The answer was yes, but its header cannot be used: left as it is.
    virtual void memoTooDamaged(const MemoFinding& /*memo*/) {}
    // Its next free block is rewritten and on disk; `memo.backup` is the
    // journal's line for its backup.
    virtual void memoRepaired(const MemoFinding& /*memo*/) {}
    // Its repair failed or was refused; `memo.error` is "Ошибка: ...".
    virtual void memoFailed(const MemoFinding& /*memo*/) {}
    // A memo file beside a table was looked at, and this is what became of
    // it: the last word on it, whatever came before.
    virtual void memoJudged(const MemoFinding& /*finding*/) {}
};

}  // namespace pelmark
