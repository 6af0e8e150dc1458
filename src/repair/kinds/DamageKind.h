#pragma once
// One kind of damage in one file, mended by rewriting some bytes of it, or
// by cutting it short: a table's record count, its memo file's next free
// block, a fragment after a table's last record. Everything that differs
// between kinds is behind this interface: which files the kind looks at
// and how it judges them (read-only, on any thread; KindLook), what it
// plans to write and asks first, why it may refuse, which bytes a restore
// passes over, and its words (KindWords). The walk, the repair loop (one
// repair per file, whatever kinds find in it), the journal, the restore
// and both programs' views are written once, for every kind.
//
// A kind is a stateless object that lives as long as the program; the
// list of them all is in Kinds.h.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/findings/FileFinding.h"
#include "repair/findings/Findings.h"
#include "repair/findings/KindWords.h"
#include "repair/look/KindLook.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmark {

// Bytes of a file that a repair writes, as they were and as they become.
struct ByteRange {
    int64_t offset = 0;
    std::vector<unsigned char> before;
    std::vector<unsigned char> after;
};

// Bytes of a file by their place: [offset, offset + length).
struct ByteSpan {
    int64_t offset = 0;
    int64_t length = 0;
    bool holds(int64_t at) const { return at >= offset && at < offset + length; }
};

// A file cut short: where it ends, and what was past that end (fewer
// bytes than a record, kept to be written back if the cut goes wrong).
struct Cut {
    int64_t newSize = 0;
    std::vector<unsigned char> cutBytes;
};

// The question before a repair, as a box shows it.
struct RepairQuestion {
    std::string caption;
    std::string text;  // lines joined by CR LF; empty: nothing to ask, nothing a repair could do
    // A general yes (pelmark-check --yes) answers it; else only an answer
    // to this very question does, or the option named below.
    bool generalYes = true;
    const char* explicitOption = nullptr;  // "--cut-fragment"
};

// What one kind's repair of a file judged so does: its question, its bytes
// (written in order), and a new, shorter size.
struct RepairPlan {
    RepairQuestion question;
    std::vector<ByteRange> ranges;
    std::optional<Cut> cut;
};

// A file taken for writing, with what its repair holds besides (the table
// a memo file belongs to, against other programs).
struct HeldFile {
    std::unique_ptr<DataFile> file;
    std::unique_ptr<DataFile> alongside;
};

// One file under repair, as its kind judges it: what was judged, and what
// to make of the file once the repair's bytes are on disk.
class RepairSubject {
public:
    virtual ~RepairSubject() = default;

    // The file no longer holds what was judged: its size, or any byte the
    // verdict rests on or the repair writes.
    virtual bool changedSinceJudged() = 0;

    // Once the repair's bytes are written, read back through `now` (a
    // descriptor of its own where there can be one): whether the file holds
    // them still (or is healthy anyway), or a writer that takes no lock
    // landed between the last judgement and the write, and what then mends
    // it (written through the held file).
    // Misplaced: the file is as it was before the write, its size too, but
    // for the bytes written, which are not where they were written: the
    // file system put them elsewhere.
    struct AfterWrite {
        enum class State { Settled, Rewrite, Wait, Misplaced } state = State::Settled;
        std::vector<ByteRange> ranges;  // for Rewrite
    };
    virtual AfterWrite lookAfterWrite(DataFile& now) = 0;
};

// How the restore and the journal window speak of a file of this kind.
struct RestoreWords {
    std::string what;          // "База данных", "Мемо-файл"
    std::string whom;          // "базу данных", "мемо-файл": what is opened, read, replaced
    std::string ofWhom;        // "базы данных", "мемо-файла"
    std::string atWhom;        // "У базы данных", "У мемо-файла"
    std::string wasReplaced;   // "База данных была заменена", "Мемо-файл был заменён"
    std::string onlyTheOwner;  // "Восстановить базу данных может только её владелец"
    // The journal window's box after a restore, and its question before
    // one that would undo what was written since the backup.
    std::vector<std::string> (*restoredLines)(const std::string& name, const std::string& folder);
    std::vector<std::string> (*overwriteLines)(const std::string& name, const std::string& folder);
};

class DamageKind : public KindWords, public KindLook {
public:
    const KindWords& words() const override { return *this; }

    // ---- the repair: on the walk's thread ----

    // Takes the file for writing, and what its repair holds besides; throws
    // EInOutError (code 32 while another program holds either). Kinds that
    // write the same file take it the same way: the first one's take is
    // the file's.
    virtual HeldFile take(HostFiles& host, const FileRef& table, const FileFinding& finding) const = 0;
    // Judges the held file again: its facts, and whether it needs
    // attention now (`judged` false: it is no file of this kind any more).
    virtual void judgeHeld(HeldFile& held, FileFinding& finding) const = 0;
    // What a repair of the file as judged would ask and do.
    virtual RepairPlan plan(const FileFinding& finding) const = 0;
    // The file as judged, to tell a change and to look at it after the write.
    virtual std::unique_ptr<RepairSubject> subject(HeldFile& held, const FileFinding& finding) const = 0;
    // After a Да: repaired, or it cannot be. The repaired box's details:
    // what the repair wrote beside what the question said (none: no
    // details).
    virtual std::string repairedText() const = 0;
    virtual std::vector<std::string> repairedDetails(const FileFinding& finding) const = 0;
    virtual std::string tooDamagedText(const FileFinding& finding) const = 0;
    // How a refusal ends: "База данных не изменена."
    virtual std::string unchangedText() const = 0;
    // The file's name was taken by another file meanwhile.
    virtual std::string replacedText() const = 0;

    // ---- the journal ----

    // The backup of a file of this kind: "NAME.$$$", "NAME.FPT.$$$".
    virtual std::string backupNameFor(const std::string& name) const = 0;
    // A backup's name without ".$$$" names a file of this kind (by its
    // extension). Kinds whose file is the table itself answer false: a
    // table is what a backup is of when no other kind claims it.
    virtual bool claimsBackupStem(const std::string& stem) const = 0;
    // Its repairs write the table file itself, not a file beside it.
    virtual bool writesTheTable() const = 0;
    // The bytes a repair of this kind may have written in `backup`'s file
    // (a table's count and flags byte, and its autoincrement counters): a
    // restore passes over them when it looks whether the file was written
    // since its backup. Throws EInOutError when `backup` cannot be read.
    virtual std::vector<ByteSpan> rangesARepairWrites(DataFile& backup) const = 0;
    // The size a repair of this kind may have left the file at (a cut), as
    // `backup` tells it; none for a kind that changes no size.
    virtual std::optional<int64_t> sizeARepairMayLeave(DataFile& backup) const = 0;
    virtual const RestoreWords& restoreWords() const = 0;
};

// The kind of a finding, for what only a kind does (take, judge, plan).
inline const DamageKind& KindOf(const FileFinding& finding)
{
    return static_cast<const DamageKind&>(*finding.kind);
}

}  // namespace pelmark
