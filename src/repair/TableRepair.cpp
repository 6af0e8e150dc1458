#include "repair/TableRepair.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/BackupTwins.h"
#include "repair/NameMatch.h"

#include <algorithm>
#include <cerrno>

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
// left alone as in use.
constexpr int kQuestionsAtMost = 3;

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

TableRepair::Rewrite TableRewrite(const FileRef& file, const Judged& judged)
{
    TableHeader repaired = judged.probe.header;
    repaired.setRecordCount(static_cast<uint32_t>(judged.verdict.actual));
    repaired.clearFlagsForRepair();
    TableRepair::Rewrite rewrite;
    rewrite.backupName = BackupNameFor(file.leafName());
    rewrite.before.assign(judged.probe.header.bytes.begin(), judged.probe.header.bytes.end());
    rewrite.after.assign(repaired.bytes.begin(), repaired.bytes.end());
    return rewrite;
}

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
        const auto changed = [&] { return ChangedSince(*table, judged); };
        if (const auto backup = rewriteWithBackup(*table, file, path, TableRewrite(file, judged), changed)) {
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
            takeAndRepairMemo(memo, table.sibling(memo.file.name));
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

void TableRepair::takeAndRepairMemo(MemoFinding& memo, const FileRef& file)
{
    // As a table: taken before its question and held through it, judged
    // again under the lock, asked again when it changes while asked about.
    std::unique_ptr<TableFile> held = host_.openTable(file, OpenMode::ReadWrite);
    if (held->identity() != memo.identity)
        throw EInOutError(io_code::kSharingViolation);  // replaced since it was judged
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
        rewrite.before.assign(judgedHead.begin(), judgedHead.begin() + 4);
        const auto field = NextFreeBlockField(memo.file.kind, static_cast<uint32_t>(memo.verdict.blocksBySize));
        rewrite.after.assign(field.begin(), field.end());
        const int64_t judgedSize = memo.verdict.size;
        const auto changed = [&] { return held->refreshSize() != judgedSize || MemoHead(*held) != judgedHead; };
        if (const auto backup = rewriteWithBackup(*held, file, memo.path, rewrite, changed)) {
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
                                                          const Rewrite& rewrite, const std::function<bool()>& changed)
{
    // The new backup is written beside the old one and put in its place in
    // one step, so a whole backup always stands under the name the journal
    // gives. It must be on disk, and named in the report, before the header
    // changes; without both the file is left alone. The copy is taken from
    // the very file that was judged and is held, and is put in place only if
    // the file still holds what was judged, its name still names it, and its
    // folder is still where the journal line says. Nothing is shown from
    // here to the journal entry, so no event can run between.
    if (changed())
        return std::nullopt;
    const FileRef backup = ref.sibling(rewrite.backupName);
    const std::string line = JournalLineFor(path, rewrite.backupName);
    removeStaleCopies(ref, path);
    AtomicFile copy(backup);
    file.copyInto(copy);
    if (changed())
        return std::nullopt;  // the copy goes; the old backup stays
    refuseIfMoved(file, ref, path, rewrite.memo);
    view_.recordBackup(line);
    const bool replacesABackup = host_.fileExists(backup);
    copy.commit();
    try {
        write(file, rewrite.offset, rewrite.after);
    } catch (...) {
        // Put the damaged header back; once it is, the file is as it was
        // and a first backup made for this repair is not needed. One that
        // replaced an earlier backup is kept: it is whole, and the journal
        // names it.
        if (putBack(file, rewrite) && !replacesABackup)
            host_.deleteFile(backup);
        throw;
    }
    if (std::find(journal_.begin(), journal_.end(), line) == journal_.end())
        journal_.push_back(line);
    return line;
}

void TableRepair::removeStaleCopies(const FileRef& file, const std::string& path)
{
    // Copies a killed repair left beside their backups.
    if (file.dirFd != AT_FDCWD) {
        RemoveStaleTemporaries(file.dirFd);
        return;
    }
    const Fd folder = OpenFolder(AbsolutePath(FolderPart(path)));
    if (folder.valid())
        RemoveStaleTemporaries(folder.get());
}

void TableRepair::refuseIfMoved(TableFile& file, const FileRef& ref, const std::string& path, bool memo)
{
    const std::string unchanged = memo ? "Мемо-файл не изменён." : "База данных не изменена.";
    if (!host_.stillNames(ref, file.identity()))
        throw ERepairRefused(std::string(memo ? "Мемо-файл" : "Файл базы данных") +
                             " был подменён другим файлом во время восстановления. " + unchanged);
    // Opened through its folder, the file follows the folder wherever it
    // was moved; the journal line must name where it is.
    if (ref.dirFd != AT_FDCWD && !PathNamesFolder(AbsolutePath(FolderPart(path)), ref.dirFd))
        throw ERepairRefused("Папка " + FolderPart(path) + " была переименована или заменена во время восстановления. " +
                             unchanged);
}

void TableRepair::write(TableFile& file, int64_t offset, const std::vector<unsigned char>& bytes)
{
    file.writeBlock(offset, bytes.data(), bytes.size());
    file.sync();
}

bool TableRepair::putBack(TableFile& file, const Rewrite& rewrite) noexcept
{
    try {
        write(file, rewrite.offset, rewrite.before);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace pelmark
