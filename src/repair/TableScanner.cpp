#include "repair/TableScanner.h"

#include "platform/Errors.h"
#include "platform/FolderListing.h"
#include "platform/OpenFolder.h"
#include "repair/MemoHeader.h"
#include "repair/NameMatch.h"
#include "repair/SiblingFiles.h"
#include "repair/TableProbes.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace pelmark {

namespace {

bool IsDotEntry(std::string_view name)
{
    return name == "." || name == "..";
}

TableFacts FactsOf(const TableProbe& probe, int64_t size, const HeaderVerdict& verdict)
{
    const TableHeader& header = probe.header;
    TableFacts facts;
    facts.version = header.version();
    facts.headerCount = header.recordCount();
    facts.headerLength = header.headerLength();
    facts.recordLength = header.recordLength();
    facts.size = size;
    facts.endMarker = probe.hasEndMarker;
    facts.flags = header.flags();
    facts.actual = verdict.actual;
    facts.rest = verdict.rest;
    facts.damaged = verdict.damaged;
    facts.repairable = verdict.repairable();
    return facts;
}

// A listing that failed for a reason worth telling: not a folder that went
// away or turned into something else meanwhile.
bool WorthReporting(int error)
{
    return error != 0 && error != ENOENT && error != ENOTDIR && error != ELOOP;
}

}  // namespace

// One walk's own state: the path buffer grows and shrinks with the depth, so
// a deep tree costs no copy of the path per level. A run nested inside this
// one (started from event processing) has a Walk of its own.
struct TableScanner::Walk {
    std::string path;  // the folder being listed, with a trailing "/"
    std::string pattern;
    dev_t device = 0;  // the walk stays on the file system it starts on
};

std::string GuardMessage(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return "Ошибка: " + own->kindName() + " " + own->text();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Ошибка: EOutOfMemory Out of memory";
    return std::string("Ошибка: Exception ") + error.what();
}

std::string DamagedTableQuestion(const std::string& path, uint32_t headerCount, int64_t actual)
{
    return JoinLines({path, " ", "Количество записей в заголовке: " + std::to_string(headerCount),
                      "Количество записей фактически: " + std::to_string(actual), " ",
                      "Восстановить базу данных?"});
}

std::string BackupJournalLine(const std::string& tablePath)
{
    return AbsolutePath(FolderPart(tablePath)) + BackupNameFor(LeafPart(tablePath));
}

// ---- the walk ----------------------------------------------------------------

void TableScanner::ScanFolder(const std::string& folder, const std::string& pattern)
{
    Walk walk;
    walk.path = folder;
    if (walk.path.empty() || walk.path.back() != '/')
        walk.path += '/';
    walk.pattern = pattern;
    FolderListing listing = FolderListing::open(AT_FDCWD, walk.path, attr::kAny);
    if (!listing.valid()) {
        reportUnreadable(walk.path, listing.error());
        return;  // a folder that is not there or cannot be read ends quietly
    }
    walk.device = listing.device();
    view_.folderEntered(walk.path);
    walkFolder(walk, listing);
}

void TableScanner::walkFolder(Walk& walk, FolderListing& listing)
{
    // The whole folder is read before its first entry is looked at, so the
    // check of a table can see every other name beside it.
    const FolderEntries entries = FolderEntries::readAll(listing);
    Siblings siblings(&entries);
    for (size_t i = 0; i < entries.size() && !state_.FAbort; ++i) {
        const ListingEntry entry = entries.at(i);
        if (entry.attributes & attr::kDirectory) {
            view_.showFrame(1);
            view_.processPendingEvents();
            if (!IsDotEntry(entry.name)) {
                view_.showFrame(2);
                view_.processPendingEvents();
                enterFolder(walk, listing.fd(), std::string(entry.name));
            }
            view_.showFrame(3);
            view_.processPendingEvents();
        } else {
            view_.showFrame(1);
            view_.processPendingEvents();
            if (MatchesMask(entry.name, walk.pattern)) {
                const std::string name(entry.name);
                state_.FCheckedCount += 1;
                view_.showCheckedCount(state_.FCheckedCount);
                // A link, FIFO, socket or device named like a table is not
                // one, and is never opened.
                if (entry.regularFile)
                    checkTable(Met{FileRef{listing.fd(), name}, walk.path + name, siblings});
                view_.processPendingEvents();
            }
        }
    }
}

void TableScanner::enterFolder(Walk& walk, int parentFd, const std::string& name)
{
    // Not following links, and not crossing into another mounted file
    // system: each of those has a drive of its own.
    FolderListing listing = FolderListing::open(parentFd, name, attr::kAny, walk.device, false);
    if (!listing.valid()) {
        reportUnreadable(walk.path + name + "/", listing.error());
        return;
    }
    const size_t length = walk.path.size();
    walk.path.append(name).push_back('/');
    view_.folderEntered(walk.path);
    try {
        walkFolder(walk, listing);
    } catch (...) {
        walk.path.resize(length);
        throw;
    }
    walk.path.resize(length);
}

void TableScanner::reportUnreadable(const std::string& path, int error)
{
    if (WorthReporting(error))
        view_.folderUnreadable(path, GuardMessage(EInOutError(IoCodeFromErrno(error))));
}

// ---- one table -----------------------------------------------------------------

void TableScanner::RepairTableHeader(const std::string& path)
{
    Siblings siblings;
    checkTable(Met{FileRef::path(path), path, siblings});
}

bool TableScanner::passedOver(const FileRef& file)
{
    const auto attributes = host_.attributes(file);
    return !attributes || (attributes->bits & attr::kReadOnly) || !attributes->regularFile;
}

void TableScanner::checkTable(const Met& met)
{
    // Judging only reads: no lock, and no regard for anyone else's, so a
    // live program that has the table open is never disturbed. A file that
    // is read-only, gone, or not a plain file is passed over in silence,
    // whatever its open or its reads did; any other failure here is the
    // probes' and leaves the walk. Write permission is looked at only when
    // it matters.
    std::unique_ptr<TableFile> reading;
    Judged judged;
    try {
        reading = host_.openTable(met.file, OpenMode::ReadOnly);
        judged.probe = ProbeOpenTable(*reading);
    } catch (...) {
        if (passedOver(met.file))
            return;
        throw;
    }
    if (!judged.probe.isTable)
        return;
    if (judgeTable(*reading, judged, met) && view_.wantsCompanionFiles())
        checkMemoFiles(met, judged.probe.header.version());
}

// The guarded part of a table's check: false when its header could not
// even be judged.
bool TableScanner::judgeTable(TableFile& reading, Judged& judged, const Met& met)
{
    bool judgedAtAll = false;
    try {
        judged.verdict = JudgeHeader(judged.probe.header, reading.size(), judged.probe.hasEndMarker);
        judgedAtAll = true;
        judged.facts = FactsOf(judged.probe, reading.size(), judged.verdict);
        if (judged.verdict.damaged) {
            if (view_.wantsCompanionFiles()) {
                const CompanionIndex& companions = met.siblings.companions(met.path);
                judged.facts.indexFiles = companions.indexFilesOf(met.file.leafName());
                judged.facts.memoFiles = companions.memoFilesOf(met.file.leafName());
            }
            judgeDamaged(reading, judged, met);
        } else {
            view_.tableJudged(met.path, judged.facts);
            reading.close();
        }
    } catch (const std::exception& e) {
        if (view_.listsReadOnlyTables() || !passedOver(met.file))
            view_.tableFailed(met.path, GuardMessage(e));
    }
    return judgedAtAll;
}

const FolderEntries& TableScanner::Siblings::entries(const std::string& tablePath)
{
    if (walked_ != nullptr)
        return *walked_;
    if (!listed_) {
        const std::string folder = FolderPart(tablePath);
        FolderListing listing = FolderListing::open(AT_FDCWD, folder.empty() ? "." : folder, attr::kAny);
        listed_ = listing.valid() ? FolderEntries::readAll(listing) : FolderEntries();
    }
    return *listed_;
}

const CompanionIndex& TableScanner::Siblings::companions(const std::string& tablePath)
{
    if (!companions_)
        companions_.emplace(entries(tablePath));
    return *companions_;
}

void TableScanner::checkMemoFiles(const Met& met, unsigned char tableVersion)
{
    // A crash that leaves a wrong count in the table often leaves the memo
    // file's next free block behind its end too, and the next memo written
    // then lands on old ones. One read of the header tells.
    for (const CompanionFile& memo : met.siblings.companions(met.path).memoFilesOf(met.file.leafName())) {
        MemoFinding finding{FolderPart(met.path) + memo.name, met.path, memo, {}};
        try {
            const std::unique_ptr<TableFile> file = host_.openTable(met.file.sibling(memo.name), OpenMode::ReadOnly);
            unsigned char header[kMemoHeaderBytes] = {};
            const size_t length = static_cast<size_t>(std::min<int64_t>(file->size(), sizeof header));
            file->readBlock(0, header, length);
            finding.verdict = JudgeMemoHeader(memo.kind, header, length, file->size(), tableVersion);
            file->close();
        } catch (const std::exception& e) {
            finding.verdict = MemoVerdict{};
            finding.verdict.problem = GuardMessage(e);
        }
        view_.memoJudged(finding);
    }
}

void TableScanner::judgeDamaged(TableFile& reading, const Judged& judged, const Met& met)
{
    Judged damaged = judged;
    damaged.facts.writable = !passedOver(met.file);
    if (!damaged.facts.writable && !view_.listsReadOnlyTables())
        return;  // a read-only table is never questioned

    const std::string refusal = damaged.facts.writable ? refusalFor(met) : std::string();
    if (!damaged.facts.writable || !view_.offersRepair(damaged.facts) || !refusal.empty()) {
        // Reported, not taken: the verdict must not be a glimpse of a table
        // that someone is writing right now.
        confirmUnchanged(reading, damaged);
        view_.tableJudged(met.path, damaged.facts);
        if (!refusal.empty())
            throw ERepairRefused(refusal);
        reading.close();
        return;
    }
    takeAndRepair(reading, damaged, met);
}

void TableScanner::confirmUnchanged(TableFile& reading, const Judged& judged)
{
    TableHeader again;
    const int64_t size = reading.size();
    if (reading.refreshSize() == size) {
        reading.readBlock(0, again.bytes.data(), again.bytes.size());
        if (again.bytes == judged.probe.header.bytes)
            return;
    }
    throw EInOutError(io_code::kSharingViolation);  // being written: in use
}

std::string TableScanner::refusalFor(const Met& met)
{
    const std::string name = met.file.leafName();
    const std::string line = BackupJournalLine(met.path);
    if (line.find_first_of("\r\n") != std::string::npos)
        return "Путь таблицы содержит перевод строки, и её резервную копию нельзя записать в REPORT.TXT "
               "одной строкой. Таблица не изменена.";

    const std::string twin = BackupTwinOf(met.siblings.entries(met.path), name);
    if (!twin.empty())
        return "Таблицы " + name + " и " + twin + " в одной папке получили бы одну резервную копию " +
               BackupNameFor(name) + ". Таблица не изменена.";
    return {};
}

void TableScanner::takeAndRepair(TableFile& reading, const Judged& judged, const Met& met)
{
    // Taken before the question and held through it, the copy and the
    // rewrite: what the user is asked about is what gets repaired. Taking it
    // fails (code 32) while another program holds any lock on it.
    std::unique_ptr<TableFile> table;
    try {
        table = host_.openTable(met.file, OpenMode::ReadWrite);
        if (table->identity() != reading.identity())
            throw EInOutError(io_code::kSharingViolation);  // replaced since it was judged
        reading.close();
    } catch (...) {
        view_.tableJudged(met.path, judged.facts);
        throw;
    }

    // Judged again under the lock: a live program may have been halfway
    // through adding a record when it was read.
    Judged now;
    table->refreshSize();
    now.probe = ProbeOpenTable(*table);
    if (!now.probe.isTable) {
        table->close();
        return;
    }
    now.verdict = JudgeHeader(now.probe.header, table->size(), now.probe.hasEndMarker);
    now.facts = FactsOf(now.probe, table->size(), now.verdict);
    now.facts.indexFiles = judged.facts.indexFiles;
    now.facts.memoFiles = judged.facts.memoFiles;
    view_.tableJudged(met.path, now.facts);
    if (!now.verdict.damaged) {
        table->close();
        return;
    }
    askAndRepair(std::move(table), now, met);
}

void TableScanner::askAndRepair(std::unique_ptr<TableFile> table, const Judged& judged, const Met& met)
{
    const TableHeader& header = judged.probe.header;
    const int answer = view_.messageBox(DamagedTableQuestion(met.path, header.recordCount(), judged.verdict.actual),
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

    repairWithBackup(*table, judged, met);
    // The lock goes before the box: the table is on disk as repaired, and a
    // program waiting for it need not wait for the user's OK.
    table.reset();
    view_.messageBox("База данных исправлена!", "Сообщение", MsgIcon::Warning, MsgButtons::Ok);
    state_.FRestoredCount += 1;
    view_.showRestoredCount(state_.FRestoredCount);
}

void TableScanner::repairWithBackup(TableFile& table, const Judged& judged, const Met& met)
{
    // The backup must be on disk, and named in the report, before the
    // header changes; without both the table is left alone. The copy is
    // taken from the very file that was judged and is held; the header is
    // written only if the name still names that file. No events are
    // processed from here to the journal entry, so nothing can run between.
    const std::string backupName = BackupNameFor(met.file.leafName());
    const FileRef backup = met.file.sibling(backupName);
    const std::string line = BackupJournalLine(met.path);
    if (host_.fileExists(backup)) {
        const int err = host_.deleteFile(backup);
        if (err != 0 && err != ENOENT)
            ThrowErrno(err);
    }
    table.copyTo(backup);
    try {
        view_.recordBackup(line);
        if (!host_.stillNames(met.file, table.identity()))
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
