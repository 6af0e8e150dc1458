#include "repair/walk/TableRepair.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/format/BackupTwins.h"
#include "repair/format/NameMatch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace pelmark {

void TableRepair::handle(const TableLook& look, const FileRef& file, const std::string& path)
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
    if (look.showVerdict)
        view_.tableJudged(path, look.facts);
    for (const Failure& failure : look.failures)
        view_.tableFailed(path, failure);
    if (look.take) {
        try {
            takeAndRepair(look, file, path);
        } catch (const std::exception& e) {
            view_.tableFailed(path, FailureOf(e, true));
        }
    }
    for (const MemoFinding& memo : look.memos)
        handleMemo(memo, file);
}

namespace {

// A table that a live program writes while it is asked about is asked
// again with its new numbers, up to this many questions in all; then it is
// left alone as in use. Likewise a writer that keeps landing between the
// write and the look after it.
constexpr int kQuestionsAtMost = 3;

// How long a repair waits for a writer that is halfway through adding a
// record before it looks again.
constexpr std::chrono::milliseconds kWriterPause{10};

const char* Unchanged(bool memo)
{
    return memo ? "Мемо-файл не изменён." : "База данных не изменена.";
}

// What the table holds now is not what was judged: its size, its header or
// its last byte changed.
bool ChangedSince(TableFile& table, const Judged& judged)
{
    const Judged now = JudgeOpenTable(table);
    return now.facts.size != judged.facts.size || now.probe.header.bytes != judged.probe.header.bytes ||
           now.probe.hasEndMarker != judged.probe.hasEndMarker;
}

// A memo file's first bytes, where every field of its header lies.
std::vector<unsigned char> MemoHead(TableFile& memo)
{
    memo.refreshSize();
    std::vector<unsigned char> head(static_cast<size_t>(std::min<int64_t>(memo.size(), kMemoHeaderBytes)));
    memo.readBlock(0, head.data(), head.size());
    return head;
}

std::vector<unsigned char> CountBytes(uint32_t count)
{
    TableHeader header;
    header.setRecordCount(count);
    return {header.bytes.begin() + kRecordCountOffset, header.bytes.begin() + kRecordCountOffset + 4};
}

ByteRange CountRange(uint32_t before, uint32_t after)
{
    return {kRecordCountOffset, CountBytes(before), CountBytes(after)};
}

// Only the bytes the repair changes are written: the count, and the flags
// byte where it changes. The rest of the header may be a live writer's by
// the time the write lands (its date, say). The flags go first: a crash
// between the two writes then leaves a table still damaged, and no longer
// claiming an index that no longer describes it, rather than one repaired
// that still points its program to that index.
TableRepair::Rewrite TableRewrite(const FileRef& file, const Judged& judged)
{
    const TableHeader& header = judged.probe.header;
    TableHeader repaired = header;
    repaired.clearFlagsForRepair();
    TableRepair::Rewrite rewrite;
    rewrite.backupName = BackupNameFor(file.leafName());
    if (repaired.flags() != header.flags())
        rewrite.ranges.push_back({kFlagsOffset, {header.flags()}, {repaired.flags()}});
    rewrite.ranges.push_back(CountRange(header.recordCount(), static_cast<uint32_t>(judged.verdict.actual)));
    return rewrite;
}

class TableSubject : public RepairSubject {
public:
    TableSubject(TableFile& table, const Judged& judged)
        : table_(table), judged_(judged), writtenCount_(static_cast<uint32_t>(judged.verdict.actual))
    {
    }

    bool changedSinceJudged() override { return ChangedSince(table_, judged_); }

    AfterWrite lookAfterWrite() override
    {
        const Judged now = JudgeOpenTable(table_);
        if (!now.probe.isTable || !now.verdict.damaged)
            return {};  // as written, or the writer's own count agrees with its records
        const uint32_t count = now.probe.header.recordCount();
        if (count != writtenCount_ || !now.verdict.repairable())
            return {AfterWrite::State::Wait, {}};  // the writer is halfway through a record
        // Our count stands, and records added meanwhile disprove it: the
        // user's Да was for this table's count, not for a number.
        const auto actual = static_cast<uint32_t>(now.verdict.actual);
        AfterWrite mend{AfterWrite::State::Rewrite, {CountRange(count, actual)}};
        writtenCount_ = actual;
        return mend;
    }

private:
    TableFile& table_;
    const Judged& judged_;
    uint32_t writtenCount_;
};

class MemoSubject : public RepairSubject {
public:
    MemoSubject(TableFile& memo, const MemoFinding& finding, const std::vector<unsigned char>& judgedHead,
                std::vector<unsigned char> written)
        : memo_(memo), finding_(finding), judgedHead_(judgedHead), written_(std::move(written))
    {
    }

    bool changedSinceJudged() override
    {
        return memo_.refreshSize() != finding_.verdict.size || MemoHead(memo_) != judgedHead_;
    }

    AfterWrite lookAfterWrite() override
    {
        const std::vector<unsigned char> head = MemoHead(memo_);
        const MemoVerdict now =
            JudgeMemoHeader(finding_.file.kind, head.data(), head.size(), memo_.size(), finding_.tableVersion);
        if (!now.needsAttention())
            return {};
        if (head.size() < 4 || !std::equal(written_.begin(), written_.end(), head.begin()) || !now.repairable())
            return {AfterWrite::State::Wait, {}};
        const auto field = NextFreeBlockField(finding_.file.kind, static_cast<uint32_t>(now.blocksBySize));
        AfterWrite mend{AfterWrite::State::Rewrite, {{0, written_, {field.begin(), field.end()}}}};
        written_.assign(field.begin(), field.end());
        return mend;
    }

private:
    TableFile& memo_;
    const MemoFinding& finding_;
    const std::vector<unsigned char>& judgedHead_;
    std::vector<unsigned char> written_;
};

}  // namespace

void TableRepair::takeAndRepair(const TableLook& look, const FileRef& file, const std::string& path)
{
    // Taken before the question and held through it, the copy and the
    // rewrite: what the user is asked about is what gets repaired. Taking it
    // fails (code 32) while another program holds any lock on it.
    std::unique_ptr<TableFile> table;
    try {
        table = host_.openTable(file, OpenMode::ReadWrite);
        if (table->identity() != look.identity)
            throw EInOutError(io_code::kSharingViolation);  // replaced since it was judged
    } catch (...) {
        view_.tableJudged(path, look.facts);
        throw;
    }

    // Judged again under the lock: a live program may have been halfway
    // through adding a record when it was read.
    Judged now = JudgeOpenTable(*table);
    if (!now.probe.isTable) {
        table->close();
        return;
    }
    now.facts.indexFiles = look.facts.indexFiles;
    now.facts.memoFiles = look.facts.memoFiles;
    view_.tableJudged(path, now.facts);
    if (!now.verdict.damaged) {
        table->close();
        return;
    }
    askAndRepair(std::move(table), std::move(now), file, path);
}

void TableRepair::askAndRepair(std::unique_ptr<TableFile> table, Judged judged, const FileRef& file,
                               const std::string& path)
{
    recordedLines_.clear();
    for (int questions = 1;; ++questions) {
        if (!view_.askRepair(path, judged.facts)) {
            table->close();
            return;
        }
        if (!judged.verdict.repairable()) {
            table->close();
            view_.tooDamaged(path);
            return;
        }
        TableSubject subject(*table, judged);
        if (const auto backup = rewriteWithBackup(*table, file, path, TableRewrite(file, judged), subject)) {
            // The lock goes before the view hears of the repair: the table is
            // on disk as repaired, and a program waiting for it need not wait
            // for the user's OK.
            table.reset();
            view_.tableRepaired(path, *backup);
            return;
        }
        // Written to while the question was open: a count judged before it
        // is never written. The user sees what the table holds now.
        if (questions == kQuestionsAtMost)
            throw EInOutError(io_code::kSharingViolation);
        Judged now = JudgeOpenTable(*table);
        if (!now.probe.isTable || !now.verdict.damaged) {
            if (now.probe.isTable)
                view_.tableJudged(path, now.facts);
            table->close();
            return;
        }
        now.facts.indexFiles = judged.facts.indexFiles;
        now.facts.memoFiles = judged.facts.memoFiles;
        view_.tableJudged(path, now.facts);
        judged = std::move(now);
    }
}

void TableRepair::handleMemo(MemoFinding memo, const FileRef& table)
{
    if (!memo.refusal.empty()) {
        memo.error = GuardMessage(ERepairRefused(memo.refusal));
    } else if (memo.take) {
        try {
            takeAndRepairMemo(memo, table, table.sibling(memo.file.name));
        } catch (const std::exception& e) {
            const Failure failure = FailureOf(e, true);
            memo.error = failure.message;
            memo.operational = failure.operational;
        }
    }
    if (!memo.error.empty())
        view_.memoFailed(memo);
    view_.memoJudged(memo);
}

void TableRepair::takeAndRepairMemo(MemoFinding& memo, const FileRef& table, const FileRef& file)
{
    // The memo file belongs to its table: while another program holds the
    // table (code 32), it may be writing memos, and it is left alone. Both
    // are held through the question and the rewrite. Then the memo file as
    // a table: taken before its question, judged again under the lock,
    // asked again when it changes while asked about.
    const std::unique_ptr<TableFile> heldTable = host_.openTable(table, OpenMode::HoldOnly);
    std::unique_ptr<TableFile> held = host_.openTable(file, OpenMode::ReadWrite);
    if (held->identity() != memo.identity)
        throw EInOutError(io_code::kSharingViolation);  // replaced since it was judged
    recordedLines_.clear();
    std::vector<unsigned char> judgedHead = MemoHead(*held);
    memo.verdict = JudgeMemoHeader(memo.file.kind, judgedHead.data(), judgedHead.size(), held->size(),
                                   memo.tableVersion);
    for (int questions = 1;; ++questions) {
        if (!memo.verdict.needsAttention()) {
            held->close();  // mended meanwhile: nothing to ask
            return;
        }
        if (!view_.askMemoRepair(memo)) {
            held->close();
            return;
        }
        if (!memo.verdict.repairable()) {
            held->close();
            view_.memoTooDamaged(memo);
            return;
        }
        Rewrite rewrite;
        rewrite.backupName = MemoBackupNameFor(memo.file.name);
        rewrite.memo = true;
        const auto field = NextFreeBlockField(memo.file.kind, static_cast<uint32_t>(memo.verdict.blocksBySize));
        rewrite.ranges.push_back({0, {judgedHead.begin(), judgedHead.begin() + 4}, {field.begin(), field.end()}});
        MemoSubject subject(*held, memo, judgedHead, rewrite.ranges.front().after);
        if (const auto backup = rewriteWithBackup(*held, file, memo.path, rewrite, subject)) {
            held.reset();
            memo.repaired = true;
            memo.backup = *backup;
            view_.memoRepaired(memo);
            return;
        }
        if (questions == kQuestionsAtMost)
            throw EInOutError(io_code::kSharingViolation);
        judgedHead = MemoHead(*held);
        memo.verdict = JudgeMemoHeader(memo.file.kind, judgedHead.data(), judgedHead.size(), held->size(),
                                       memo.tableVersion);
    }
}

std::optional<std::string> TableRepair::rewriteWithBackup(TableFile& file, const FileRef& ref, const std::string& path,
                                                          const Rewrite& rewrite, RepairSubject& subject)
{
    // The order is what keeps the journal true. The backup is copied from
    // the very file that was judged and is held, beside the old backup, and
    // put in its place in one step, so a whole backup always stands under
    // the name a journal line gives; only then is its line recorded (a
    // rename that fails records nothing), and only then is the file judged
    // a last time and its bytes written. Nothing is shown from the answer
    // to the write, so no event can run between.
    if (subject.changedSinceJudged())
        return std::nullopt;
    const FileRef backup = ref.sibling(rewrite.backupName);
    const std::string line = JournalLineFor(path, rewrite.backupName);
    AtomicFile copy(backup);
    file.copyInto(copy);
    if (subject.changedSinceJudged())
        return std::nullopt;  // the copy goes; the old backup stays
    refuseIfMoved(file, ref, path, rewrite.memo);
    copy.commit();
    recordOnce(line, rewrite.memo);

    // The last judgement, right before the write: a change since the answer
    // leaves the backup and its line, a whole copy of the file as it was.
    // A folder moved meanwhile leaves the line naming a path where the
    // backup is not: it is taken back.
    if (subject.changedSinceJudged())
        return std::nullopt;
    try {
        refuseIfMoved(file, ref, path, rewrite.memo);
    } catch (const ERepairRefused&) {
        view_.retractBackup(line);
        recordedLines_.erase(line);
        throw;
    }
    try {
        write(file, rewrite.ranges);
    } catch (...) {
        // The damaged bytes go back; the backup stays, whole and named.
        putBack(file, rewrite.ranges);
        throw;
    }
    settle(file, subject);
    const std::string named = followFolder(ref, path, line, rewrite);
    if (std::find(journal_.begin(), journal_.end(), named) == journal_.end())
        journal_.push_back(named);
    return named;
}

std::string TableRepair::followFolder(const FileRef& ref, const std::string& path, const std::string& line,
                                      const Rewrite& rewrite)
{
    // The folder was moved between the last judgement and the write: the
    // file is repaired where the folder is now, and so is its backup. The
    // line follows them there.
    if (ref.dirFd == AT_FDCWD || PathNamesFolder(AbsolutePath(FolderPart(path)), ref.dirFd))
        return line;
    const std::optional<std::string> now = FolderPathNow(ref.dirFd);
    if (!now)
        return line;
    const std::string moved = *now + (now->back() == '/' ? "" : "/") + rewrite.backupName;
    try {
        recordOnce(moved, rewrite.memo);
    } catch (const ERepairRefused&) {
        return line;  // the file is written: the old line, the one there is, stays
    }
    view_.retractBackup(line);
    recordedLines_.erase(line);
    return moved;
}

void TableRepair::recordOnce(const std::string& line, bool memo)
{
    // Where the line cannot be recorded, the backup stays in place: it is
    // whole, and an earlier line may already name its path.
    if (recordedLines_.count(line) != 0)
        return;
    view_.recordBackup(line, Unchanged(memo));
    recordedLines_.insert(line);
}

void TableRepair::settle(TableFile& file, RepairSubject& subject)
{
    // A few system calls still separate the last judgement from the write,
    // and a writer that takes no lock can land its record in between: what
    // it added is never lost, and a count it disproves is written again.
    for (int look = 0;; ++look) {
        const RepairSubject::AfterWrite after = subject.lookAfterWrite();
        if (after.state == RepairSubject::AfterWrite::State::Settled)
            return;
        if (look == kQuestionsAtMost)
            throw EInOutError(io_code::kSharingViolation);
        if (after.state == RepairSubject::AfterWrite::State::Rewrite)
            write(file, after.ranges);
        else
            std::this_thread::sleep_for(kWriterPause);
    }
}

void TableRepair::refuseIfMoved(TableFile& file, const FileRef& ref, const std::string& path, bool memo)
{
    if (!host_.stillNames(ref, file.identity()))
        throw ERepairRefused(std::string(memo ? "Мемо-файл" : "Файл базы данных") +
                             " был подменён другим файлом во время восстановления. " + Unchanged(memo));
    // Opened through its folder, the file follows the folder wherever it
    // was moved; the journal line must name where it is.
    if (ref.dirFd != AT_FDCWD && !PathNamesFolder(AbsolutePath(FolderPart(path)), ref.dirFd))
        throw ERepairRefused("Папка " + FolderPart(path) + " была переименована или заменена во время восстановления. " +
                             Unchanged(memo));
}

void TableRepair::write(TableFile& file, const std::vector<ByteRange>& ranges)
{
    for (const ByteRange& range : ranges)
        file.writeBlock(range.offset, range.after.data(), range.after.size());
    file.sync();
}

bool TableRepair::putBack(TableFile& file, const std::vector<ByteRange>& ranges) noexcept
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
