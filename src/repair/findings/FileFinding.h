#pragma once
// What one kind of damage came to in one file: a table's count in the table
// itself, its memo file's next free block in the memo file, and whatever
// kinds come next. Everything every kind has is here; what the kind judged,
// in its own terms, is its facts, which only the kind reads.

#include "platform/HostFiles.h"
#include "platform/WriteLease.h"
#include "repair/findings/Failure.h"
#include "repair/findings/Words.h"
#include "repair/format/CompanionFiles.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmark {

class KindWords;

// A kind's own account of one file.
struct KindFacts {
    virtual ~KindFacts() = default;
};

struct FileFinding {
    const KindWords* kind = nullptr;
    std::string path;       // the file, as the walk names it
    std::string tablePath;  // the table it belongs to (the file itself, for a table's own kind)
    std::string name;       // the file's name in its folder

    // ---- the look ----
    bool judged = false;      // read and judged; otherwise `error` says why it could not be
    bool notRegular = false;  // a link, FIFO or device named like one: never opened, only named
    bool needsAttention = false;  // damaged, or what the repair rests on cannot be read
    bool repairable = false;      // ... and the repair's bytes can be written
    // Healthy, with something worth knowing all the same (bytes past the
    // end that are not counted, say): told, never asked about.
    bool notice = false;
    // What it held is gone (a file of zeros, a header or records of zeros):
    // damage no repair can mend, counted apart from the too damaged.
    bool lost = false;
    // False: the user's read-only mark (no write bit at all), or not this
    // user's to write.
    bool writable = true;
    // The user's read-only mark (no write bit at all): nobody repairs it,
    // whoever runs the check, until the mark is taken off.
    bool readOnlyMark = false;
    // Whether this user may write it, the mark aside: root may write a
    // marked table, and only the mark stops it (JSON's "writable").
    bool userMayWrite = true;
    std::shared_ptr<const KindFacts> facts;
    // Files beside it that a repair leaves out of step (a table's indexes),
    // for the user to rebuild.
    std::vector<CompanionFile> toRebuild;
    FileIdentity identity;  // of the file judged
    bool take = false;      // to be taken for writing and asked about
    // The view asks about it even when no repair can mend it (the window,
    // whose design asks and then says so); else it is only told.
    bool askedBeyondRepair = false;
    // Another program has the file open, as a lease taken and let go at
    // once tells: asked only of a damaged file (Unknown: not asked, or no
    // answer), and never a reason to change a verdict or a count.
    OtherOpens openElsewhere = OtherOpens::Unknown;
    // Who has it open, where the Samba server of this machine tells.
    std::vector<RemoteOpener> openedBy;
    // What of other programs' opens the repair could check, once it took
    // the file.
    std::optional<OpenCheck> openCheck;
    // What the look has to tell after the verdict, in order: its own
    // failure, or why no one may repair it (twins, a line break in its path).
    std::vector<Failure> failures;

    // ---- what became of it ----
    bool repaired = false;
    bool declined = false;  // the user answered No
    std::string backup;  // the journal's line, when repaired
    std::string error;   // "Ошибка: ..." when its check or its repair failed or was refused
    bool operational = false;  // that error is the check's own trouble (see Failure)
    ErrorCode errorCode = ErrorCode::Other;  // that error's stable name

    // The walk has something to tell of it.
    bool worthTelling() const { return needsAttention || notice || notRegular || repaired || !error.empty(); }
    // Only a notice: nothing to repair, nothing failed.
    bool onlyANotice() const { return (notice || notRegular) && !needsAttention && !repaired && error.empty(); }
};

// A finding of `kind` for the file at `path`, which belongs to the table at
// `tablePath`, with nothing judged yet.
inline FileFinding NewFinding(const KindWords& kind, const std::string& path, const std::string& tablePath)
{
    FileFinding finding;
    finding.kind = &kind;
    finding.path = path;
    finding.tablePath = tablePath;
    finding.name = path.substr(path.rfind('/') + 1);
    return finding;
}

// The kind's facts of a finding of that kind.
template <class Facts>
const Facts& FactsOf(const FileFinding& finding)
{
    static const Facts none{};
    const auto* facts = dynamic_cast<const Facts*>(finding.facts.get());
    return facts != nullptr ? *facts : none;
}

}  // namespace pelmark
