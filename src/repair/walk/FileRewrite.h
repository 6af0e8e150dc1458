#pragma once
// The writes of one file's repair, whatever kinds they are for: one backup
// of the file as it was found, made before its first write and named in
// the journal by one line, then each kind's bytes (and a cut) in turn,
// under the file's write leases, each after a last judgement, each read
// back. Nothing is shown from an answer to its write, so no event can run
// between.

#include "platform/AtomicFile.h"
#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/journal/BackupRecord.h"
#include "repair/journal/Journal.h"
#include "repair/kinds/DamageKind.h"
#include "repair/walk/RepairLeases.h"

#include <memory>
#include <set>
#include <string>

namespace pelmark {

class FileRewrite {
public:
    // What the repair left under the backup's name, for the words of a
    // refusal.
    enum class BackupLeft {
        Untouched,        // nothing moved
        EarlierAsItWas,   // the earlier backup, put back
        CopyAsFound,      // a copy of the file as it was found
        EarlierReplaced,  // that copy, over the earlier backup
    };

    // `file`: the file under repair, opened through its folder; `backupName`
    // the name of its backup beside it.
    FileRewrite(Journal& journal, BackupRecord& record, HostFiles& host, const FileRef& file, std::string path,
                std::string backupName);

    // Writes what `plan` says for `finding`, under the write leases of the
    // held files (taken here, after the answer, and let go before the file
    // is read back), and the backup first if none was made yet. False, and
    // nothing of the plan written, when the file no longer holds what was
    // judged (a backup already in place stays, with its line: a whole copy
    // of the file as it was found). Throws EInOutError (32: another program
    // wants the file) or ERepairRefused; whatever was written is put back.
    bool write(HeldFile& held, FileFinding& finding, const RepairPlan& plan, RepairSubject& subject);

    // The journal's line for the backup, once it is recorded.
    const std::string& line() const { return line_; }
    BackupLeft left() const { return left_; }
    // A refusal's closing words: what is under the backup's name.
    std::string leftWords(const DamageKind& kind) const;

private:
    bool writeLeased(HeldFile& held, const FileFinding& finding, const RepairPlan& plan, RepairSubject& subject,
                     RepairLeases& leases);
    // The backup, copied from the held file and put in place, and its line;
    // false (and nothing moved) when the file changed while it was copied.
    bool backUp(DataFile& file, const DamageKind& kind, RepairSubject& subject, RepairLeases& leases);
    void placeBackup(AtomicFile& copy, const std::string& line, const DamageKind& kind);
    void recordOnce(const std::string& line, const DamageKind& kind);
    void followFolder(const DamageKind& kind);
    void refuseIfMoved(DataFile& file, const DamageKind& kind);
    void cut(DataFile& file, const Cut& cut, RepairLeases& leases);
    void settle(DataFile& file, RepairSubject& subject);
    // The written file through a descriptor of its own; null where the
    // name no longer leads to it.
    std::unique_ptr<DataFile> openAgain(DataFile& held) noexcept;
    static void writeRanges(DataFile& file, const std::vector<ByteRange>& ranges);
    static bool putBack(DataFile& file, const std::vector<ByteRange>& ranges) noexcept;

    Journal& journal_;
    BackupRecord& record_;
    HostFiles& host_;
    FileRef file_;
    std::string path_;
    std::string backupName_;
    // Some kind's bytes are written: the backup's line names a repair.
    bool written_ = false;
    std::string line_;
    std::set<std::string> recordedLines_;
    BackupLeft left_ = BackupLeft::Untouched;
};

}  // namespace pelmark
