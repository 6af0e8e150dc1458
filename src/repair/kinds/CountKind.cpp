/*
 * Implements the record-count kind as one stateless object. look counts the records through the
 * read-only handle and stores the header figures and the shapefile's shape count in a finding. It
 * then accepts a healthy table, hands a damaged one to LookAtDamaged, or marks the table passed
 * over. take reopens the file read-write and refuses it if its identity differs from the judged
 * one. judgeHeld judges again through that handle and, when attention is needed, also judges the
 * autoincrement counters and a trailing fragment; the questions, words and fields come from the
 * Count* helpers.
 */
#include "repair/kinds/CountKind.h"

#include "platform/Errors.h"
#include "repair/findings/Failure.h"
#include "repair/format/NameMatch.h"
#include "repair/kinds/count/CountCounters.h"
#include "repair/kinds/count/CountRule.h"
#include "repair/kinds/count/CountShapes.h"
#include "repair/kinds/count/CountWords.h"
#include "repair/look/RecordCount.h"
#include "repair/look/TableLook.h"

namespace pelmark {

namespace {

class Count final : public DamageKind {
public:
    const char* id() const override { return "table"; }

    void look(TableAtHand& table, std::vector<FileFinding>& findings) const override
    {
        FileFinding finding = NewFinding(*this, table.path, table.path);
        // Kept so that take can tell whether another file has taken this path since the look.
        finding.identity = table.reading.identity();
        try {
            const RecordCount counted = CountRecords(table.reading, table.probe, table.reading.size());
            TableFacts shapes;
            shapes.shapes = ShapesOf(table);
            SetFacts(finding, table.probe, table.reading.size(), counted, shapes);
            // A healthy table is judged at once. A damaged one is judged further by LookAtDamaged;
            // when that returns false, no finding is kept, and passOver also makes the fragment
            // kind's look skip this table.
            if (!counted.verdict.damaged)
                finding.judged = true;
            else if (!LookAtDamaged(table, finding)) {
                table.passOver = true;
                return;
            }
        } catch (const std::exception& e) {
            // A told failure is recorded and the finding is still pushed. An untold one drops the
            // finding, unless it was already judged before the throw; then it is pushed without
            // the failure.
            if (FailureIsTold(table.host, table.file, table.policy)) {
                finding.failures.push_back(FailureOf(e, FailedWhile::Reading));
            } else if (!finding.judged) {
                table.passOver = true;
                return;
            }
        }
        // A verdict told at once, or kept for the view that takes it.
        finding.judged = finding.judged || finding.take;
        findings.push_back(std::move(finding));
    }

    std::optional<FileFinding> lookAtNoTable(DataFile& file, const std::string& path) const override
    {
        return LookAtLostTable(file, path);
    }
    bool looksBesideTheTable() const override { return false; }

    HeldFile take(HostFiles& host, const FileRef& table, const FileFinding& finding) const override
    {
        HeldFile held;
        held.file = host.openFile(table, OpenMode::ReadWrite);
        // The path now opens a different file than the one judged, so it is refused with a
        // sharing-violation error.
        if (held.file->identity() != finding.identity)
            throw EInOutError(io_code::kSharingViolation);  // replaced since it was judged
        return held;
    }

    void judgeHeld(HeldFile& heldFile, FileFinding& finding) const override
    {
        DataFile& held = *heldFile.file;
        const Judged now = JudgeOpenTable(held);
        // No longer a table: judged is cleared and the earlier facts are left as they were.
        if (!now.probe.isTable) {
            finding.judged = false;
            return;
        }
        // Starts from the earlier facts, so the companion index, memo and shape facts carry over;
        // only the counter overflow is cleared before SetFacts.
        TableFacts companions = TableFactsOf(finding);
        companions.counterOverflows.clear();
        SetFacts(finding, now.probe, now.size, now.counted, companions);
        finding.judged = true;
        // Counters and the fragment are judged only on the held file, and only when the fresh
        // figures still call for attention.
        if (finding.needsAttention) {
            JudgeCounters(held, finding, Editable(finding));
            JudgeFragment(held, now.probe, now.size, Editable(finding));
        }
    }

    RepairPlan plan(const FileFinding& finding) const override
    {
        RepairPlan plan;
        // The question comes first. An empty text means there is nothing to ask, and then no bytes
        // are planned.
        plan.question = CountQuestion(finding);
        if (!plan.question.text.empty())
            plan.ranges = CountRanges(finding);
        return plan;
    }

    std::unique_ptr<RepairSubject> subject(HeldFile& held, const FileFinding& finding) const override
    {
        return TableSubjectOf(*held.file, FactsOf<CountFacts>(finding));
    }

    std::string repairedText() const override { return TableRepairedText(); }
    std::vector<std::string> repairedDetails(const FileFinding& finding) const override
    {
        return CountRepairedDetails(finding);
    }
    std::string tooDamagedText(const FileFinding& finding) const override { return CountTooDamagedText(finding); }
    std::string unchangedText() const override { return "База данных не изменена."; }
    std::string replacedText() const override
    {
        return "Файл базы данных был подменён другим файлом во время восстановления.";
    }

    std::string backupNameFor(const std::string& name) const override { return BackupNameFor(name); }
    bool claimsBackupStem(const std::string&) const override { return false; }
    bool writesTheTable() const override { return true; }
    std::vector<ByteSpan> rangesARepairWrites(DataFile& backup) const override
    {
        return CountRangesARepairWrites(backup);
    }
    // The plan sets no cut, so there is no size for a restore to expect.
    std::optional<int64_t> sizeARepairMayLeave(DataFile&) const override { return std::nullopt; }
    const RestoreWords& restoreWords() const override { return CountRestoreWords(); }

    std::vector<std::string> lines(const FileFinding& finding, RepairRun run, NameStyle style) const override
    {
        return CountLines(finding, run, style);
    }
    void fields(const FileFinding& finding, RepairRun run, FactFields& out) const override
    {
        CountFields(finding, run, out);
    }
    const SummaryWords& summaryWords() const override { return CountSummaryWords(); }
    const PlainWords& plainWords() const override { return CountPlainWords(); }
    std::string factsInWords(const FileFinding& finding) const override { return CountFactsInWords(finding); }
    std::string tooDamagedReason(const FileFinding& finding) const override { return CountTooDamagedReason(finding); }
};

}  // namespace

const DamageKind& CountKind()
{
    // A function-local static: it is built once, on the first call, and kept for the program's
    // life.
    static const Count kind;
    return kind;
}

const TableFacts& TableFactsOf(const FileFinding& finding)
{
    // CountFacts derives from TableFacts, so the stored count facts are returned as their table
    // figures.
    return FactsOf<CountFacts>(finding);
}

}  // namespace pelmark
