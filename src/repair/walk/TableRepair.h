#pragma once
// What becomes of one table once it has been looked at: its verdict told,
// and a damaged one taken for writing, judged again, asked about, backed up
// and repaired; then each of its memo files likewise.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/journal/Journal.h"
#include "repair/walk/ScanView.h"
#include "repair/look/TableLook.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelmark {

// Bytes of a file that a repair writes, as they were and as they become.
struct ByteRange {
    int64_t offset = 0;
    std::vector<unsigned char> before;
    std::vector<unsigned char> after;
};

// One file under repair, as its kind judges it: what was judged, and what
// to make of the file once the repair's bytes are on disk.
class RepairSubject {
public:
    virtual ~RepairSubject() = default;

    // The file no longer holds what was judged: its size, or any byte the
    // verdict rests on or the repair writes.
    virtual bool changedSinceJudged() = 0;

    // Once the repair's bytes are written: whether the file holds them still
    // (or is healthy anyway), or a writer that takes no lock landed between
    // the last judgement and the write, and what then mends it.
    struct AfterWrite {
        enum class State { Settled, Rewrite, Wait } state = State::Settled;
        std::vector<ByteRange> ranges;  // for Rewrite
    };
    virtual AfterWrite lookAfterWrite() = 0;
};

class TableRepair {
public:
    TableRepair(Journal& journal, ScanView& view, HostFiles& host) : journal_(journal), view_(view), host_(host) {}

    // Tells the view what the look found and, for a damaged table the look
    // says to take, asks and repairs. Errors of the check itself are told as
    // the table's failure; a look whose probes failed rethrows their error.
    void handle(const TableLook& look, const FileRef& file, const std::string& path);

    // What one repair writes, and what to call the file when it is refused.
    struct Rewrite {
        std::string backupName;
        std::vector<ByteRange> ranges;
        bool memo = false;
    };

private:
    void takeAndRepair(const TableLook& look, const FileRef& file, const std::string& path);
    void askAndRepair(std::unique_ptr<TableFile> table, Judged judged, const FileRef& file, const std::string& path);
    void handleMemo(MemoFinding memo, const FileRef& table);
    void takeAndRepairMemo(MemoFinding& memo, const FileRef& table, const FileRef& file);
    // The backup, its line and the rewrite; none of them when the file no
    // longer holds what was judged before the backup is in place. Once it
    // is, a change seen by the last judgement leaves the backup and its
    // line (a whole copy of the file as it was) and writes nothing. The
    // journal line when the bytes are written, else nothing.
    std::optional<std::string> rewriteWithBackup(TableFile& file, const FileRef& ref, const std::string& path,
                                                 const Rewrite& rewrite, RepairSubject& subject);
    void recordOnce(const std::string& line, bool memo);
    std::string followFolder(const FileRef& ref, const std::string& path, const std::string& line,
                             const Rewrite& rewrite);
    void settle(TableFile& file, RepairSubject& subject);
    void refuseIfMoved(TableFile& file, const FileRef& ref, const std::string& path, bool memo);
    static void write(TableFile& file, const std::vector<ByteRange>& ranges);
    static bool putBack(TableFile& file, const std::vector<ByteRange>& ranges) noexcept;

    Journal& journal_;
    ScanView& view_;
    HostFiles& host_;
    // The lines recorded for the repair under way: a file asked about again
    // is backed up again under the same name, and its line needs no second
    // record.
    std::set<std::string> recordedLines_;
};

}  // namespace pelmark
