#include "repair/journal/BackupRestore.h"

#include "platform/AtomicFile.h"
#include "platform/FileClaim.h"
#include "platform/Errors.h"
#include "platform/FolderListing.h"
#include "platform/OpenFolder.h"
#include "platform/Process.h"
#include "platform/SystemCalls.h"
#include "repair/kinds/Kinds.h"
#include "repair/format/NameMatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace pelmark {

namespace {

bool EndsWithBackupExtension(const std::string& name)
{
    // ".$$$" alone is the backup of a table named ".dbf".
    const std::string_view extension = kBackupExtension;
    return name.size() >= extension.size() &&
           EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - extension.size()), extension);
}

std::string ErrorText(int err)
{
    return EInOutError(IoCodeFromErrno(err), err).text();
}

const char* const kNotRestored = "Ни одна не восстановлена.";

// The names in the folder that are the stem followed by ".dbf" in any case.
std::vector<std::string> TablesOf(int folderFd, const std::string& stem)
{
    const std::string wanted = stem + ".dbf";
    std::vector<std::string> found;
    FolderListing listing = FolderListing::open(folderFd, ".", attr::kAny);
    ListingEntry entry;
    while (listing.valid() && listing.next(entry))
        if (!(entry.attributes & attr::kDirectory) && EqualsIgnoringAsciiCase(entry.name, wanted))
            found.emplace_back(entry.name);
    std::sort(found.begin(), found.end());
    return found;
}

// The name a missing table gets: ".dbf" for a stem with lower-case letters
// and no upper-case ones, else ".DBF".
std::string NameForMissingTable(const std::string& stem)
{
    const bool lower = std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool upper = std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return stem + (lower && !upper ? ".dbf" : ".DBF");
}

// The kinds whose repairs may have written the file a backup is of: the
// kind that claims its name, or every kind that writes the table itself.
std::vector<const DamageKind*> WritersOf(const DamageKind& kind)
{
    if (!kind.writesTheTable())
        return {&kind};
    std::vector<const DamageKind*> writers;
    for (const DamageKind* each : AllKinds())
        if (each->writesTheTable())
            writers.push_back(each);
    return writers;
}

// Compares the two files beyond the bytes a repair of the file's kinds may
// write, the union of them all, and beyond a cut one of them may have made
// (the bytes past it are gone on purpose): anything else that differs was
// written since the backup.
bool DiffersBeyondRepair(DataFile& table, DataFile& backup, const DamageKind& kind)
{
    std::vector<ByteSpan> written;
    bool sizeLeftByARepair = table.size() == backup.size();
    for (const DamageKind* writer : WritersOf(kind)) {
        const std::vector<ByteSpan> spans = writer->rangesARepairWrites(backup);
        written.insert(written.end(), spans.begin(), spans.end());
        sizeLeftByARepair = sizeLeftByARepair || writer->sizeARepairMayLeave(backup) == table.size();
    }
    if (!sizeLeftByARepair)
        return true;
    const auto mayHaveWritten = [&](int64_t at) {
        return std::any_of(written.begin(), written.end(), [at](const ByteSpan& span) { return span.holds(at); });
    };
    std::vector<char> a(64 * 1024), b(64 * 1024);
    for (int64_t at = 0; at < table.size();) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(a.size()), table.size() - at));
        table.readBlock(at, a.data(), n);
        backup.readBlock(at, b.data(), n);
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i] && !mayHaveWritten(at + static_cast<int64_t>(i)))
                return true;
        at += static_cast<int64_t>(n);
    }
    return false;
}

}  // namespace

BackupEntry SplitBackupPath(const std::string& line)
{
    BackupEntry entry;
    entry.folder = FolderPart(line);
    entry.backupName = LeafPart(line);
    const auto dot = entry.backupName.rfind('.');
    entry.stem = dot == std::string::npos ? entry.backupName : entry.backupName.substr(0, dot);
    return entry;
}

bool IsBackupLine(const std::string& line)
{
    return !line.empty() && line[0] == '/' && EndsWithBackupExtension(LeafPart(line));
}

PreparedRestore::~PreparedRestore() = default;

PreparedRestore PrepareRestore(HostFiles& host, const std::string& line, const std::optional<SeenBackup>& seen)
{
    PreparedRestore prepared;
    prepared.host_ = &host;
    prepared.line_ = line;
    const BackupEntry entry = SplitBackupPath(line);
    prepared.folderPath_ = entry.folder;
    if (!IsBackupLine(line))
        return prepared;  // NoBackup

    // Everything below works from the folder's descriptor, so a folder
    // deeper than a path may be long is restored like any other.
    prepared.folder_ = OpenFolder(entry.folder);
    if (!prepared.folder_.valid()) {
        if (errno == ENOENT || errno == ENOTDIR) {
            prepared.outcome_ = RestoreOutcome::NoFolder;
            return prepared;
        }
        throw RestoreError("Не удалось открыть папку:", entry.folder, ErrorText(errno));
    }
    const int folder = prepared.folder_.get();
    const FileRef backup{folder, entry.backupName};
    const auto backupAttributes = host.attributes(backup);
    if (!backupAttributes || !backupAttributes->regularFile)
        return prepared;  // NoBackup: a link or a folder named so is none
    if (seen && !seen->stamp)
        return prepared;  // NoBackup: made since the window saw none, and not its to restore
    try {
        prepared.backup_ = host.openFile(backup, OpenMode::ReadOnly);
    } catch (const EInOutError& e) {
        throw RestoreError("Не удалось открыть резервную копию:", line, e.text());
    }
    prepared.backupStamp_ = prepared.backup_->stamp();
    if (seen && *seen->stamp != prepared.backupStamp_)
        throw RestoreError("Резервная копия была сделана заново другой программой после того, как журнал был открыт:",
                           line, "Ничего не изменено. Откройте журнал ещё раз.");

    const std::vector<std::string> tables = TablesOf(folder, entry.stem);
    if (tables.size() > 1) {
        std::string names;
        for (const std::string& name : tables)
            names += (names.empty() ? "" : ", ") + name;
        throw RestoreError("Этой резервной копии соответствуют несколько баз данных (" + names + ").", entry.folder,
                           kNotRestored);
    }
    // A file beside a table backs up to its own name followed by ".$$$".
    // Such a line from before that kind was repaired may be the backup of
    // a table named like that file with ".dbf" after it: with both there,
    // it is not for us to guess.
    const DamageKind* beside = nullptr;
    for (const DamageKind* kind : AllKinds())
        if (kind->claimsBackupStem(entry.stem) && beside == nullptr)
            beside = kind;
    const bool ofBeside =
        beside != nullptr && (tables.empty() || host.fileExists(FileRef{folder, entry.stem}));
    if (ofBeside && !tables.empty())
        throw RestoreError("Резервная копия " + entry.backupName + " может быть копией и " +
                               beside->restoreWords().ofWhom + " " + entry.stem + ", и " +
                               TablesOwnKind().restoreWords().ofWhom + " " + tables.front() + ".",
                           entry.folder, "Ничего не изменено.");
    prepared.kind_ = ofBeside ? beside : &TablesOwnKind();
    prepared.tableName_ = ofBeside ? entry.stem : tables.empty() ? NameForMissingTable(entry.stem) : tables.front();
    const FileRef table{folder, prepared.tableName_};
    const std::string tablePath = entry.folder + prepared.tableName_;
    const RestoreWords& words = prepared.kind_->restoreWords();
    if (const auto attributes = host.attributes(table)) {
        if (!attributes->regularFile)
            throw RestoreError(words.what + " не является обычным файлом (символьная ссылка?):", tablePath,
                               "Ничего не изменено.");
        // Held while it is replaced: a program that has it open keeps it,
        // and we do not pull it away from under that program.
        try {
            prepared.table_ = host.openFile(table, OpenMode::ReadWrite);
        } catch (const EInOutError& e) {
            throw RestoreError("Не удалось открыть " + words.whom + ":", tablePath, e.text());
        }
        // A rename puts a new file under one name; the table's other names
        // would keep the repaired bytes.
        if (prepared.table_->linkCount() > 1)
            throw RestoreError(words.atWhom +
                                   " есть другие имена (жёсткие ссылки), и восстановление заменило бы "
                                   "только одно из них:",
                               tablePath, "Ничего не изменено.");
        try {
            prepared.writtenSince_ = DiffersBeyondRepair(*prepared.table_, *prepared.backup_, *prepared.kind_);
        } catch (const EInOutError& e) {
            throw RestoreError("Не удалось прочитать " + words.whom + ":", tablePath, e.text());
        }
    }
    prepared.outcome_ = RestoreOutcome::Restored;
    return prepared;
}

RestoreResult PreparedRestore::commit()
{
    RestoreResult result;
    result.outcome = outcome_;
    result.tableName = tableName_;
    result.kind = kind_;
    if (outcome_ != RestoreOutcome::Restored)
        return result;

    HostFiles& host = *host_;
    const int folder = folder_.get();
    const FileRef table{folder, tableName_};
    const std::string tablePath = folderPath_ + tableName_;
    std::unique_ptr<AtomicFile> copy;
    try {
        copy = std::make_unique<AtomicFile>(table);
        // The table keeps its owner, group, mode and attributes, its owner's
        // latest choice (the backup may carry those of whoever made it, and
        // of a day before a chmod); it takes the backup's bytes and time.
        backup_->copyInto(*copy, table_.get());
    } catch (const EInOutError& e) {
        throw RestoreError("Не удалось скопировать резервную копию:", line_, e.text());
    }
    const bool stillThere =
        table_ ? host.stillNames(table, table_->identity()) : !host.fileExists(table);
    const RestoreWords& words = kind_->restoreWords();
    if (!stillThere)
        throw RestoreError(words.wasReplaced + " другим файлом:", tablePath, "Ничего не изменено.");
    // A restore by someone who may not give the file its owner would take
    // the table from the user and group who own it.
    if (table_ && host.ownerOf(copy->temporary()) != std::optional<FileOwner>(table_->owner())) {
        const uid_t owner = table_->owner().user;
        throw RestoreError(owner == 0 ? "Восстановить " + words.whom + " может только root."
                                      : words.onlyTheOwner + " (" + UserName(owner) + ") или root.",
                           tablePath, "Ничего не изменено.");
    }
    try {
        copy->commit();
    } catch (const EInOutError& e) {
        throw RestoreError("Не удалось заменить " + words.whom + ":", tablePath, e.text());
    }
    table_.reset();
    // The table now holds the backup's bytes; a backup that cannot be
    // deleted is a duplicate, not a loss. Only the very file restored goes:
    // another program may have made a new backup under its name since.
    RemoveIfStill(FileRef{folder, LeafPart(line_)}, backup_->identity());
    backup_.reset();
    outcome_ = RestoreOutcome::NoBackup;  // done: a second commit does nothing
    return result;
}

RestoreResult RestoreFromBackup(HostFiles& host, const std::string& line)
{
    return PrepareRestore(host, line).commit();
}

std::optional<FileStamp> DeleteBackup(HostFiles& host, const std::string& line,
                                      const std::optional<SeenBackup>& seen)
{
    if (!IsBackupLine(line) || (seen && !seen->stamp))
        return std::nullopt;
    const Fd folder = OpenFolder(FolderPart(line));
    if (!folder.valid())
        return std::nullopt;
    const FileRef backup{folder.get(), LeafPart(line)};
    const auto attributes = host.attributes(backup);
    if (!attributes || !attributes->regularFile)
        return std::nullopt;
    // Which file it is, opened without following anything and held until
    // it is gone: a backup made by another program since the list was
    // shown, or since it was opened here, is not this window's to go.
    std::unique_ptr<DataFile> held;
    try {
        held = host.openFile(backup, OpenMode::ReadOnly);
    } catch (const EInOutError&) {
        return std::nullopt;
    }
    const FileStamp stamp = held->stamp();
    if (seen && *seen->stamp != stamp)
        return std::nullopt;
    if (RemoveIfStill(backup, held->identity()) != ClaimOutcome::Removed)
        return std::nullopt;
    return stamp;
}

const BackupFiles::Folder& BackupFiles::folderOf(const std::string& line)
{
    const std::string path = FolderPart(line);
    auto [it, added] = folders_.try_emplace(path);
    if (added) {
        it->second.fd = OpenFolder(path);
        it->second.error = it->second.fd.valid() ? 0 : errno;
    }
    return it->second;
}

std::optional<FileStamp> BackupFiles::stampOf(const std::string& line)
{
    if (!IsBackupLine(line))
        return std::nullopt;  // names no backup, whatever is there
    const Folder& folder = folderOf(line);
    struct stat st {};
    if (!folder.fd.valid() ||
        Sys().fstatat(folder.fd.get(), LeafPart(line).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return StampOf(st);
}

bool BackupFiles::isGone(const std::string& line)
{
    const Folder& folder = folderOf(line);
    if (!folder.fd.valid())
        return false;
    struct stat st {};
    return Sys().fstatat(folder.fd.get(), LeafPart(line).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace pelmark
