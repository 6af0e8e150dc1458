#include "repair/look/TableLook.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/format/MemoHeader.h"
#include "repair/format/NameMatch.h"

#include "repair/format/BackupTwins.h"
#include "repair/format/NameMatch.h"

#include <algorithm>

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

// Whether a failure to look at a file named like a table is told: not for
// one gone since it was listed, nor one that is no plain file, nor (unless
// the view reports them) one that carries the user's read-only mark.
bool FailureIsTold(HostFiles& host, const FileRef& file, const LookPolicy& policy)
{
    const auto attributes = host.attributes(file);
    if (!attributes || !attributes->regularFile)
        return false;
    return !(attributes->bits & attr::kReadOnly) || policy.readOnly == ReadOnlyTables::ListWithErrors;
}

// A damaged verdict that is only reported, not taken, must not be a glimpse
// of a table someone is writing right now: a second look at the size and
// the header; a change between the two is a table in use.
void ConfirmUnchanged(TableFile& reading, const TableHeader& judged)
{
    TableHeader again;
    const int64_t size = reading.size();
    if (reading.refreshSize() == size) {
        reading.readBlock(0, again.bytes.data(), again.bytes.size());
        if (again.bytes == judged.bytes)
            return;
    }
    throw EInOutError(io_code::kSharingViolation);
}

// Why a damaged table must not be repaired, whoever asks; empty when
// nothing stands in the way.
std::string RefusalFor(const FileRef& file, const std::string& path, const FolderLook& folder)
{
    const std::string name = file.leafName();
    if (BackupJournalLine(path).find_first_of("\r\n") != std::string::npos)
        return "Путь базы данных содержит перевод строки, и её резервную копию нельзя записать в REPORT.TXT "
               "одной строкой. База данных не изменена.";
    const std::string twin = BackupTwinOf(folder.entries, name);
    if (!twin.empty())
        return "Базы данных " + name + " и " + twin +
               " в одной папке различаются только регистром букв: на сетевом диске, который его не различает, "
               "это одно имя, и по журналу их резервные копии было бы не отличить. База данных не изменена.";
    const std::string memo = MemoWithTheBackupNameOf(folder.entries, name);
    if (!memo.empty())
        return "Резервная копия базы данных " + name + " получила бы имя " + BackupNameFor(name) +
               ", как у мемо-файла " + memo + ". База данных не изменена.";
    return {};
}

// Why a memo file must not be repaired, whoever asks; empty when nothing
// stands in the way. `memos` are all the memo files of its table.
std::string MemoRefusalFor(const std::string& name, const std::string& path, const std::vector<CompanionFile>& memos,
                           const FolderLook& folder)
{
    if (memos.size() > 1) {
        std::string names;
        for (const CompanionFile& m : memos)
            names += (names.empty() ? "" : ", ") + m.name;
        return "У базы данных " + LeafPart(path) + " несколько мемо-файлов (" + names +
               "): по имени не понять, какой из них её, и по журналу их резервные копии было бы не отличить. "
               "Мемо-файл не изменён.";
    }
    if (AbsolutePath(FolderPart(path)).find_first_of("\r\n") != std::string::npos ||
        name.find_first_of("\r\n") != std::string::npos)
        return "Путь мемо-файла содержит перевод строки, и его резервную копию нельзя записать в REPORT.TXT "
               "одной строкой. Мемо-файл не изменён.";
    const std::string table = TableWithTheBackupNameOf(folder.entries, name);
    if (!table.empty())
        return "Резервная копия мемо-файла " + name + " получила бы имя " + MemoBackupNameFor(name) +
               ", как у базы данных " + table + ". Мемо-файл не изменён.";
    return {};
}

// A crash that leaves a wrong count in the table often leaves the memo
// file's next free block behind its end too, and the next memo written
// then lands on old ones. One read of the header tells.
MemoVerdict JudgeMemo(TableFile& memo, CompanionKind kind, unsigned char tableVersion)
{
    unsigned char header[kMemoHeaderBytes] = {};
    const size_t length = static_cast<size_t>(std::min<int64_t>(memo.size(), sizeof header));
    memo.readBlock(0, header, length);
    return JudgeMemoHeader(kind, header, length, memo.size(), tableVersion);
}

// Whether a memo file that needs attention is taken for writing and asked
// about: as a table, whoever may write it and wants it; pelmark-check
// --repair only those it can repair.
bool WillTakeMemo(const LookPolicy& policy, const MemoFinding& memo)
{
    if (!memo.verdict.needsAttention() || !memo.writable || !memo.refusal.empty())
        return false;
    return policy.take == TakePolicy::Always ||
           (policy.take == TakePolicy::RepairableOnly && memo.verdict.repairable());
}

// A table's folder for what only a damaged table needs of it: the walk's
// listing, or one made now.
class Neighbours {
public:
    Neighbours(const FolderLook* walked, const std::string& path, const LookPolicy& policy)
        : walked_(walked), path_(path), policy_(policy) {}

    // Throws when the folder cannot be listed: without its names, neither
    // twins nor memo files can be told.
    const FolderLook& folder()
    {
        if (walked_ != nullptr)
            return *walked_;
        if (!listed_) {
            LookPolicy companions = policy_;
            companions.wantsCompanions = true;
            const std::string folder = FolderPart(path_);
            listed_ = LookAtFolder(AT_FDCWD, folder.empty() ? "." : folder, folder, std::nullopt, true, companions);
        }
        if (listed_->failure)
            std::rethrow_exception(listed_->failure);
        if (!listed_->listed())
            ThrowErrno(listed_->error != 0 ? listed_->error : EIO);
        return *listed_;
    }
    const CompanionIndex& companions()
    {
        const FolderLook& f = folder();
        if (f.companions)
            return *f.companions;
        // A folder listed without its index (the window's walk): made now,
        // for the damaged table that needs it.
        if (!indexed_)
            indexed_.emplace(f.entries);
        return *indexed_;
    }

private:
    const FolderLook* walked_;
    const std::string& path_;
    const LookPolicy& policy_;
    std::shared_ptr<FolderLook> listed_;
    std::optional<CompanionIndex> indexed_;
};

std::vector<MemoFinding> LookAtMemos(HostFiles& host, const FileRef& table, const std::string& path,
                                     Neighbours& neighbours, const LookPolicy& policy, unsigned char tableVersion)
{
    std::vector<MemoFinding> findings;
    const std::vector<CompanionFile> memos = neighbours.companions().memoFilesOf(table.leafName());
    for (const CompanionFile& memo : memos) {
        MemoFinding finding;
        finding.path = FolderPart(path) + memo.name;
        finding.tablePath = path;
        finding.file = memo;
        finding.tableVersion = tableVersion;
        if (!memo.regular) {
            // Its target may be anyone's file, a FIFO would hang the read:
            // told of, left alone.
            finding.notRegular = true;
            finding.writable = false;
            findings.push_back(std::move(finding));
            continue;
        }
        const FileRef file = table.sibling(memo.name);
        try {
            const std::unique_ptr<TableFile> opened = host.openTable(file, OpenMode::ReadOnly);
            finding.identity = opened->identity();
            finding.verdict = JudgeMemo(*opened, memo.kind, tableVersion);
            const bool marked = (opened->permissions() & 0222) == 0;
            opened->close();
            if (finding.verdict.needsAttention()) {
                finding.writable = !marked && (policy.take != TakePolicy::Never || host.mayWrite(file));
                if (finding.writable)
                    finding.refusal = MemoRefusalFor(memo.name, path, memos, neighbours.folder());
                finding.take = WillTakeMemo(policy, finding);
            }
        } catch (const std::exception& e) {
            // Not a header that cannot be used: a file that could not be
            // read, told as its own error.
            finding.verdict = MemoVerdict{};  // not judged: no problem of its header
            finding.error = GuardMessage(e);
            finding.operational = FailureOf(e, false).operational;
        }
        findings.push_back(std::move(finding));
    }
    return findings;
}

bool WillTake(const LookPolicy& policy, const TableFacts& facts)
{
    if (!facts.writable)
        return false;
    return policy.take == TakePolicy::Always || (policy.take == TakePolicy::RepairableOnly && facts.repairable);
}

void LookAtDamaged(HostFiles& host, TableFile& reading, const TableHeader& header, const FileRef& file,
                   const std::string& path, Neighbours& neighbours, const LookPolicy& policy, TableLook& look)
{
    // The user's read-only mark keeps a table from any repair. A view that
    // takes nothing (a report) tells also of a table this user may not
    // write; one that takes tables learns that when it takes it ("File
    // access denied"), as the design's repair does.
    const bool marked = (reading.permissions() & 0222) == 0;
    look.facts.writable = !marked && (policy.take != TakePolicy::Never || host.mayWrite(file));
    if (marked && policy.readOnly == ReadOnlyTables::PassOver) {
        look.outcome = TableLook::Outcome::PassedOver;  // a read-only table is never questioned
        return;
    }
    look.facts.indexFiles = neighbours.companions().indexFilesOf(file.leafName());
    look.facts.memoFiles = neighbours.companions().memoFilesOf(file.leafName());
    const std::string refusal = look.facts.writable ? RefusalFor(file, path, neighbours.folder()) : std::string();
    if (refusal.empty() && WillTake(policy, look.facts)) {
        look.take = true;
        return;
    }
    ConfirmUnchanged(reading, header);
    look.showVerdict = true;
    if (!refusal.empty())
        look.failures.push_back(Failure{GuardMessage(ERepairRefused(refusal)), false});
}

}  // namespace

bool IsFolderToEnter(const ListingEntry& entry)
{
    return (entry.attributes & attr::kDirectory) && !IsDotEntry(entry.name);
}

bool IsNamedLikeATable(const ListingEntry& entry, const std::string& pattern)
{
    return !(entry.attributes & attr::kDirectory) && MatchesMask(entry.name, pattern);
}

bool IsTableToCheck(const ListingEntry& entry, const std::string& pattern)
{
    return entry.regularFile && IsNamedLikeATable(entry, pattern);
}

std::shared_ptr<FolderLook> LookAtFolder(int parentFd, const std::string& name, const std::string& path,
                                         std::optional<FileSystemIdentity> mount, bool followLink,
                                         const LookPolicy& policy, const BetweenReads* walkPoint)
{
    auto look = std::make_shared<FolderLook>();
    look->path = path;
    look->listing = FolderListing::open(parentFd, name, attr::kAny, mount, followLink);
    look->fileSystem = look->listing.identity();
    if (!look->listing.valid()) {
        look->error = look->listing.error();
        look->otherFileSystem = look->listing.otherFileSystem();
        return look;
    }
    // The whole folder is read before its first entry is looked at, so the
    // check of a table can see every other name beside it.
    try {
        look->entries = FolderEntries::readAll(look->listing, walkPoint);
        look->cutShort = !look->entries.complete();
        if (policy.wantsCompanions && !look->cutShort)
            look->companions.emplace(look->entries);
    } catch (...) {
        look->failure = std::current_exception();
    }
    return look;
}

TableLook LookAtTable(HostFiles& host, const FileRef& file, const std::string& path, const FolderLook* folder,
                      const LookPolicy& policy)
{
    // Judging only reads: no lock, and no regard for anyone else's, so a
    // live program that has the table open is never disturbed. A file gone
    // since it was listed, or no plain file, is passed over in silence, and
    // so is one with the read-only mark unless the view reports those. Any
    // other failure, of the probes too, is the table's own and is told; the
    // walk goes on. Write permission is looked at only when it matters.
    TableLook look;
    std::unique_ptr<TableFile> reading;
    TableProbe probe;
    try {
        reading = host.openTable(file, OpenMode::ReadOnly);
        probe = ProbeOpenTable(*reading);
    } catch (const std::exception& e) {
        if (FailureIsTold(host, file, policy)) {
            look.outcome = TableLook::Outcome::Looked;
            look.failures.push_back(FailureOf(e, false));
        } else {
            look.outcome = TableLook::Outcome::PassedOver;
        }
        return look;
    }
    if (!probe.isTable)
        return look;

    look.outcome = TableLook::Outcome::Looked;
    look.identity = reading->identity();
    Neighbours neighbours(folder, path, policy);
    try {
        const HeaderVerdict verdict = JudgeHeader(probe.header, reading->size(), probe.hasEndMarker);
        look.facts = FactsOf(probe, reading->size(), verdict);
        if (verdict.damaged) {
            LookAtDamaged(host, *reading, probe.header, file, path, neighbours, policy, look);
            if (look.outcome == TableLook::Outcome::PassedOver)
                return look;
        } else {
            look.showVerdict = true;
        }
        reading->close();
    } catch (const std::exception& e) {
        if (FailureIsTold(host, file, policy)) {
            look.failures.push_back(FailureOf(e, false));
        } else if (!look.showVerdict) {
            look.outcome = TableLook::Outcome::PassedOver;
            return look;
        }
    }
    // A memo file is judged whatever its table's own verdict: a Нет to the
    // table, or a header that could not be judged, is no reason to leave a
    // memo file that overwrites its memos.
    if (policy.wantsCompanions) {
        try {
            look.memos = LookAtMemos(host, file, path, neighbours, policy, probe.header.version());
        } catch (const std::exception& e) {
            look.failures.push_back(FailureOf(e, false));
        }
    }
    return look;
}

std::string BackupJournalLine(const std::string& tablePath)
{
    return JournalLineFor(tablePath, BackupNameFor(LeafPart(tablePath)));
}

std::string JournalLineFor(const std::string& path, const std::string& backupName)
{
    return AbsolutePath(FolderPart(path)) + backupName;
}

Judged JudgeOpenTable(TableFile& table)
{
    Judged now;
    table.refreshSize();
    now.probe = ProbeOpenTable(table);
    if (!now.probe.isTable)
        return now;
    now.verdict = JudgeHeader(now.probe.header, table.size(), now.probe.hasEndMarker);
    now.facts = FactsOf(now.probe, table.size(), now.verdict);
    return now;
}

}  // namespace pelmark
