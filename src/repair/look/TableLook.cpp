#include "repair/look/TableLook.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/format/NameMatch.h"
#include "repair/look/KindLook.h"
#include "repair/look/Neighbours.h"

#include <algorithm>

namespace pelmark {

namespace {

bool IsDotEntry(std::string_view name)
{
    return name == "." || name == "..";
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
                                         std::optional<FileSystemIdentity> mount, FollowLink followLink,
                                         const LookPolicy& policy, const BetweenReads* walkPoint)
{
    auto look = std::make_shared<FolderLook>();
    look->path = path;
    look->listing = FolderListing::open(parentFd, name, attr::kAny, mount, followLink == FollowLink::Yes);
    look->fileSystem = look->listing.identity();
    if (!look->listing.valid()) {
        look->error = look->listing.error();
        look->outcome = look->listing.otherFileSystem() ? FolderLook::Outcome::OtherFileSystem
                                                        : FolderLook::Outcome::Unreadable;
        return look;
    }
    // The whole folder is read before its first entry is looked at, so the
    // check of a table can see every other name beside it.
    try {
        look->entries = FolderEntries::readAll(look->listing, walkPoint);
        if (!look->entries.complete()) {
            look->outcome = FolderLook::Outcome::CutShort;
            return look;
        }
        if (policy.wantsCompanions)
            look->companions.emplace(look->entries);
        look->outcome = FolderLook::Outcome::Whole;
    } catch (...) {
        look->outcome = FolderLook::Outcome::Failed;
        look->failure = std::current_exception();
    }
    return look;
}

bool FailureIsTold(HostFiles& host, const FileRef& file, const LookPolicy& policy)
{
    const auto attributes = host.attributes(file);
    if (!attributes || !attributes->regularFile)
        return false;
    return !(attributes->bits & attr::kReadOnly) || policy.readOnly == ReadOnlyTables::ListWithErrors;
}

TableLook LookAtTable(HostFiles& host, const FileRef& file, const std::string& path, const FolderLook* folder,
                      const LookPolicy& policy)
{
    // Judging only reads: no lock, and no regard for anyone else's, so a
    // live program that has the table open is never disturbed. A file gone
    // since it was listed, or no plain file, is passed over in silence, and
    // so is one with the read-only mark unless the view reports those. Any
    // other failure, of the probes too, is the table's own and is told; the
    // walk goes on.
    TableLook look;
    std::unique_ptr<DataFile> reading;
    TableProbe probe;
    try {
        reading = host.openFile(file, OpenMode::ReadOnly);
        probe = ProbeOpenTable(*reading);
    } catch (const std::exception& e) {
        if (FailureIsTold(host, file, policy) && !policy.kinds.empty()) {
            look.outcome = TableLook::Outcome::Looked;
            FileFinding failed = NewFinding(policy.kinds.front()->words(), path, path);
            failed.failures.push_back(FailureOf(e, FailedWhile::Reading));
            look.findings.push_back(std::move(failed));
        } else {
            look.outcome = TableLook::Outcome::PassedOver;
        }
        return look;
    }
    if (!probe.isTable) {
        // What a crash may leave of a table: an empty file, one of zero
        // bytes only, or a header of zeros. Told, never taken.
        try {
            for (const KindLook* kind : policy.kinds) {
                if (std::optional<FileFinding> lost = kind->lookAtNoTable(*reading, path)) {
                    look.outcome = TableLook::Outcome::Looked;
                    look.findings.push_back(std::move(*lost));
                    break;
                }
            }
        } catch (const EInOutError&) {
            // Unreadable past its first look: no table, as the probes said.
        }
        return look;
    }

    // The table's own kind first, then every kind of file beside it; a
    // file beside the table is judged whatever the table's own verdict: a
    // Нет to the table, or a header that could not be judged, is no reason
    // to leave a memo file that overwrites its memos.
    look.outcome = TableLook::Outcome::Looked;
    Neighbours neighbours(folder, path, policy);
    TableAtHand table{host, file, path, policy, neighbours, *reading, probe};
    for (const KindLook* kind : policy.kinds) {
        if (kind->looksBesideTheTable() && !policy.wantsCompanions)
            continue;
        try {
            kind->look(table, look.findings);
        } catch (const std::exception& e) {
            look.findings.front().failures.push_back(FailureOf(e, FailedWhile::Reading));
        }
        if (table.passOver) {
            look.outcome = TableLook::Outcome::PassedOver;
            look.findings.clear();
            return look;
        }
    }
    // Every kind has read what it wanted: no descriptor of ours is left
    // to stand in the way of the repair's lease on the table.
    reading.reset();
    for (FileFinding& finding : look.findings)
        finding.askedBeyondRepair = policy.take == TakePolicy::Always;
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

Judged JudgeOpenTable(DataFile& table)
{
    Judged now;
    now.size = table.refreshSize();
    now.probe = ProbeOpenTable(table);
    if (!now.probe.isTable)
        return now;
    now.counted = CountRecords(table, now.probe, now.size);
    return now;
}

}  // namespace pelmark
