#pragma once
// One kind of damage in one file, mended by rewriting some bytes of it: a
// table's record count, its memo file's next free block. Everything that
// differs between kinds is behind this interface: which files beside a
// table the kind looks at and how it judges them (read-only, on any
// thread), why it may refuse, what it asks and says, which bytes its repair
// writes and under which backup name, and the facts its words and JSON
// lines are made of. The walk, the repair loop, the journal, the restore
// and both programs' views are written once, for every kind.
//
// A kind is a stateless object that lives as long as the program; the
// list of them all is in Kinds.h.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/findings/FactFields.h"
#include "repair/findings/FileFinding.h"
#include "repair/findings/Findings.h"
#include "repair/findings/NameText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelmark {

struct LookPolicy;
struct TableProbe;
class Neighbours;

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

// What one repair writes: where its backup goes, and its bytes. Never a
// new size: a repair only rewrites bytes that are there.
struct Rewrite {
    std::string backupName;
    std::vector<ByteRange> ranges;
};

// A table at hand for the look: the file, its probe, its folder, and how
// the view wants it looked at.
struct TableAtHand {
    HostFiles& host;
    const FileRef& file;
    const std::string& path;
    const LookPolicy& policy;
    Neighbours& neighbours;
    DataFile& reading;  // the table, open read-only: the probe's descriptor
    const TableProbe& probe;
    // Set by the table's own kind: nothing at all is told of this table,
    // nor of the files beside it (a damaged table with the user's
    // read-only mark, where the view passes those over).
    bool passOver = false;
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

// The question for one file, as a box shows it.
struct RepairQuestion {
    std::string caption;
    std::string text;  // lines joined by CR LF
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

// How the window speaks of a file of this kind to a person, in its
// grammatical gender.
struct PlainWords {
    std::string repaired;           // "исправлена"
    std::string tooDamaged;         // "слишком сильно повреждена"
    std::string readOnlyMark;       // "помечена только для чтения"
    std::string inUse;              // "открыта другой программой"
    std::string changedWhileAsked;  // "изменялась, пока был открыт вопрос"
    // The line a question asked again carries: why the numbers moved.
    std::string askedAgain;
};

// How the run's summary counts this kind's findings.
struct SummaryWords {
    // The table's own count: its figures lead every summary, shown even
    // when 0, with damaged ones split into those that can be repaired and
    // those that cannot. Other kinds come after, shown when not 0.
    bool leading = false;
    std::string jsonPrefix;    // before "damaged" and "repaired": "memo_"
    std::string damagedWords;  // "мемо-файлов с ошибкой"
    std::string repairedWords; // "мемо-файлов восстановлено"
    // What one gauge counts: each counts one outcome of a run, so that an
    // alert on damage left stays quiet after a clean repair.
    enum class Outcome {
        Left,        // files left damaged after the run (too damaged ones among them)
        Repaired,    // files repaired in the run
        TooDamaged,  // files left damaged that no repair can mend, lost ones aside
        Lost,        // files whose contents are gone: nothing to mend
    };
    struct Metric {
        std::string name;  // "pelmark_memo_damaged"
        std::string help;
        Outcome counts = Outcome::Left;
    };
    std::vector<Metric> metrics;
};

class DamageKind {
public:
    virtual ~DamageKind() = default;

    // Its JSON lines' "type": "table", "memo".
    virtual const char* id() const = 0;

    // ---- the look: read-only, on any thread ----

    // Judges the files of this kind that belong to the table at hand, each
    // from a read-only open, and adds a finding for each the walk is to
    // hear of, in the order the walk tells them.
    virtual void look(TableAtHand& table, std::vector<FileFinding>& findings) const = 0;

    // ---- the repair: on the walk's thread ----

    // Takes the file for writing, and what its repair holds besides; throws
    // EInOutError (code 32 while another program holds either).
    virtual HeldFile take(HostFiles& host, const FileRef& table, const FileFinding& finding) const = 0;
    // Judges the held file again: its facts, and whether it needs
    // attention now (`judged` false: it is no file of this kind any more).
    virtual void judgeHeld(DataFile& held, FileFinding& finding) const = 0;
    // No text: nothing to ask, the file is too damaged for any repair.
    virtual RepairQuestion question(const FileFinding& finding) const = 0;
    // What the repair of a file judged so writes.
    virtual Rewrite rewrite(const FileFinding& finding) const = 0;
    // The file as judged, to tell a change and to look at it after the write.
    virtual std::unique_ptr<RepairSubject> subject(DataFile& held, const FileFinding& finding) const = 0;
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

    virtual std::string backupNameFor(const std::string& name) const = 0;
    // A backup's name without ".$$$" names a file of this kind (by its
    // extension). The table's own kind answers false: it is what a backup
    // is of when no other kind claims it.
    virtual bool claimsBackupStem(const std::string& stem) const = 0;
    // The bytes a repair of this kind may have written in `backup`'s file
    // (a table's count and flags byte, and its autoincrement counters): a
    // restore passes over them when it looks whether the file was written
    // since its backup. Throws EInOutError when `backup` cannot be read.
    virtual std::vector<ByteSpan> rangesARepairWrites(DataFile& backup) const = 0;
    virtual const RestoreWords& restoreWords() const = 0;

    // ---- the words and the facts ----

    // The lines of a finding: its path and verdict, and what became of it.
    virtual std::vector<std::string> lines(const FileFinding& finding, RepairRun run, NameStyle style) const = 0;
    // A finding's JSON fields, "type" excluded, in their order.
    virtual void fields(const FileFinding& finding, RepairRun run, FactFields& out) const = 0;
    virtual const SummaryWords& summaryWords() const = 0;
    virtual const PlainWords& plainWords() const = 0;
    // A file's facts for a person, after its path: "записей в заголовке:
    // 12, фактически: 10".
    virtual std::string factsInWords(const FileFinding& finding) const = 0;
};

}  // namespace pelmark
