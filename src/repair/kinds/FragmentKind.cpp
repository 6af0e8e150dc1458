/*
 * Implements the fragment kind, which cuts a partial record off a table's end. look runs only when
 * cutting was asked for and the count kind did not pass the table over. Judge stores a
 * CuttableFragment result, with the file's size and header, as the finding's facts, and judgeHeld
 * repeats this on the held file. plan asks only under a lease and only through --cut-fragment;
 * where there was an end marker, it turns the fragment's first byte into the marker and cuts after
 * it. FragmentSubject compares size, header and tail to tell a change, and the journal side finds
 * the fragment again in a backup to tell a restore which byte and size a repair may have left.
 */
#include "repair/kinds/FragmentKind.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/findings/Failure.h"
#include "repair/findings/Words.h"
#include "repair/format/NameMatch.h"
#include "repair/format/TableHeader.h"
#include "repair/kinds/CountKind.h"
#include "repair/kinds/Fragment.h"
#include "repair/kinds/Kinds.h"
#include "repair/look/TableLook.h"

namespace pelmark {

namespace {

// The fragment kind's facts: the fragment, and the table it was judged in.
struct FragmentFacts : KindFacts {
    // The fragment as judged, with the file's size and header at that time; FragmentSubject
    // compares all three to tell a change.
    Fragment fragment;
    int64_t size = 0;
    TableHeader header;
};

const FragmentFacts& FactsOfFragment(const FileFinding& finding)
{
    return FactsOf<FragmentFacts>(finding);
}

// Judges the table's fragment into the finding: needs attention where one
// can be cut.
void Judge(FileFinding& finding, DataFile& table, const TableProbe& probe, int64_t size)
{
    // New facts every time, so judging again on the held file replaces the look's facts and never
    // merges with them.
    auto facts = std::make_shared<FragmentFacts>();
    facts->size = size;
    facts->header = probe.header;
    const std::optional<Fragment> fragment = probe.isTable ? CuttableFragment(table, probe, size) : std::nullopt;
    // Only a file that still probes as a table counts as judged. One without a cuttable fragment
    // needs no attention and has no repair.
    finding.judged = probe.isTable;
    finding.needsAttention = fragment.has_value();
    finding.repairable = fragment.has_value();
    if (fragment)
        facts->fragment = *fragment;
    finding.facts = std::move(facts);
}

// Where the table ends once the fragment is cut: after its last whole
// record, and the end marker where it had one.
Cut CutOf(const Fragment& fragment)
{
    Cut cut;
    // For example, start 1000, 40 fragment bytes and a marker: the file is 1041 bytes and the tail
    // 41. The new size is 1001, and the 40 bytes after the kept first byte are saved as cut.
    cut.newSize = fragment.start + (fragment.endMarker ? 1 : 0);
    const size_t kept = fragment.endMarker ? 1 : 0;
    cut.cutBytes.assign(fragment.tail.begin() + static_cast<std::ptrdiff_t>(kept), fragment.tail.end());
    return cut;
}

class FragmentSubject : public RepairSubject {
public:
    FragmentSubject(DataFile& table, const FragmentFacts& judged) : table_(table), judged_(judged) {}

    bool changedSinceJudged() override
    {
        const Judged now = JudgeOpenTable(table_);
        // A different size or header is a change, with no need to read further.
        if (now.size != judged_.size || now.probe.header.bytes != judged_.header.bytes)
            return true;
        const std::optional<Fragment> fragment = CuttableFragment(table_, now.probe, now.size);
        // The same size and header with no fragment, or with other tail bytes, is a change too.
        return !fragment || fragment->tail != judged_.fragment.tail;
    }

    AfterWrite lookAfterWrite(DataFile& now) override
    {
        const int64_t size = now.refreshSize();
        // Exactly the planned size means the cut holds, which is the default Settled.
        if (size == CutOf(judged_.fragment).newSize)
            return {};
        if (size == judged_.size)
            return {AfterWrite::State::Misplaced, {}};  // the cut never reached the disk
        // Any other size is neither the cut nor the old file, so it gives Wait.
        return {AfterWrite::State::Wait, {}};
    }

private:
    DataFile& table_;
    // A copy, not a reference: the subject keeps the judgement even if the finding changes later.
    const FragmentFacts judged_;
};

std::string BytesWords(int64_t bytes)
{
    return "обрывок записи в конце файла (" + std::to_string(bytes) + " байт)";
}

class FragmentKindImpl final : public DamageKind {
public:
    const char* id() const override { return "fragment"; }

    void look(TableAtHand& table, std::vector<FileFinding>& findings) const override
    {
        // Only where a cut was asked for: elsewhere the table's own line
        // tells of the fragment, and of the option.
        if (!table.policy.cutFragments || table.passOver)
            return;
        FileFinding finding = NewFinding(*this, table.path, table.path);
        try {
            finding.identity = table.reading.identity();
            Judge(finding, table.reading, table.probe, table.reading.size());
            // Only a fragment on a writable file, under a take policy other than Never, is taken
            // for repair.
            finding.writable = table.host.mayWrite(table.file);
            finding.take = finding.needsAttention && finding.writable && table.policy.take != TakePolicy::Never;
        } catch (const std::exception& e) {
            finding.failures.push_back(FailureOf(e, FailedWhile::Reading));
        }
        // A table with no cuttable fragment and no failure adds no finding.
        if (finding.needsAttention || !finding.failures.empty())
            findings.push_back(std::move(finding));
    }
    std::optional<FileFinding> lookAtNoTable(DataFile&, const std::string&) const override { return std::nullopt; }
    bool looksBesideTheTable() const override { return false; }

    HeldFile take(HostFiles& host, const FileRef& table, const FileFinding& finding) const override
    {
        // The table file is taken exactly as the count kind takes it, identity check included.
        return CountKind().take(host, table, finding);
    }

    void judgeHeld(HeldFile& held, FileFinding& finding) const override
    {
        const Judged now = JudgeOpenTable(*held.file);
        // Judge replaces the look's facts with ones read through the held handle.
        Judge(finding, *held.file, now.probe, now.size);
    }

    RepairPlan plan(const FileFinding& finding) const override
    {
        RepairPlan plan;
        // The caption is set before the early return, so a plan with no question still has one.
        plan.question.caption = "В конце базы данных обрывок записи";
        // A cut has no "only if the size is still S": it is offered only
        // where a lease keeps every other program from the file.
        if (!finding.repairable || finding.openCheck != OpenCheck::Lease)
            return plan;
        const Fragment& fragment = FactsOfFragment(finding).fragment;
        plan.question.text =
            JoinLines({finding.path, " ", "В конце файла обрывок записи: " + std::to_string(fragment.bytes) + " байт",
                       "Целых записей до него: " + std::to_string(fragment.records), " ",
                       "Копия файла, каким он был найден, будет сохранена рядом.", "Отрезать обрывок?"});
        // A general --yes does not answer this question; the cut needs its own option.
        plan.question.generalYes = false;
        plan.question.explicitOption = "--cut-fragment";
        // With a marker, the fragment's first byte is rewritten as the marker: before keeps its
        // old value, and after is kEndMarker.
        if (fragment.endMarker)
            plan.ranges.push_back({fragment.start, {fragment.tail.front()}, {kEndMarker}});
        // The cut then drops everything after that byte, or everything after the last record when
        // there was no marker.
        plan.cut = CutOf(fragment);
        return plan;
    }

    std::unique_ptr<RepairSubject> subject(HeldFile& held, const FileFinding& finding) const override
    {
        return std::make_unique<FragmentSubject>(*held.file, FactsOfFragment(finding));
    }

    std::string repairedText() const override { return "Обрывок записи отрезан."; }
    std::vector<std::string> repairedDetails(const FileFinding&) const override { return {}; }
    std::string tooDamagedText(const FileFinding&) const override
    {
        return "Обрывок записи можно отрезать только там, где видно, что файл не открыт другими программами. "
               "База данных не изменена.";
    }
    std::string unchangedText() const override { return CountKind().unchangedText(); }
    std::string replacedText() const override { return CountKind().replacedText(); }

    std::string backupNameFor(const std::string& name) const override { return BackupNameFor(name); }
    bool claimsBackupStem(const std::string&) const override { return false; }
    bool writesTheTable() const override { return true; }
    std::vector<ByteSpan> rangesARepairWrites(DataFile& backup) const override
    {
        // The end marker put right after the last whole record.
        const std::optional<Fragment> fragment = FragmentOfBackup(backup);
        if (!fragment)
            return {};
        // One byte at the fragment's start, where the marker is written; in the example above,
        // {1000, 1}.
        return {{fragment->start, 1}};
    }
    std::optional<int64_t> sizeARepairMayLeave(DataFile& backup) const override
    {
        const std::optional<Fragment> fragment = FragmentOfBackup(backup);
        if (!fragment)
            return std::nullopt;
        // The size the cut leaves, as the backup tells it: 1001 in the example above.
        return CutOf(*fragment).newSize;
    }
    const RestoreWords& restoreWords() const override { return CountKind().restoreWords(); }

    std::vector<std::string> lines(const FileFinding& finding, RepairRun, NameStyle style) const override
    {
        const Fragment& fragment = FactsOfFragment(finding).fragment;
        std::string line = ShownName(finding.path, style) + " — " + BytesWords(fragment.bytes);
        // A repaired line names the backup and a declined one says it was not cut; an error is
        // appended in either case.
        if (finding.repaired)
            line += " отрезан, копия: " + ShownName(finding.backup, style);
        else if (finding.declined)
            line += ", не отрезан";
        if (!finding.error.empty())
            line += " — " + ShownName(finding.error, style);
        return {line};
    }

    void fields(const FileFinding& finding, RepairRun, FactFields& out) const override
    {
        const Fragment& fragment = FactsOfFragment(finding).fragment;
        // fragment_bytes and records are always given; cut and backup appear only after a repair.
        out.path("path", finding.path).number("fragment_bytes", fragment.bytes).number("records", fragment.records);
        if (finding.repaired)
            out.flag("cut", true).path("backup", finding.backup);
        if (!finding.error.empty())
            out.text("error", finding.error);
    }

    const SummaryWords& summaryWords() const override
    {
        static const SummaryWords words{
            .jsonPrefix = "fragment_",
            .damagedWords = "обрывков записей",
            .repairedWords = "обрывков отрезано",
            .metrics = {{"pelmark_fragments_cut", "Fragments after a table's last record cut in this run.",
                         SummaryWords::Outcome::Repaired}}};
        return words;
    }

    const PlainWords& plainWords() const override
    {
        // The read-only, in-use and changed-while-asked marks are the count kind's, so both kinds
        // mark a table the same way.
        static const PlainWords words{.repaired = "отрезан",
                                      .tooDamaged = "не отрезан",
                                      .readOnlyMark = CountKind().plainWords().readOnlyMark,
                                      .inUse = CountKind().plainWords().inUse,
                                      .changedWhileAsked = CountKind().plainWords().changedWhileAsked,
                                      .askedAgain = "База данных изменилась, пока был открыт вопрос: числа обновлены."};
        return words;
    }

    std::string factsInWords(const FileFinding& finding) const override
    {
        return BytesWords(FactsOfFragment(finding).fragment.bytes);
    }
    std::string tooDamagedReason(const FileFinding&) const override { return plainWords().tooDamaged; }

private:
    static std::optional<Fragment> FragmentOfBackup(DataFile& backup)
    {
        const TableProbe probe = ProbeOpenTable(backup);
        // The backup is probed as a table. A backup that is no table, or that has no cuttable
        // fragment, gives none, so a restore passes over no byte and expects no cut size.
        return probe.isTable ? CuttableFragment(backup, probe, backup.size()) : std::nullopt;
    }
};

}  // namespace

const DamageKind& FragmentKind()
{
    static const FragmentKindImpl kind;
    return kind;
}

}  // namespace pelmark
