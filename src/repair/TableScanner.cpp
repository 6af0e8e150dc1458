#include "repair/TableScanner.h"

#include "platform/Errors.h"
#include "platform/FolderListing.h"
#include "repair/NameMatch.h"
#include "repair/TableProbes.h"

#include <cerrno>
#include <new>

namespace pelmark {

namespace {

bool IsDotEntry(std::string_view name)
{
    return name == "." || name == "..";
}

TableFacts FactsOf(const TableHeader& header, int64_t size, bool hasEndMarker, const HeaderVerdict& verdict)
{
    TableFacts facts;
    facts.version = header.version();
    facts.headerCount = header.recordCount();
    facts.headerLength = header.headerLength();
    facts.recordLength = header.recordLength();
    facts.size = size;
    facts.endMarker = hasEndMarker;
    facts.flags = header.flags();
    facts.actual = verdict.actual;
    facts.rest = verdict.rest;
    facts.damaged = verdict.damaged;
    facts.repairable = verdict.repairable();
    return facts;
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

void TableScanner::ScanFolder(const std::string& folder, const std::string& pattern)
{
    Walk walk;
    walk.path = folder;
    if (walk.path.empty() || walk.path.back() != '/')
        walk.path += '/';
    walk.pattern = pattern;
    FolderListing listing = FolderListing::open(AT_FDCWD, walk.path, attr::kAny);
    if (!listing.valid())
        return;  // a folder that is not there or cannot be read ends quietly
    walk.device = listing.device();
    view_.folderEntered(walk.path);
    walkFolder(walk, listing);
}

void TableScanner::walkFolder(Walk& walk, FolderListing& listing)
{
    ListingEntry entry;
    while (!state_.FAbort && listing.next(entry)) {
        if (entry.attributes & attr::kDirectory) {
            view_.showFrame(1);
            view_.processPendingEvents();
            if (!IsDotEntry(entry.name)) {
                const std::string name(entry.name);
                view_.showFrame(2);
                view_.processPendingEvents();
                enterFolder(walk, listing.fd(), name);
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
                repairAt(FileRef{listing.fd(), name}, walk.path + name);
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
    if (!listing.valid())
        return;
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

void TableScanner::RepairTableHeader(const std::string& path)
{
    repairAt(FileRef::path(path), path);
}

void TableScanner::repairAt(const FileRef& file, const std::string& path)
{
    // Read-only, vanished, unreadable, or not a plain file: passed over.
    const auto attributes = host_.attributes(file);
    if (!attributes || (attributes->bits & attr::kReadOnly) || !attributes->regularFile)
        return;

    // One open serves the probes and the check: for reading and writing,
    // under our own lock. Reading needs no lock, so the probes answer as
    // they would through a read-only open, and their errors still leave the
    // walk. Only when that open fails do the read-only probes open the file
    // themselves, to tell whether the failure concerns a table at all.
    std::unique_ptr<TableFile> table;
    std::string openFailure;
    try {
        table = host_.openTable(file, OpenMode::ReadWrite);
    } catch (const std::exception& e) {
        openFailure = GuardMessage(e);
    }
    const TableProbe probe = table ? ProbeOpenTable(*table) : ProbeTable(host_, file);
    if (!probe.isTable)
        return;
    if (!table) {
        view_.tableFailed(path, openFailure);
        return;
    }

    try {
        checkAndRepair(*table, probe, file, path);
    } catch (const std::exception& e) {
        view_.tableFailed(path, GuardMessage(e));
    }
}

void TableScanner::checkAndRepair(TableFile& table, const TableProbe& probe, const FileRef& file,
                                  const std::string& path)
{
    const HeaderVerdict verdict = JudgeHeader(probe.header, table.size(), probe.hasEndMarker);
    view_.tableJudged(path, FactsOf(probe.header, table.size(), probe.hasEndMarker, verdict));
    if (verdict.damaged)
        askAndRepair(table, probe.header, verdict, file, path);
    table.close();
}

void TableScanner::askAndRepair(TableFile& table, TableHeader header, const HeaderVerdict& verdict,
                                const FileRef& file, const std::string& path)
{
    const int answer = view_.messageBox(DamagedTableQuestion(path, header.recordCount(), verdict.actual),
                                        "База данных испорчена", MsgIcon::Warning, MsgButtons::YesNo);
    if (answer != IDYES)
        return;

    if (!verdict.repairable()) {
        view_.messageBox("База слишком сильно повреждена...", "Сообщение", MsgIcon::Error, MsgButtons::Ok);
        state_.FFailedCount += 1;
        view_.showFailedCount(state_.FFailedCount);
        return;
    }

    // The backup must be on disk before the header changes; without one the
    // table is left alone. No events are processed from here to the journal
    // entry, so nothing can run in between.
    const std::string backupName = BackupNameFor(file.leafName());
    const FileRef backup = file.sibling(backupName);
    makeBackup(file, backup);
    try {
        rewriteHeader(table, header, static_cast<uint32_t>(verdict.actual));
    } catch (...) {
        // Put the damaged header back; once it is, the table is as it was
        // and the copy made for this repair is not needed.
        if (putBackHeader(table, header))
            host_.deleteFile(backup);
        throw;
    }
    journal_.push_back(path.substr(0, path.rfind('/') + 1) + backupName);

    view_.messageBox("База данных исправлена!", "Сообщение", MsgIcon::Warning, MsgButtons::Ok);
    state_.FRestoredCount += 1;
    view_.showRestoredCount(state_.FRestoredCount);
}

void TableScanner::makeBackup(const FileRef& table, const FileRef& backup)
{
    if (host_.fileExists(backup)) {
        const int err = host_.deleteFile(backup);
        if (err != 0 && err != ENOENT)
            ThrowErrno(err);
    }
    host_.copyFile(table, backup);
}

void TableScanner::rewriteHeader(TableFile& table, const TableHeader& original, uint32_t count)
{
    TableHeader repaired = original;
    repaired.setRecordCount(count);
    repaired.clearFlags();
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
