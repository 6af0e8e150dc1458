#include "repair/walk/FileRewrite.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/look/TableLook.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace pelmark {

namespace {

// A writer that keeps landing between the write and the look after it is
// waited for this many times, then the file is left alone as in use.
constexpr int kLooksAtMost = 3;

// How long a repair waits for a writer that is halfway through adding a
// record before it looks again.
constexpr std::chrono::milliseconds kWriterPause{10};

}  // namespace

FileRewrite::FileRewrite(Journal& journal, BackupRecord& record, HostFiles& host, const FileRef& file,
                         std::string path, std::string backupName)
    : journal_(journal), record_(record), host_(host), file_(file), path_(std::move(path)),
      backupName_(std::move(backupName))
{
}

bool FileRewrite::write(HeldFile& held, FileFinding& finding, const RepairPlan& plan, RepairSubject& subject)
{
    finding.openCheck = OpenCheck::Lease;  // what a refusal to take the leases proves
    RepairLeases leases(held);
    finding.openCheck = leases.check();
    // A cut has no "only if the size is still S": only a lease, which keeps
    // every other program from the file, makes it safe.
    if (plan.cut && leases.check() != OpenCheck::Lease)
        throw EInOutError(io_code::kSharingViolation);
    return writeLeased(held, finding, plan, subject, leases);
}

bool FileRewrite::writeLeased(HeldFile& held, const FileFinding& finding, const RepairPlan& plan,
                              RepairSubject& subject, RepairLeases& leases)
{
    DataFile& file = *held.file;
    const DamageKind& kind = KindOf(finding);
    // The order is what keeps the journal true: the backup (of the file as
    // it is before its first write) in place and named before any byte is
    // written. All the while the leases are asked whether another program
    // wants the file: once one does, nothing more is written and it goes
    // on.
    if (subject.changedSinceJudged())
        return false;
    if (!written_) {
        if (!backUp(file, kind, subject, leases))
            return false;
        // The last judgement, right before the write: a change since the
        // answer leaves the backup and its line, a whole copy of the file
        // as it was.
        if (subject.changedSinceJudged())
            return false;
        try {
            refuseIfMoved(file, kind);
        } catch (const ERepairRefused&) {
            // The line would name a path where the backup is not.
            record_.retract(line_);
            recordedLines_.erase(line_);
            throw;
        }
    } else if (subject.changedSinceJudged()) {
        return false;
    } else {
        refuseIfMoved(file, kind);
    }
    // An opener that comes after this last question waits for the lease,
    // and so finds the file repaired.
    leases.confirm();
    try {
        writeRanges(file, plan.ranges);
        if (plan.cut)
            cut(file, *plan.cut, leases);
    } catch (...) {
        // The damaged bytes go back; the backup stays, whole and named.
        putBack(file, plan.ranges);
        throw;
    }
    written_ = true;
    leases.release();
    settle(file, subject);
    followFolder(kind);
    if (std::find(journal_.begin(), journal_.end(), line_) == journal_.end())
        journal_.push_back(line_);
    return true;
}

bool FileRewrite::backUp(DataFile& file, const DamageKind& kind, RepairSubject& subject, RepairLeases& leases)
{
    // Copied from the very file that was judged and is held, beside the old
    // backup, and put in its place in one step, so a whole backup always
    // stands under the name a journal line gives.
    const FileRef backup = file_.sibling(backupName_);
    const std::string line = JournalLineFor(path_, backupName_);
    AtomicFile copy(backup);
    file.copyInto(copy, nullptr, [&leases] { leases.confirm(); });
    leases.confirm();
    if (subject.changedSinceJudged())
        return false;  // the copy goes; the old backup stays
    refuseIfMoved(file, kind);
    placeBackup(copy, line, kind);
    line_ = line;
    leases.confirm();
    return true;
}

void FileRewrite::placeBackup(AtomicFile& copy, const std::string& line, const DamageKind& kind)
{
    // The record is taken for the line before the copy moves, so whatever
    // keeps it from taking one is found while nothing has moved. The copy
    // then trades names with the earlier backup, which waits under the
    // copy's temporary name (a kill now leaves it there, for the walk to
    // name as a copy left behind) until the line is in: a line that cannot
    // be written puts the earlier one back. Once the line is in, the copy
    // stays with it, and the earlier one goes.
    std::unique_ptr<BackupRecord::PendingLine> pending;
    if (recordedLines_.count(line) == 0)
        pending = record_.prepare(line, kind.unchangedText());
    const AtomicFile::Placed placed = copy.commitExchanging();
    left_ = placed == AtomicFile::Placed::Replaced ? BackupLeft::EarlierReplaced : BackupLeft::CopyAsFound;
    if (pending) {
        try {
            pending->write();
        } catch (...) {
            if (placed == AtomicFile::Placed::Exchanged && copy.undoExchange())
                left_ = BackupLeft::EarlierAsItWas;
            throw;
        }
        recordedLines_.insert(line);
    }
    copy.dropDisplaced();
}

void FileRewrite::recordOnce(const std::string& line, const DamageKind& kind)
{
    // Where the line cannot be recorded, the backup stays in place: it is
    // whole, and an earlier line may already name its path.
    if (recordedLines_.count(line) != 0)
        return;
    record_.record(line, kind.unchangedText());
    recordedLines_.insert(line);
}

void FileRewrite::followFolder(const DamageKind& kind)
{
    // The folder was moved between the last judgement and the write: the
    // file is repaired where the folder is now, and so is its backup. The
    // line follows them there.
    if (file_.dirFd == AT_FDCWD || PathNamesFolder(AbsolutePath(FolderPart(path_)), file_.dirFd))
        return;
    const std::optional<std::string> now = FolderPathNow(file_.dirFd);
    if (!now)
        return;
    const std::string moved = *now + (now->back() == '/' ? "" : "/") + backupName_;
    if (moved == line_)
        return;
    try {
        recordOnce(moved, kind);
    } catch (const ERepairRefused&) {
        return;  // the file is written: the old line, the one there is, stays
    }
    record_.retract(line_);
    recordedLines_.erase(line_);
    line_ = moved;
}

void FileRewrite::refuseIfMoved(DataFile& file, const DamageKind& kind)
{
    if (!host_.stillNames(file_, file.identity()))
        throw ERepairRefused(kind.replacedText() + " " + kind.unchangedText(), ErrorCode::ChangedWhileAsked);
    // Opened through its folder, the file follows the folder wherever it
    // was moved; the journal line must name where it is.
    if (file_.dirFd != AT_FDCWD && !PathNamesFolder(AbsolutePath(FolderPart(path_)), file_.dirFd))
        throw ERepairRefused("Папка " + FolderPart(path_) + " была переименована или заменена во время восстановления. " +
                                 kind.unchangedText(),
                             ErrorCode::FolderMoved);
}

void FileRewrite::cut(DataFile& file, const Cut& cut, RepairLeases& leases)
{
    // The last question to the lease: while it is held no other program has
    // the file open, so none can add to it between this and the cut.
    leases.confirm();
    const int64_t before = file.refreshSize();
    try {
        file.truncate(cut.newSize);
        file.sync();
    } catch (...) {
        // A cut that failed leaves the size as it was: made (but not
        // flushed) or made in part, it is undone from the bytes kept for
        // it. The backup is never copied over the file.
        const int64_t now = file.refreshSize();
        if (now != before) {
            try {
                file.writeBlock(cut.newSize, cut.cutBytes.data(), cut.cutBytes.size());
                file.sync();
            } catch (...) {
            }
        }
        throw;
    }
}

std::unique_ptr<DataFile> FileRewrite::openAgain(DataFile& held) noexcept
{
    // A fresh descriptor: the one written through may be answered from what
    // was written, whatever reached the disk. Where the name no longer
    // leads to the file (moved since the write), the held one must do.
    try {
        std::unique_ptr<DataFile> fresh = host_.openFile(file_, OpenMode::ReadOnly);
        if (fresh->identity() == held.identity()) {
            fresh->dropCached(0, 0);
            return fresh;
        }
    } catch (...) {
    }
    return nullptr;
}

void FileRewrite::settle(DataFile& file, RepairSubject& subject)
{
    // A few system calls still separate the last judgement from the write,
    // and a writer that takes no lock (where no lease could keep it out)
    // can land its record in between: what it added is never lost, and a
    // count it disproves is written again.
    for (int look = 0;; ++look) {
        const std::unique_ptr<DataFile> fresh = openAgain(file);
        const RepairSubject::AfterWrite after = subject.lookAfterWrite(fresh ? *fresh : file);
        if (after.state == RepairSubject::AfterWrite::State::Settled)
            return;
        // The disk does not hold what was written where it was written: the
        // file is left as the file system made it, with its backup and line.
        if (after.state == RepairSubject::AfterWrite::State::Misplaced)
            throw ERepairRefused("Записанное не оказалось на своём месте на диске: файловая система записала его "
                                 "в другое место, и файл теперь не такой, каким должен быть.",
                                 ErrorCode::IoError);
        if (look == kLooksAtMost)
            throw EInOutError(io_code::kSharingViolation);
        if (after.state == RepairSubject::AfterWrite::State::Rewrite)
            writeRanges(file, after.ranges);
        else
            std::this_thread::sleep_for(kWriterPause);
    }
}

void FileRewrite::writeRanges(DataFile& file, const std::vector<ByteRange>& ranges)
{
    for (const ByteRange& range : ranges)
        file.writeBlock(range.offset, range.after.data(), range.after.size());
    file.sync();
}

bool FileRewrite::putBack(DataFile& file, const std::vector<ByteRange>& ranges) noexcept
{
    try {
        for (const ByteRange& range : ranges)
            file.writeBlock(range.offset, range.before.data(), range.before.size());
        file.sync();
        return true;
    } catch (...) {
        return false;
    }
}

std::string FileRewrite::leftWords(const DamageKind& kind) const
{
    const std::string copy = "копия " + kind.restoreWords().ofWhom + " до восстановления";
    switch (left_) {
    case BackupLeft::Untouched: return {};
    case BackupLeft::EarlierAsItWas: return " Под именем " + backupName_ + " осталась прежняя резервная копия.";
    case BackupLeft::CopyAsFound: return " Под именем " + backupName_ + " сохранена " + copy + ".";
    case BackupLeft::EarlierReplaced:
        return " Прежняя резервная копия " + backupName_ + " заменена: под этим именем сохранена " + copy +
               " (файловая система не умеет обменивать имена файлов).";
    }
    return {};
}

}  // namespace pelmark
