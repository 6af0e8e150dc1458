#include "repair/walk/TableScanner.h"

#include "repair/kinds/Kinds.h"

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/SystemCalls.h"
#include "repair/format/Leftovers.h"
#include "repair/format/NameMatch.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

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

LookPolicy TableScanner::policyFor(const std::string& pattern) const
{
    LookPolicy policy = policy_;
    policy.pattern = pattern;
    if (policy.kinds.empty())
        policy.kinds = KindLooks();
    return policy;
}

void TableScanner::ScanFolder(const std::string& folder, const std::string& pattern, TableLooker* looker,
                              FindingCollector* findings)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    LookWhenAsked whenAsked(host_);
    TableLooker& chosen = looker != nullptr ? *looker : looker_ != nullptr ? *looker_ : whenAsked;
    ScanEvents events(view_, findings, folder);
    // A huge folder is listed in parts; between them the view answers its
    // user, and a stop cuts the listing short.
    chosen.setWalkPoint([this, &events] {
        events.walkPoint();
        return !state_.FAbort;
    });
    Walk walk{chosen, events, pattern, ExcludeWalkFrom(path), {}};
    const std::shared_ptr<const FolderLook> root = chosen.root(path, policyFor(pattern));
    if (root->listed())
        mayEnterMount(walk, root->fileSystem);  // the start's own mount counts as entered
    walkFolder(walk, root);
}

bool TableScanner::excluded(const Walk& walk, const FolderLook& folder, std::string_view name, EntryIs kind) const
{
    return policy_.excludes && policy_.excludes->excludes(walk.paths, folder.path, name, kind);
}

bool TableScanner::mayEnterMount(Walk& walk, const FileSystemIdentity& mount)
{
    return walk.enteredMounts.insert(mount.mountId != 0 ? mount.mountId : static_cast<uint64_t>(mount.device)).second;
}

std::shared_ptr<const FolderLook> TableScanner::childFolder(Walk& walk, const std::shared_ptr<const FolderLook>& parent,
                                                            size_t index)
{
    std::shared_ptr<const FolderLook> child = walk.looker.folder(parent, index);
    if (child->outcome != FolderLook::Outcome::OtherFileSystem || !policy_.crossMounts)
        return child;
    // Entered once per walk, by its mount ID: a bind mount of a folder above
    // would otherwise lead back into the tree, again and again.
    const std::optional<MountInfoLine> mount = MountOf(child->fileSystem);
    if (!mount || IsSystemMount(*mount) || !mayEnterMount(walk, child->fileSystem))
        return child;
    return walk.looker.mountRoot(parent, index);
}

void TableScanner::walkFolder(Walk& walk, const std::shared_ptr<const FolderLook>& folder)
{
    switch (folder->outcome) {
    case FolderLook::Outcome::OtherFileSystem:
    {
        // The mount table read once: whether to tell of it, and its type.
        const std::optional<MountInfoLine> mount = MountOf(folder->fileSystem);
        if (!mount || !IsQuietMount(*mount))
            walk.events.mountSkipped(folder->path, mount ? mount->fsType : std::string());
        return;
    }
    case FolderLook::Outcome::Unreadable:
        reportUnreadable(walk, folder->path, folder->error);
        return;
    default:
        break;
    }
    const Leaving leaving(walk.looker, *folder);
    walk.events.folderEntered(folder->path);
    if (folder->outcome == FolderLook::Outcome::Failed)
        std::rethrow_exception(folder->failure);
    if (folder->outcome == FolderLook::Outcome::CutShort)
        return;  // a stop came while it was listed: none of it is judged on half its names
    const FolderEntries& entries = folder->entries;
    for (size_t i = 0; i < entries.size() && !state_.FAbort; ++i) {
        const ListingEntry entry = entries.at(i);
        if (entry.attributes & attr::kDirectory) {
            walk.events.showFrame(1);
            walk.events.walkPoint();
            const bool toEnter = IsFolderToEnter(entry);
            if (toEnter && excluded(walk, *folder, entry.name, EntryIs::Folder)) {
                walk.events.entryExcluded(folder->path + std::string(entry.name) + "/");
            } else if (toEnter) {
                walk.events.showFrame(2);
                walk.events.walkPoint();
                walkFolder(walk, childFolder(walk, folder, i));
            }
            walk.events.showFrame(3);
            walk.events.walkPoint();
        } else {
            walk.events.showFrame(1);
            walk.events.walkPoint();
            if (entry.regularFile)
                lookAtLeftover(walk, *folder, entry.name);
            const bool namedLikeATable = IsNamedLikeATable(entry, walk.pattern);
            if (namedLikeATable && excluded(walk, *folder, entry.name, EntryIs::File)) {
                walk.events.entryExcluded(folder->path + std::string(entry.name));
            } else if (namedLikeATable) {
                state_.FCheckedCount += 1;
                walk.events.showCheckedCount(state_.FCheckedCount);
                if (entry.regularFile) {  // a link, FIFO or device named so is not one
                    const std::string name(entry.name);
                    repair_.handle(walk.looker.table(folder, i), FileRef{folder->fd(), name}, walk.events);
                }
                walk.events.walkPoint();
            }
        }
    }
}

void TableScanner::lookAtLeftover(Walk& walk, const FolderLook& folder, std::string_view name)
{
    const Leftover leftover = LeftoverOf(name);
    if (leftover == Leftover::None)
        return;
    // The change time: a copy's modification time is its table's, and a
    // rename (a claim) changes only the change time.
    const std::string leaf(name);
    struct stat st {};
    if (Sys().fstatat(folder.fd(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        std::time(nullptr) - st.st_ctim.tv_sec < policy_.staleAge.count())
        return;
    // A copy is a table's worth of disk that nothing names; a claim may be
    // the only copy of a backup, and is for the user to see to.
    const bool removed = leftover == Leftover::BackupCopy && policy_.take != TakePolicy::Never &&
                         Sys().unlinkat(folder.fd(), leaf.c_str(), 0) == 0;
    walk.events.staleCopyFound(folder.path + leaf, removed);
}

void TableScanner::reportUnreadable(Walk& walk, const std::string& path, int error)
{
    if (WorthReporting(error)) {
        const EInOutError failure(IoCodeFromErrno(error), error);
        walk.events.folderUnreadable(path, GuardMessage(failure), ErrorCodeOf(failure));
    }
}

TableLook::Outcome TableScanner::RepairTableHeader(const std::string& path, FindingCollector* findings)
{
    ScanEvents events(view_, findings, path);
    const TableLook look = LookAtTable(host_, FileRef::path(path), path, nullptr, policyFor(kTablePattern));
    repair_.handle(look, FileRef::path(path), events);
    return look.outcome;
}

}  // namespace pelmark
