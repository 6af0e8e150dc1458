#pragma once
// What becomes of one table once it has been looked at: each of its
// findings, the table's own first, told, and each file that needs
// attention and that the look says to take taken for writing, judged
// again, asked about, backed up and repaired. One loop for every kind of
// damage; what differs between kinds is the kind's.

#include "platform/AtomicFile.h"
#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/journal/BackupRecord.h"
#include "repair/journal/Journal.h"
#include "repair/kinds/DamageKind.h"
#include "repair/look/TableLook.h"
#include "repair/walk/RepairLeases.h"
#include "repair/walk/ScanEvents.h"

#include <optional>
#include <set>
#include <string>

namespace pelmark {

class TableRepair {
public:
    // What a repair left under its backup's name, for the words of a
    // refusal.
    enum class BackupLeft {
        Untouched,        // nothing moved
        EarlierAsItWas,   // the earlier backup, put back
        CopyAsFound,      // a copy of the file as it was found
        EarlierReplaced,  // that copy, over the earlier backup
    };

    TableRepair(Journal& journal, BackupRecord& record, HostFiles& host)
        : journal_(journal), record_(record), host_(host)
    {
    }

    // Tells what the look found and, for each file the look says to take,
    // asks and repairs. Errors of the probes and of the check are told as
    // the file's failure; a look that failed as a whole (out of memory)
    // rethrows its error. `table` is the table's file.
    void handle(const TableLook& look, const FileRef& table, ScanEvents& events);

private:
    // Its failures are the file's, told with what the repair learnt of it.
    void takeAndRepair(FileFinding finding, const FileRef& table, ScanEvents& events);
    void takeAskAndRepair(FileFinding& finding, const FileRef& table, ScanEvents& events);
    void askAndRepair(HeldFile held, FileFinding& finding, const FileRef& file, ScanEvents& events);
    // Judges the held file again and tells it; false (and the file closed)
    // when there is nothing to ask any more.
    static bool stillNeedsAttention(HeldFile& held, FileFinding& finding, ScanEvents& events);
    // The backup, its line and the rewrite; none of them when the file no
    // longer holds what was judged before the backup is in place. Once it
    // is, a change seen by the last judgement leaves the backup and its
    // line (a whole copy of the file as it was) and writes nothing. The
    // journal line when the bytes are written, else nothing.
    std::optional<std::string> rewriteWithBackup(DataFile& file, const FileRef& ref, const FileFinding& finding,
                                                 RepairSubject& subject, RepairLeases& leases);
    // The same under the write leases of the held files, taken here, after
    // the answer, and let go before the file is read back.
    std::optional<std::string> leasedRewrite(HeldFile& held, const FileRef& ref, FileFinding& finding,
                                             RepairSubject& subject);
    void recordOnce(const std::string& line, const DamageKind& kind);
    // Puts the copy under the backup's name and records its line.
    void placeBackup(AtomicFile& copy, const std::string& line, const DamageKind& kind);
    std::string followFolder(const FileRef& ref, const std::string& path, const std::string& line,
                             const std::string& backupName, const DamageKind& kind);
    void settle(DataFile& file, const FileRef& ref, RepairSubject& subject);
    // The written file through a descriptor of its own; null where the
    // name no longer leads to it.
    std::unique_ptr<DataFile> openAgain(DataFile& held, const FileRef& ref) noexcept;
    void refuseIfMoved(DataFile& file, const FileRef& ref, const std::string& path, const DamageKind& kind);
    static void write(DataFile& file, const std::vector<ByteRange>& ranges);
    static bool putBack(DataFile& file, const std::vector<ByteRange>& ranges) noexcept;

    Journal& journal_;
    BackupRecord& record_;
    HostFiles& host_;
    // The lines recorded for the repair under way: a file asked about again
    // is backed up again under the same name, and its line needs no second
    // record.
    std::set<std::string> recordedLines_;
    BackupLeft backup_ = BackupLeft::Untouched;
};

}  // namespace pelmark
