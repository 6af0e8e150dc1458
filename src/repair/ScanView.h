#pragma once
// What the walk and the header check need from whoever shows them: the main
// window in the program, a recording fake in tests.

#include "platform/MessageTypes.h"
#include "repair/CompanionFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelmark {

// What the header check found in one table, for views that report more than
// the window shows (a terminal, a script).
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

// Which damaged tables a view has taken for writing and asked about.
enum class TakePolicy {
    Always,          // the window: every damaged table it may write
    RepairableOnly,  // pelmark-check --repair: those whose count can be rewritten
    Never,           // a report: none
};

class ScanView {
public:
    virtual ~ScanView() = default;

    // Modal; answers IDYES, IDNO or IDOK.
    virtual int messageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                           MsgButtons buttons) = 0;
    // The plain message window: caption of the program, one OK button.
    virtual void plainMessage(const std::string& text) = 0;

    // A counter went up; show its new value.
    virtual void showCheckedCount(int32_t value) = 0;
    virtual void showRestoredCount(int32_t value) = 0;
    virtual void showFailedCount(int32_t value) = 0;

    // Progress frame 1, 2 or 3.
    virtual void showFrame(int frame) = 0;

    // Handles the window events already queued and returns without waiting.
    virtual void processPendingEvents() = 0;

    // A backup is on disk and its table not yet changed: record it (in
    // REPORT.TXT) where a crash from here on cannot lose it. Throws when it
    // cannot; the table is then left as it was and the copy removed.
    virtual void recordBackup(const std::string& backupPath) = 0;

    // Which damaged tables are taken for writing and asked about.
    virtual TakePolicy takesTables() const { return TakePolicy::Always; }
    // Whether the view hears of damaged tables this user may not write (the
    // window keeps silent about them).
    virtual bool listsReadOnlyTables() const { return false; }

    // Whether the view reports a table's index and memo files (the window
    // does not, and so does not pay for looking at them).
    virtual bool wantsCompanionFiles() const { return false; }
    // A memo file beside a judged table was looked at.
    virtual void memoJudged(const MemoFinding& /*finding*/) {}

    // A walk starts listing a folder (with its trailing "/").
    virtual void folderEntered(const std::string& /*path*/) {}
    // A folder below the start could not be listed; the window passes over
    // it in silence.
    virtual void folderUnreadable(const std::string& /*path*/, const std::string& /*message*/) {}
    // A table's header was read and judged, before any question.
    virtual void tableJudged(const std::string& /*path*/, const TableFacts& /*facts*/) {}
    // The check of one table failed; the window shows "Ошибка: ..." plainly.
    virtual void tableFailed(const std::string& /*path*/, const std::string& message) { plainMessage(message); }
};

}  // namespace pelmark
