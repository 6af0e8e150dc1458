#pragma once
// What becomes of one table once it has been looked at: each of its
// findings, the table's own first, told, and each file that needs attention
// and that the look says to take taken for writing, judged again, asked
// about, backed up and repaired. The file is the unit of repair: whatever
// kinds find in it are asked in turn and written under its one take, its
// one backup and its one journal line (FileRewrite). One loop for every
// kind of damage; what differs between kinds is the kind's.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/journal/BackupRecord.h"
#include "repair/journal/Journal.h"
#include "repair/kinds/DamageKind.h"
#include "repair/look/TableLook.h"
#include "repair/walk/FileRewrite.h"
#include "repair/walk/ScanEvents.h"

#include <string>
#include <vector>

namespace pelmark {

class TableRepair {
public:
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
    // What became of one kind's finding in a file under repair.
    enum class Outcome {
        Open,      // to be judged and asked
        Settled,   // nothing to ask any more (healthy now, or no such file)
        Declined,  // the user said Нет
        Refused,   // nothing a repair could do, as it stood (it may change)
        Repaired,
        Failed,
    };
    struct FileUnderRepair;

    // The findings of one file (one per kind): taken once, and each asked
    // and repaired in turn. Its failures are the file's, told with what the
    // repair learnt of it.
    void repairFile(std::vector<FileFinding> findings, const FileRef& table, ScanEvents& events);
    // Takes the file; false (each finding told and failed) when it cannot.
    bool take(FileUnderRepair& file, HeldFile& held, const FileRef& table, ScanEvents& events);
    // Judges each open finding again and tells it; the next to ask: the
    // first that a repair can mend, then (where the view asks those too)
    // the first it cannot; none when all are done. `judging`: the finding
    // whose judgement is under way, should it fail.
    FileFinding* nextToAsk(FileUnderRepair& file, HeldFile& held, ScanEvents& events, FileFinding*& judging);
    // Asks about one kind's finding and repairs it.
    Outcome askAndRepair(FileUnderRepair& file, HeldFile& held, FileFinding& finding, ScanEvents& events);

    Journal& journal_;
    BackupRecord& record_;
    HostFiles& host_;
};

}  // namespace pelmark
