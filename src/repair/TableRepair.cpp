#include "repair/TableRepair.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/OpenFolder.h"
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
    for (const std::string& failure : look.failures)
        view_.tableFailed(path, failure);
    if (look.take) {
        try {
            takeAndRepair(look, file, path);
        } catch (const std::exception& e) {
            view_.tableFailed(path, GuardMessage(e));
        }
    }
    for (const MemoFinding& memo : look.memos)
        view_.memoJudged(memo);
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
        if (const auto backup = repairIfUnchanged(*table, judged, file, path)) {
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

std::optional<std::string> TableRepair::repairIfUnchanged(TableFile& table, const Judged& judged, const FileRef& file,
                                                          const std::string& path)
{
    // The new backup is written beside the old one and put in its place in
    // one step, so a whole backup always stands under the name the journal
    // gives. It must be on disk, and named in the report, before the header
    // changes; without both the table is left alone. The copy is taken from
    // the very file that was judged and is held, and is put in place only if
    // the table still holds what was judged, its name still names it, and
    // its folder is still where the journal line says. Nothing is shown from
    // here to the journal entry, so no event can run between.
    if (ChangedSince(table, judged))
        return std::nullopt;
    const FileRef backup = file.sibling(BackupNameFor(file.leafName()));
    const std::string line = BackupJournalLine(path);
    removeStaleCopies(file, path);
    AtomicFile copy(backup);
    table.copyInto(copy);
    if (ChangedSince(table, judged))
        return std::nullopt;  // the copy goes; the old backup stays
    refuseIfMoved(table, file, path);
    view_.recordBackup(line);
    const bool replacesABackup = host_.fileExists(backup);
    copy.commit();
    try {
        rewriteHeader(table, judged.probe.header, static_cast<uint32_t>(judged.verdict.actual));
    } catch (...) {
        // Put the damaged header back; once it is, the table is as it was
        // and a first backup made for this repair is not needed. One that
        // replaced an earlier backup is kept: it is whole, and the journal
        // names it.
        if (putBackHeader(table, judged.probe.header) && !replacesABackup)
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

void TableRepair::refuseIfMoved(TableFile& table, const FileRef& file, const std::string& path)
{
    if (!host_.stillNames(file, table.identity()))
        throw ERepairRefused("Файл базы данных был подменён другим файлом во время восстановления. "
                             "База данных не изменена.");
    // Opened through its folder, the table follows the folder wherever it
    // was moved; the journal line must name where it is.
    if (file.dirFd != AT_FDCWD && !PathNamesFolder(AbsolutePath(FolderPart(path)), file.dirFd))
        throw ERepairRefused("Папка " + FolderPart(path) +
                             " была переименована или заменена во время восстановления. База данных не изменена.");
}

void TableRepair::rewriteHeader(TableFile& table, const TableHeader& original, uint32_t count)
{
    TableHeader repaired = original;
    repaired.setRecordCount(count);
    repaired.clearFlagsForRepair();
    table.writeBlock(0, repaired.bytes.data(), repaired.bytes.size());
    table.sync();
}

bool TableRepair::putBackHeader(TableFile& table, const TableHeader& original) noexcept
{
    try {
        table.writeBlock(0, original.bytes.data(), original.bytes.size());
        table.sync();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace pelmark
