#pragma once
// What the walk and the repair tell whoever shows them: the main window in
// the program, the terminal in pelmark-check, a recording fake in tests.
// Events, not gestures, and the same for every kind of damage: "this file
// was repaired, here is its backup" lets each view say it in its own way,
// in its own boxes or lines, with the kind's own words. Every event is the
// view's to answer: none has a silent default.
//
// The run's findings (what pelmark-check prints, what the window lists at
// the end of a run) are gathered by the scan itself, from these very
// events, before the view hears them.

#include "repair/findings/FileFinding.h"
#include "repair/findings/Failure.h"
#include "repair/findings/Words.h"
#include "repair/kinds/DamageKind.h"

#include <cstdint>
#include <string>

namespace pelmark {

class ScanView {
public:
    virtual ~ScanView() = default;

    // ---- the walk ----

    // A walk starts listing a folder (with its trailing "/").
    virtual void folderEntered(const std::string& path) = 0;
    // A folder below the start could not be listed; the walk goes on.
    virtual void folderUnreadable(const std::string& path, const std::string& message) = 0;
    // A folder below the start is the mount point of another file system,
    // and the walk, which stays on its own, did not enter it.
    virtual void mountSkipped(const std::string& path, const std::string& fsType) = 0;
    // A folder (with its trailing "/") or a table the run was told to leave
    // alone, neither entered nor checked.
    virtual void entryExcluded(const std::string& path) = 0;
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

    // ---- one file ----

    // A file named like a table is one, and was judged or failed: told once
    // for each table, before anything of it.
    virtual void tableChecked(const std::string& path) = 0;
    // A file was judged (again, once it is held).
    virtual void findingJudged(const FileFinding& finding) = 0;
    // A file that needs attention, held for writing: is it to be repaired?
    // Modal.
    virtual bool askRepair(const FileFinding& finding, const RepairQuestion& question) = 0;
    // The answer was yes, but the file cannot be repaired (a torn last
    // record, a header that cannot be used): it is left as it is.
    virtual void repairRefused(const FileFinding& finding) = 0;
    // The file's bytes are rewritten and on disk, the file released;
    // `finding.backup` is the journal's line for its backup.
    virtual void fileRepaired(const FileFinding& finding) = 0;
    // The check or the repair of a file failed, or was refused; its message
    // is "Ошибка: ...".
    virtual void fileFailed(const FileFinding& finding, const Failure& failure) = 0;
};

}  // namespace pelmark
