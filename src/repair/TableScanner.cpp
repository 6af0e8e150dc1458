#include "repair/TableScanner.h"

#include "platform/Errors.h"
#include "repair/NameMatch.h"

#include <algorithm>
#include <cerrno>

namespace pelmark {

namespace {

// A listing that failed for a reason worth telling: not a folder that went
// away or turned into something else meanwhile.
bool WorthReporting(int error)
{
    return error != 0 && error != ENOENT && error != ENOTDIR && error != ELOOP;
}

// Tells the looker the walk is done with a folder, on every way out.
class Leaving {
public:
    Leaving(TableLooker& looker, const FolderLook& folder) : looker_(looker), folder_(folder) {}
    ~Leaving() { looker_.left(folder_); }
    Leaving(const Leaving&) = delete;
    Leaving& operator=(const Leaving&) = delete;

private:
    TableLooker& looker_;
    const FolderLook& folder_;
};

}  // namespace

std::string DamagedTableQuestion(const std::string& path, uint32_t headerCount, int64_t actual)
{
    return JoinLines({path, " ", "Количество записей в заголовке: " + std::to_string(headerCount),
                      "Количество записей фактически: " + std::to_string(actual), " ",
                      "Восстановить базу данных?"});
}

LookPolicy TableScanner::policyFor(const std::string& pattern) const
{
    LookPolicy policy;
    policy.pattern = pattern;
    policy.take = view_.takesTables();
    policy.listsReadOnly = view_.listsReadOnlyTables();
    policy.wantsCompanions = view_.wantsCompanionFiles();
    return policy;
}

// ---- the walk ----------------------------------------------------------------

void TableScanner::ScanFolder(const std::string& folder, const std::string& pattern)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    LookWhenAsked whenAsked(host_);
    TableLooker& looker = looker_ != nullptr ? *looker_ : whenAsked;
    walkFolder(looker, looker.root(path, policyFor(pattern)), pattern);
}

void TableScanner::walkFolder(TableLooker& looker, const std::shared_ptr<const FolderLook>& folder,
                              const std::string& pattern)
{
    if (!folder->listed()) {
        // A folder that is not there or cannot be read ends quietly in the
        // window; a report says why.
        reportUnreadable(folder->path, folder->error);
        return;
    }
    const Leaving leaving(looker, *folder);
    view_.folderEntered(folder->path);
    if (folder->failure)
        std::rethrow_exception(folder->failure);
    const FolderEntries& entries = folder->entries;
    for (size_t i = 0; i < entries.size() && !state_.FAbort; ++i) {
        const ListingEntry entry = entries.at(i);
        if (entry.attributes & attr::kDirectory) {
            view_.showFrame(1);
            view_.processPendingEvents();
            if (IsFolderToEnter(entry)) {
                view_.showFrame(2);
                view_.processPendingEvents();
                walkFolder(looker, looker.folder(folder, i), pattern);
            }
            view_.showFrame(3);
            view_.processPendingEvents();
        } else {
            view_.showFrame(1);
            view_.processPendingEvents();
            if (IsNamedLikeATable(entry, pattern)) {
                state_.FCheckedCount += 1;
                view_.showCheckedCount(state_.FCheckedCount);
                if (entry.regularFile) {  // a link, FIFO or device named so is not one
                    const std::string name(entry.name);
                    showLook(looker.table(folder, i), FileRef{folder->fd(), name}, folder->path + name);
                }
                view_.processPendingEvents();
            }
        }
    }
}

void TableScanner::reportUnreadable(const std::string& path, int error)
{
    if (WorthReporting(error))
        view_.folderUnreadable(path, GuardMessage(EInOutError(IoCodeFromErrno(error))));
}

// ---- one table -----------------------------------------------------------------

void TableScanner::RepairTableHeader(const std::string& path)
{
    showLook(LookAtTable(host_, FileRef::path(path), path, nullptr, policyFor(kTablePattern)), FileRef::path(path),
             path);
}

void TableScanner::showLook(const TableLook& look, const FileRef& file, const std::string& path)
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

void TableScanner::takeAndRepair(const TableLook& look, const FileRef& file, const std::string& path)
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

void TableScanner::askAndRepair(std::unique_ptr<TableFile> table, const Judged& judged, const FileRef& file,
                                const std::string& path)
{
    const TableHeader& header = judged.probe.header;
    const int answer = view_.messageBox(DamagedTableQuestion(path, header.recordCount(), judged.verdict.actual),
                                        "База данных испорчена", MsgIcon::Warning, MsgButtons::YesNo);
    if (answer != IDYES) {
        table->close();
        return;
    }

    if (!judged.verdict.repairable()) {
        table->close();
        view_.messageBox("База слишком сильно повреждена...", "Сообщение", MsgIcon::Error, MsgButtons::Ok);
        state_.FFailedCount += 1;
        view_.showFailedCount(state_.FFailedCount);
        return;
    }

    repairWithBackup(*table, judged, file, path);
    // The lock goes before the box: the table is on disk as repaired, and a
    // program waiting for it need not wait for the user's OK.
    table.reset();
    view_.messageBox("База данных исправлена!", "Сообщение", MsgIcon::Warning, MsgButtons::Ok);
    state_.FRestoredCount += 1;
    view_.showRestoredCount(state_.FRestoredCount);
}

void TableScanner::repairWithBackup(TableFile& table, const Judged& judged, const FileRef& file,
                                    const std::string& path)
{
    // The backup must be on disk, and named in the report, before the
    // header changes; without both the table is left alone. The copy is
    // taken from the very file that was judged and is held; the header is
    // written only if the name still names that file. No events are
    // processed from here to the journal entry, so nothing can run between.
    const std::string backupName = BackupNameFor(file.leafName());
    const FileRef backup = file.sibling(backupName);
    const std::string line = BackupJournalLine(path);
    if (host_.fileExists(backup)) {
        const int err = host_.deleteFile(backup);
        if (err != 0 && err != ENOENT)
            ThrowErrno(err);
    }
    table.copyTo(backup);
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
}

void TableScanner::rewriteHeader(TableFile& table, const TableHeader& original, uint32_t count)
{
    TableHeader repaired = original;
    repaired.setRecordCount(count);
    repaired.clearFlagsForRepair();
    table.writeBlock(0, repaired.bytes.data(), repaired.bytes.size());
    table.sync();
}

bool TableScanner::putBackHeader(TableFile& table, const TableHeader& original) noexcept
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
