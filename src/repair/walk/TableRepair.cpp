#include "repair/walk/TableRepair.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/walk/RepairLeases.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace pelmark {

namespace {

// A file that a live program writes while it is asked about is asked again
// with its new numbers, up to this many questions in all; then it is left
// alone as in use. Likewise a writer that keeps landing between the write
// and the look after it.
constexpr int kQuestionsAtMost = 3;

// How long a repair waits for a writer that is halfway through adding a
// record before it looks again.
constexpr std::chrono::milliseconds kWriterPause{10};

// A file beside the table, or the table itself, by its name.
FileRef FileOf(const FileRef& table, const FileFinding& finding)
{
    return table.sibling(finding.name);
}

}  // namespace

void TableRepair::handle(const TableLook& look, const FileRef& table, ScanEvents& events)
{
    switch (look.outcome) {
    case TableLook::Outcome::NotATable:
    case TableLook::Outcome::PassedOver:
        return;
    case TableLook::Outcome::Escaped:
        std::rethrow_exception(look.escape);
    case TableLook::Outcome::Looked:
        break;
    }
    events.tableChecked(look.findings.front().path);
    // The table, then each file beside it: the table's line comes before a
    // memo file's question.
    for (const FileFinding& finding : look.findings) {
        if (!finding.take) {
            if (finding.judged || finding.notRegular)
                events.judged(finding);
            for (const Failure& failure : finding.failures)
                events.failed(finding, failure);
            continue;
        }
        takeAndRepair(finding, table, events);
    }
}

namespace {

// What a refused repair leaves under the backup's name, said after why.
std::string BackupLeftWords(TableRepair::BackupLeft left, const FileFinding& finding)
{
    const std::string name = finding.kind->backupNameFor(finding.name);
    const std::string copy = "копия " + finding.kind->restoreWords().ofWhom + " до восстановления";
    switch (left) {
    case TableRepair::BackupLeft::Untouched: return {};
    case TableRepair::BackupLeft::EarlierAsItWas: return " Под именем " + name + " осталась прежняя резервная копия.";
    case TableRepair::BackupLeft::CopyAsFound: return " Под именем " + name + " сохранена " + copy + ".";
    case TableRepair::BackupLeft::EarlierReplaced:
        return " Прежняя резервная копия " + name + " заменена: под этим именем сохранена " + copy +
               " (файловая система не умеет обменивать имена файлов).";
    }
    return {};
}

// A question asked again says why, right before what it asks.
std::string WithLineBeforeLast(const std::string& text, const std::string& line)
{
    const size_t last = text.rfind("\r\n");
    if (last == std::string::npos)
        return line + "\r\n" + text;
    return text.substr(0, last + 2) + line + text.substr(last);
}

}  // namespace

void TableRepair::takeAndRepair(FileFinding finding, const FileRef& table, ScanEvents& events)
{
    backup_ = BackupLeft::Untouched;
    try {
        takeAskAndRepair(finding, table, events);
    } catch (const std::exception& e) {
        Failure failure = FailureOf(e, FailedWhile::Writing);
        failure.message += BackupLeftWords(backup_, finding);
        if (failure.code == ErrorCode::InUse && finding.openElsewhere != OtherOpens::None)
            finding.openedBy = host_.whoHasOpen(finding.identity);
        events.failed(finding, failure);
    }
}

void TableRepair::takeAskAndRepair(FileFinding& finding, const FileRef& table, ScanEvents& events)
{
    // Taken before the question and held through it, the copy and the
    // rewrite: what the user is asked about is what gets repaired. Taking it
    // fails (code 32) while another program holds any lock on it, and so
    // does a file another program merely has open: it is told as in use
    // before anything is asked.
    const DamageKind& kind = *finding.kind;
    HeldFile held;
    try {
        held = kind.take(host_, table, finding);
        finding.openElsewhere = ProbeHeld(held);
        finding.openCheck = finding.openElsewhere == OtherOpens::Unknown ? OpenCheck::Locks : OpenCheck::Lease;
        if (finding.openElsewhere == OtherOpens::Some)
            throw EInOutError(io_code::kSharingViolation);
    } catch (const EInOutError& e) {
        // Another program's lock is held through an open of the file.
        if (e.errorCode() == io_code::kSharingViolation)
            finding.openElsewhere = OtherOpens::Some;
        events.judged(finding);
        throw;
    } catch (...) {
        events.judged(finding);
        throw;
    }

    // Judged again under the lock: a live program may have been halfway
    // through adding a record when it was read.
    if (stillNeedsAttention(held, finding, events))
        askAndRepair(std::move(held), finding, FileOf(table, finding), events);
}

bool TableRepair::stillNeedsAttention(HeldFile& held, FileFinding& finding, ScanEvents& events)
{
    finding.kind->judgeHeld(*held.file, finding);
    if (finding.judged)
        events.judged(finding);
    if (finding.judged && finding.needsAttention)
        return true;
    held.file->close();
    return false;
}

void TableRepair::askAndRepair(HeldFile held, FileFinding& finding, const FileRef& file, ScanEvents& events)
{
    const DamageKind& kind = *finding.kind;
    recordedLines_.clear();
    for (int questions = 1;; ++questions) {
        RepairQuestion question = kind.question(finding);
        if (question.text.empty()) {
            // Nothing a repair could write: told at once, never asked.
            held.file->close();
            events.refused(finding);
            return;
        }
        if (questions > 1)
            question.text = WithLineBeforeLast(question.text, kind.plainWords().askedAgain);
        if (!events.ask(finding, question)) {
            held.file->close();
            return;
        }
        if (!finding.repairable) {
            held.file->close();
            events.refused(finding);
            return;
        }
        const std::unique_ptr<RepairSubject> subject = kind.subject(*held.file, finding);
        if (const auto backup = leasedRewrite(held, file, finding, *subject)) {
            // The locks go before the view hears of the repair: the file is
            // on disk as repaired, and a program waiting for it need not wait
            // for the user's OK.
            held = HeldFile{};
            finding.repaired = true;
            finding.backup = *backup;
            events.repaired(finding);
            return;
        }
        // Written to while the question was open: what was judged before it
        // is never written. The user sees what the file holds now.
        if (questions == kQuestionsAtMost)
            throw EChangedWhileAsked();
        if (!stillNeedsAttention(held, finding, events))
            return;
    }
}

std::optional<std::string> TableRepair::leasedRewrite(HeldFile& held, const FileRef& ref, FileFinding& finding,
                                                      RepairSubject& subject)
{
    // The leases are taken only now, after the answer, and let go before
    // the file is looked at again or another question is asked.
    finding.openCheck = OpenCheck::Lease;  // what a refusal to take them proves
    RepairLeases leases(held);
    finding.openCheck = leases.check();
    return rewriteWithBackup(*held.file, ref, finding, subject, leases);
}

std::optional<std::string> TableRepair::rewriteWithBackup(DataFile& file, const FileRef& ref,
                                                          const FileFinding& finding, RepairSubject& subject,
                                                          RepairLeases& leases)
{
    const DamageKind& kind = *finding.kind;
    const std::string& path = finding.path;
    const Rewrite rewrite = kind.rewrite(finding);
    // The order is what keeps the journal true. The backup is copied from
    // the very file that was judged and is held, beside the old backup, and
    // put in its place in one step, so a whole backup always stands under
    // the name a journal line gives; only then is its line recorded (a
    // rename that fails records nothing), and only then is the file judged
    // a last time and its bytes written. Nothing is shown from the answer
    // to the write, so no event can run between. All the while the leases
    // are asked whether another program wants the file: once one does,
    // nothing more is written and it goes on.
    if (subject.changedSinceJudged())
        return std::nullopt;
    const FileRef backup = ref.sibling(rewrite.backupName);
    const std::string line = JournalLineFor(path, rewrite.backupName);
    AtomicFile copy(backup);
    file.copyInto(copy, nullptr, [&leases] { leases.confirm(); });
    leases.confirm();
    if (subject.changedSinceJudged())
        return std::nullopt;  // the copy goes; the old backup stays
    refuseIfMoved(file, ref, path, kind);
    placeBackup(copy, line, kind);
    leases.confirm();

    // The last judgement, right before the write: a change since the answer
    // leaves the backup and its line, a whole copy of the file as it was.
    // A folder moved meanwhile leaves the line naming a path where the
    // backup is not: it is taken back.
    if (subject.changedSinceJudged())
        return std::nullopt;
    try {
        refuseIfMoved(file, ref, path, kind);
    } catch (const ERepairRefused&) {
        record_.retract(line);
        recordedLines_.erase(line);
        throw;
    }
    // An opener that comes after this last question waits for the lease,
    // and so finds the file repaired.
    leases.confirm();
    try {
        write(file, rewrite.ranges);
    } catch (...) {
        // The damaged bytes go back; the backup stays, whole and named.
        putBack(file, rewrite.ranges);
        throw;
    }
    leases.release();
    settle(file, ref, subject);
    const std::string named = followFolder(ref, path, line, rewrite.backupName, kind);
    if (std::find(journal_.begin(), journal_.end(), named) == journal_.end())
        journal_.push_back(named);
    return named;
}

std::string TableRepair::followFolder(const FileRef& ref, const std::string& path, const std::string& line,
                                      const std::string& backupName, const DamageKind& kind)
{
    // The folder was moved between the last judgement and the write: the
    // file is repaired where the folder is now, and so is its backup. The
    // line follows them there.
    if (ref.dirFd == AT_FDCWD || PathNamesFolder(AbsolutePath(FolderPart(path)), ref.dirFd))
        return line;
    const std::optional<std::string> now = FolderPathNow(ref.dirFd);
    if (!now)
        return line;
    const std::string moved = *now + (now->back() == '/' ? "" : "/") + backupName;
    try {
        recordOnce(moved, kind);
    } catch (const ERepairRefused&) {
        return line;  // the file is written: the old line, the one there is, stays
    }
    record_.retract(line);
    recordedLines_.erase(line);
    return moved;
}

void TableRepair::placeBackup(AtomicFile& copy, const std::string& line, const DamageKind& kind)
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
    backup_ = placed == AtomicFile::Placed::Replaced ? BackupLeft::EarlierReplaced : BackupLeft::CopyAsFound;
    if (pending) {
        try {
            pending->write();
        } catch (...) {
            if (placed == AtomicFile::Placed::Exchanged && copy.undoExchange())
                backup_ = BackupLeft::EarlierAsItWas;
            throw;
        }
        recordedLines_.insert(line);
    }
    copy.dropDisplaced();
}

void TableRepair::recordOnce(const std::string& line, const DamageKind& kind)
{
    // Where the line cannot be recorded, the backup stays in place: it is
    // whole, and an earlier line may already name its path.
    if (recordedLines_.count(line) != 0)
        return;
    record_.record(line, kind.unchangedText());
    recordedLines_.insert(line);
}

std::unique_ptr<DataFile> TableRepair::openAgain(DataFile& held, const FileRef& ref) noexcept
{
    // A fresh descriptor: the one written through may be answered from what
    // was written, whatever reached the disk. Where the name no longer
    // leads to the file (moved since the write), the held one must do.
    try {
        std::unique_ptr<DataFile> fresh = host_.openFile(ref, OpenMode::ReadOnly);
        if (fresh->identity() == held.identity()) {
            fresh->dropCached(0, 0);
            return fresh;
        }
    } catch (...) {
    }
    return nullptr;
}

void TableRepair::settle(DataFile& file, const FileRef& ref, RepairSubject& subject)
{
    // A few system calls still separate the last judgement from the write,
    // and a writer that takes no lock (where no lease could keep it out)
    // can land its record in between: what it added is never lost, and a
    // count it disproves is written again.
    for (int look = 0;; ++look) {
        const std::unique_ptr<DataFile> fresh = openAgain(file, ref);
        const RepairSubject::AfterWrite after = subject.lookAfterWrite(fresh ? *fresh : file);
        if (after.state == RepairSubject::AfterWrite::State::Settled)
            return;
        // The disk does not hold what was written where it was written: the
        // file is left as the file system made it, with its backup and line.
        if (after.state == RepairSubject::AfterWrite::State::Misplaced)
            throw ERepairRefused("Записанное не оказалось на своём месте на диске: файловая система записала его "
                                 "в другое место, и файл теперь не такой, каким должен быть.",
                                 ErrorCode::IoError);
        if (look == kQuestionsAtMost)
            throw EInOutError(io_code::kSharingViolation);
        if (after.state == RepairSubject::AfterWrite::State::Rewrite)
            write(file, after.ranges);
        else
            std::this_thread::sleep_for(kWriterPause);
    }
}

void TableRepair::refuseIfMoved(DataFile& file, const FileRef& ref, const std::string& path, const DamageKind& kind)
{
    if (!host_.stillNames(ref, file.identity()))
        throw ERepairRefused(kind.replacedText() + " " + kind.unchangedText(), ErrorCode::ChangedWhileAsked);
    // Opened through its folder, the file follows the folder wherever it
    // was moved; the journal line must name where it is.
    if (ref.dirFd != AT_FDCWD && !PathNamesFolder(AbsolutePath(FolderPart(path)), ref.dirFd))
        throw ERepairRefused("Папка " + FolderPart(path) + " была переименована или заменена во время восстановления. " +
                             kind.unchangedText(), ErrorCode::FolderMoved);
}

void TableRepair::write(DataFile& file, const std::vector<ByteRange>& ranges)
{
    for (const ByteRange& range : ranges)
        file.writeBlock(range.offset, range.after.data(), range.after.size());
    file.sync();
}

bool TableRepair::putBack(DataFile& file, const std::vector<ByteRange>& ranges) noexcept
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

}  // namespace pelmark
