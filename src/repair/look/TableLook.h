#pragma once
// Looking at folders and tables without changing or showing anything: the
// listing of a folder, and the judging of a table (its read-only open, its
// reads, the verdict, what else its folder holds). A look touches nothing
// but the file system and its own result, so looks can be taken ahead of
// the walk, on other threads; the walk then shows them in its own order.

#include "platform/FolderListing.h"
#include "platform/HostFiles.h"
#include "repair/findings/FileFinding.h"
#include "repair/format/CompanionFiles.h"
#include "repair/format/ExcludeRules.h"
#include "repair/format/TableHeader.h"
#include "repair/look/RecordCount.h"
#include "repair/look/TableProbes.h"

#include <sys/types.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmark {

class KindLook;

// Which damaged tables a view has taken for writing and asked about.
enum class TakePolicy {
    Always,          // the window: every damaged table it may write
    RepairableOnly,  // pelmark-check --repair: those whose count can be rewritten
    Never,           // a report: none
};

// What a view hears of damaged tables that carry the user's read-only mark
// (no write bit at all): they are never taken.
enum class ReadOnlyTables {
    PassOver,        // nothing
    List,            // their verdict, and nothing if they cannot be read (the window's list)
    ListWithErrors,  // their verdict, and the error if they cannot be read (pelmark-check)
};

// What a look needs to know of the view that will show it.
struct LookPolicy {
    std::string pattern = "*.DBF";
    TakePolicy take = TakePolicy::Always;
    ReadOnlyTables readOnly = ReadOnlyTables::PassOver;
    // The view reports what every kind finds beside every table (memo
    // files), and so every folder's companion files are indexed as it is
    // listed. A damaged table's index and memo files are found whatever
    // this says.
    bool wantsCompanions = false;
    // pelmark-check --exclude: what the walk neither enters nor checks.
    std::shared_ptr<const ExcludeRules> excludes;
    // pelmark-check --cross-mounts: the walk enters the file systems
    // mounted inside the tree (the system's own never).
    bool crossMounts = false;
    // A copy left by a killed repair is told of (and removed, by a view that
    // repairs) once nobody has changed it for this long: before, it may be
    // another program's repair under way.
    std::chrono::seconds staleAge = kStaleTemporaryAge;
    // pelmark-check --cut-fragment: a fragment after the last record is
    // offered to be cut.
    bool cutFragments = false;
    // The kinds of damage to look for, the table's own first. The walk
    // fills it; a look with none finds nothing.
    std::vector<const KindLook*> kinds;
};

// One folder as listed. Its descriptor stays open for as long as the look
// lives, so what the folder holds is opened by its short name, however long
// the path has grown.
struct FolderLook {
    std::string path;  // with a trailing "/"
    FolderListing listing;
    FolderEntries entries;
    std::optional<CompanionIndex> companions;  // when the policy wants them
    enum class Outcome {
        Whole,            // every entry read
        Unreadable,       // not listed: `error` says why
        OtherFileSystem,  // not listed: the mount point of another file system, `fileSystem`
        Failed,           // the look itself failed (`failure`): the error leaves the walk there
        CutShort,         // listed in part: a stop was asked for while it was read
    };
    // Until it is listed, a folder is one that could not be (with no error:
    // a walk stopped before it, which is told of nothing).
    Outcome outcome = Outcome::Unreadable;
    int error = 0;
    FileSystemIdentity fileSystem;
    std::exception_ptr failure;

    bool listed() const { return listing.valid(); }
    bool whole() const { return outcome == Outcome::Whole; }
    int fd() const { return listing.fd(); }
};

// Which entries a walk enters and which it checks.
bool IsFolderToEnter(const ListingEntry& entry);
bool IsNamedLikeATable(const ListingEntry& entry, const std::string& pattern);
// A link, FIFO, socket or device named like a table is not one, and is
// never opened.
bool IsTableToCheck(const ListingEntry& entry, const std::string& pattern);

// Whether a link named as the folder to list is followed to its folder:
// only at the walk's start, where the user named it.
enum class FollowLink { No, Yes };

// Lists `name` in `parentFd`. `mount`: stay on that mount.
// `walkPoint`: called between the reads of a huge folder's entries, on the
// walk's own thread only.
std::shared_ptr<FolderLook> LookAtFolder(int parentFd, const std::string& name, const std::string& path,
                                         std::optional<FileSystemIdentity> mount, FollowLink followLink,
                                         const LookPolicy& policy, const BetweenReads* walkPoint = nullptr);

// One table, judged by reading: its own finding first (the table's own
// kind), then those of the files beside it that other kinds judge.
struct TableLook {
    enum class Outcome {
        NotATable,   // too short, or no table's version byte
        PassedOver,  // read-only, gone, or no plain file: silent
        Escaped,     // the look itself failed (out of memory): the error leaves the walk
        Looked,      // judged, or its check failed (its probes too): see the findings
    };
    Outcome outcome = Outcome::NotATable;
    std::exception_ptr escape;
    std::vector<FileFinding> findings;
};

// Whether a failure to look at a file named like a table is told: not for
// one gone since it was listed, nor one that is no plain file, nor (unless
// the view reports them) one that carries the user's read-only mark.
bool FailureIsTold(HostFiles& host, const FileRef& file, const LookPolicy& policy);

// `folder`: the listed folder the table is in (null: it is listed here when
// a look needs its neighbours).
TableLook LookAtTable(HostFiles& host, const FileRef& file, const std::string& path, const FolderLook* folder,
                      const LookPolicy& policy);

// The path a journal line holds for a backup of the table at `tablePath`:
// absolute, so that it names the same file from wherever it is read.
std::string BackupJournalLine(const std::string& tablePath);
// The same for the backup `backupName` of the file at `path`.
std::string JournalLineFor(const std::string& path, const std::string& backupName);

// Judges again what an open table holds now.
struct Judged {
    TableProbe probe;
    RecordCount counted;
    int64_t size = 0;
    const HeaderVerdict& verdict() const { return counted.verdict; }
};
Judged JudgeOpenTable(DataFile& table);

}  // namespace pelmark
