#include "repair/TableRepair.h"

#include "platform/Errors.h"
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
    askAndRepair(std::move(table), now, file, path);
}

void TableRepair::askAndRepair(std::unique_ptr<TableFile> table, const Judged& judged, const FileRef& file,
                               const std::string& path)
{
    if (!view_.askRepair(path, judged.facts)) {
        table->close();
        return;
    }
    if (!judged.verdict.repairable()) {
        table->close();
        view_.tooDamaged(path);
        return;
    }
    const std::string backup = repairWithBackup(*table, judged, file, path);
    // The lock goes before the view hears of the repair: the table is on
    // disk as repaired, and a program waiting for it need not wait for the
    // user's OK.
    table.reset();
    view_.tableRepaired(path, backup);
}

std::string TableRepair::repairWithBackup(TableFile& table, const Judged& judged, const FileRef& file,
                                          const std::string& path)
{
    // The backup must be on disk, and named in the report, before the
    // header changes; without both the table is left alone. The copy is
    // taken from the very file that was judged and is held; the header is
    // written only if the name still names that file. Nothing is shown from
    // here to the journal entry, so no event can run between.
    const FileRef backup = file.sibling(BackupNameFor(file.leafName()));
    const std::string line = BackupJournalLine(path);
    if (host_.fileExists(backup)) {
        const int err = host_.deleteFile(backup);
        if (err != 0 && err != ENOENT)
            ThrowErrno(err);
    }
    {
        AtomicFile copy(backup);
        table.copyInto(copy);
        copy.commit();
    }
    try {
        view_.recordBackup(line);
        if (!host_.stillNames(file, table.identity()))
            throw ERepairRefused("Файл таблицы был подменён другим файлом во время восстановления. "
                                 "Таблица не изменена.");
    } catch (...) {
        host_.deleteFile(backup);
        throw;
    }
    try {
        rewriteHeader(table, judged.probe.header, static_cast<uint32_t>(judged.verdict.actual));
    } catch (...) {
        // Put the damaged header back; once it is, the table is as it was
        // and the copy made for this repair is not needed.
        if (putBackHeader(table, judged.probe.header))
            host_.deleteFile(backup);
        throw;
    }
    if (std::find(journal_.begin(), journal_.end(), line) == journal_.end())
        journal_.push_back(line);
    return line;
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
