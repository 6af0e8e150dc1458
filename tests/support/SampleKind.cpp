/*
 * Defines two test damage kinds built on one idea: four bytes reading BAD! need attention, and a
 * repair writes GOOD over them. Sample looks for a companion file with the table's stem and a .smp
 * extension, judges its first five bytes and backs up the companion. SampleInTable judges four
 * bytes at kSampleTableOffset inside the table itself and backs up the table. Each kind judges on
 * the look, judges again once the file is held, and gives the repair a subject that compares the
 * held file's bytes and size with the judged facts.
 */
#include "support/SampleKind.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/findings/Failure.h"
#include "repair/findings/Words.h"
#include "repair/format/BackupTwins.h"
#include "repair/format/NameMatch.h"
#include "repair/kinds/CountKind.h"
#include "repair/kinds/KindRules.h"
#include "repair/kinds/Kinds.h"
#include "repair/look/Neighbours.h"
#include "repair/look/TableLook.h"

#include <algorithm>

namespace pelmark::test {

namespace {

struct SampleFacts : KindFacts {
    std::string head;  // the first five bytes, or fewer
    int64_t size = 0;
};

// The size is refreshed first so the read follows the file as it is now. A file shorter than five
// bytes gives a shorter head, and an empty file gives an empty one.
std::string Head(DataFile& file)
{
    file.refreshSize();
    std::string head(static_cast<size_t>(std::min<int64_t>(file.size(), 5)), '\0');
    file.readBlock(0, head.data(), head.size());
    return head;
}

void Judge(FileFinding& finding, std::string head, int64_t size)
{
    auto facts = std::make_shared<SampleFacts>();
    facts->head = std::move(head);
    facts->size = size;
    finding.judged = true;
    // For example, a head of BAD!X needs attention and is not repairable. A four-byte file holding
    // BAD! is repairable, since it has no fifth byte. A head of BA does not match the four bytes,
    // so it is healthy.
    finding.needsAttention = facts->head.compare(0, 4, "BAD!") == 0;
    finding.repairable = facts->head.size() < 5 || facts->head[4] != 'X';
    finding.facts = std::move(facts);
}

class Subject : public RepairSubject {
public:
    Subject(DataFile& file, const SampleFacts& judged) : file_(file), judged_(judged) {}
    // judged_ is a copy of the facts, so a change means any difference in the first five bytes, or
    // in the size, since judging.
    bool changedSinceJudged() override { return Head(file_) != judged_.head || file_.size() != judged_.size; }
    AfterWrite lookAfterWrite(DataFile&) override { return {}; }

private:
    DataFile& file_;
    const SampleFacts judged_;
};

// These are the lines a restore reports and the question asked before overwriting a changed file;
// restoreWords below passes them on.
std::vector<std::string> Restored(const std::string& name, const std::string& folder)
{
    return {"Образец восстановлен из резервной копии.", " ", "Образец: " + name, "В пути: " + folder};
}

std::vector<std::string> Overwritten(const std::string& name, const std::string& folder)
{
    return {"Образец " + name + " в пути " + folder + " изменён после создания резервной копии.",
            "Восстановить его из резервной копии?"};
}

class Sample final : public DamageKind {
public:
    const char* id() const override { return "sample"; }

    void look(TableAtHand& table, std::vector<FileFinding>& findings) const override
    {
        const std::string tableName = table.file.leafName();
        const std::string stem = tableName.substr(0, tableName.rfind('.'));
        // The companion is matched without regard to case in the folder listing the walk already
        // holds. When there is none, no finding is made at all.
        const std::string name = FileNamedIgnoringCase(table.neighbours.folder().entries, stem + ".smp");
        if (name.empty())
            return;
        // The finding's path is the companion's; its table path is the table's.
        FileFinding finding = NewFinding(*this, FolderPart(table.path) + name, table.path);
        const FileRef file = table.file.sibling(name);
        try {
            const std::unique_ptr<DataFile> opened = table.host.openFile(file, OpenMode::ReadOnly);
            // The identity is kept so that a later take can check it holds the same file.
            finding.identity = opened->identity();
            Judge(finding, Head(*opened), opened->size());
            opened->close();
            if (finding.needsAttention) {
                // The host is asked about writing only when the policy takes nothing; under any
                // other policy the file counts as writable.
                finding.writable = table.policy.take != TakePolicy::Never || table.host.mayWrite(file);
                finding.take = finding.writable && TakenUnder(table.policy, finding.repairable);
            }
        } catch (const std::exception& e) {
            // A failed read is recorded on the finding rather than thrown, and the finding is
            // still reported.
            finding.failures.push_back(FailureOf(e, FailedWhile::Reading));
        }
        findings.push_back(std::move(finding));
    }

    std::optional<FileFinding> lookAtNoTable(DataFile&, const std::string&) const override { return std::nullopt; }
    bool looksBesideTheTable() const override { return true; }

    HeldFile take(HostFiles& host, const FileRef& table, const FileFinding& finding) const override
    {
        return TakeBesideItsTable(host, table, finding);
    }

    void judgeHeld(HeldFile& held, FileFinding& finding) const override
    {
        // Judges again from the held file, so the question and the plan rest on bytes read under
        // the hold.
        Judge(finding, Head(*held.file), held.file->size());
    }

    RepairPlan plan(const FileFinding& finding) const override
    {
        const std::string& head = FactsOf<SampleFacts>(finding).head;
        RepairPlan plan;
        plan.question = {"Образец испорчен", JoinLines({finding.path, " ", "Восстановить образец?"})};
        // The range carries the old bytes as judged and the new ones. Only a finding whose head
        // starts with BAD! needs attention, so here head holds at least four bytes.
        plan.ranges.push_back({0, {head.begin(), head.begin() + 4}, {'G', 'O', 'O', 'D'}});
        return plan;
    }

    std::unique_ptr<RepairSubject> subject(HeldFile& held, const FileFinding& finding) const override
    {
        return std::make_unique<Subject>(*held.file, FactsOf<SampleFacts>(finding));
    }

    std::string repairedText() const override { return "Образец исправлен!"; }
    std::vector<std::string> repairedDetails(const FileFinding&) const override { return {}; }
    std::string tooDamagedText(const FileFinding&) const override { return "Образец слишком сильно повреждён..."; }
    std::string unchangedText() const override { return "Образец не изменён."; }
    std::string replacedText() const override { return "Образец был подменён другим файлом во время восстановления."; }

    std::string backupNameFor(const std::string& name) const override { return CompanionBackupNameFor(name); }
    bool claimsBackupStem(const std::string& stem) const override
    {
        // For example, a.smp (five characters) is claimed, while a bare .smp is not, nor is a.dbf.
        return stem.size() > 4 && EqualsIgnoringAsciiCase(std::string_view(stem).substr(stem.size() - 4), ".smp");
    }
    // Only the companion is written, never the table.
    bool writesTheTable() const override { return false; }
    // The repair writes the four bytes at offset 0, the same span as the plan's range.
    std::vector<ByteSpan> rangesARepairWrites(DataFile&) const override { return {{0, 4}}; }
    std::optional<int64_t> sizeARepairMayLeave(DataFile&) const override { return std::nullopt; }

    const RestoreWords& restoreWords() const override
    {
        static const RestoreWords words{.what = "Образец",
                                        .whom = "образец",
                                        .ofWhom = "образца",
                                        .atWhom = "У образца",
                                        .wasReplaced = "Образец был заменён",
                                        .onlyTheOwner = "Восстановить образец может только его владелец",
                                        .restoredLines = Restored,
                                        .overwriteLines = Overwritten};
        return words;
    }

    std::vector<std::string> lines(const FileFinding& finding, RepairRun, NameStyle style) const override
    {
        // A repaired file names its backup; otherwise repairable picks damaged or too damaged. Any
        // error is appended after that.
        std::string line = ShownName(finding.path, style) + " — образец";
        if (finding.judged)
            line += finding.repaired ? ": восстановлен, копия: " + ShownName(finding.backup, style)
                    : finding.repairable ? ": повреждён"
                                         : ": слишком сильно повреждён";
        if (!finding.error.empty())
            line += " — " + ShownName(finding.error, style);
        return {line};
    }

    void fields(const FileFinding& finding, RepairRun, FactFields& out) const override
    {
        out.path("path", finding.path).path("table", finding.tablePath);
        // The same three cases as in lines(), as machine-readable fields; the backup is listed
        // only once repaired.
        out.text("verdict", finding.repaired ? "repaired" : finding.repairable ? "damaged" : "too_damaged");
        if (finding.repaired)
            out.path("backup", finding.backup);
        if (!finding.error.empty())
            out.text("error", finding.error);
    }

    const SummaryWords& summaryWords() const override
    {
        static const SummaryWords words{
            .jsonPrefix = "sample_",
            .damagedWords = "образцов с ошибкой",
            .repairedWords = "образцов восстановлено",
            .metrics = {{"pelmark_sample_damaged", "Samples left damaged.", SummaryWords::Outcome::Left}}};
        return words;
    }

    const PlainWords& plainWords() const override
    {
        static const PlainWords words{.repaired = "исправлен",
                                      .tooDamaged = "слишком сильно повреждён",
                                      .readOnlyMark = "помечен только для чтения",
                                      .inUse = "открыт другой программой",
                                      .changedWhileAsked = "изменялся, пока был открыт вопрос",
                                      .askedAgain = "Образец изменился, пока был открыт вопрос: числа обновлены."};
        return words;
    }

    std::string factsInWords(const FileFinding&) const override { return "образец"; }
    std::string tooDamagedReason(const FileFinding&) const override { return plainWords().tooDamaged; }
};

// The variant in the table: the same words, its own file.
struct TableMarkFacts : KindFacts {
    std::string mark;  // bytes 16-19 of the header, as judged
    int64_t size = 0;
};

std::string MarkOf(DataFile& table)
{
    table.refreshSize();
    std::string mark(4, '\0');
    // A table too short to hold the four bytes keeps four NUL bytes, which never equal BAD!, so it
    // is judged healthy.
    if (table.size() >= kSampleTableOffset + 4)
        table.readBlock(kSampleTableOffset, mark.data(), mark.size());
    return mark;
}

void JudgeMark(FileFinding& finding, std::string mark, int64_t size)
{
    auto facts = std::make_shared<TableMarkFacts>();
    facts->mark = std::move(mark);
    facts->size = size;
    finding.judged = true;
    finding.needsAttention = facts->mark == "BAD!";
    finding.repairable = true;
    finding.facts = std::move(facts);
}

class MarkSubject : public RepairSubject {
public:
    MarkSubject(DataFile& table, const TableMarkFacts& judged) : table_(table), judged_(judged) {}
    // Only its own bytes and the size: another kind's bytes in the same
    // header are that kind's.
    bool changedSinceJudged() override { return MarkOf(table_) != judged_.mark || table_.size() != judged_.size; }
    AfterWrite lookAfterWrite(DataFile&) override { return {}; }

private:
    DataFile& table_;
    const TableMarkFacts judged_;
};

class SampleInTable final : public DamageKind {
public:
    const char* id() const override { return "sample_table"; }
    void look(TableAtHand& table, std::vector<FileFinding>& findings) const override
    {
        // Both the finding's path and its table path are the table's own.
        FileFinding finding = NewFinding(*this, table.path, table.path);
        finding.identity = table.reading.identity();
        try {
            // The walk's own descriptor: still open after the table's own
            // kind has looked.
            JudgeMark(finding, MarkOf(table.reading), table.reading.size());
            finding.take = finding.needsAttention && table.policy.take != TakePolicy::Never;
        } catch (const std::exception& e) {
            finding.failures.push_back(FailureOf(e, FailedWhile::Reading));
        }
        // Unlike Sample, a healthy table adds no finding, so only damage or a failed read is
        // reported.
        if (finding.needsAttention || !finding.failures.empty())
            findings.push_back(std::move(finding));
    }
    std::optional<FileFinding> lookAtNoTable(DataFile&, const std::string&) const override { return std::nullopt; }
    bool looksBesideTheTable() const override { return true; }

    HeldFile take(HostFiles& host, const FileRef& table, const FileFinding& finding) const override
    {
        HeldFile held;
        held.file = host.openFile(table, OpenMode::ReadWrite);
        // A different identity means the file at this path was replaced after it was looked at,
        // and that is reported as a sharing violation.
        if (held.file->identity() != finding.identity)
            throw EInOutError(io_code::kSharingViolation);
        return held;
    }
    void judgeHeld(HeldFile& held, FileFinding& finding) const override
    {
        JudgeMark(finding, MarkOf(*held.file), held.file->size());
    }
    RepairPlan plan(const FileFinding& finding) const override
    {
        const std::string& mark = FactsOf<TableMarkFacts>(finding).mark;
        RepairPlan plan;
        plan.question = {"Образец в таблице испорчен", JoinLines({finding.path, " ", "Восстановить образец в таблице?"})};
        // The old bytes are the whole four-byte mark as judged.
        plan.ranges.push_back({kSampleTableOffset, {mark.begin(), mark.end()}, {'G', 'O', 'O', 'D'}});
        return plan;
    }
    std::unique_ptr<RepairSubject> subject(HeldFile& held, const FileFinding& finding) const override
    {
        return std::make_unique<MarkSubject>(*held.file, FactsOf<TableMarkFacts>(finding));
    }
    std::string repairedText() const override { return "Образец в таблице исправлен!"; }
    std::vector<std::string> repairedDetails(const FileFinding&) const override { return {}; }
    std::string tooDamagedText(const FileFinding&) const override { return "Образец в таблице слишком сильно повреждён..."; }
    std::string unchangedText() const override { return "База данных не изменена."; }
    std::string replacedText() const override { return "Файл базы данных был подменён другим файлом во время восстановления."; }
    // The backup takes the table's own backup name, and this kind claims no stem.
    std::string backupNameFor(const std::string& name) const override { return BackupNameFor(name); }
    bool claimsBackupStem(const std::string&) const override { return false; }
    bool writesTheTable() const override { return true; }
    std::vector<ByteSpan> rangesARepairWrites(DataFile&) const override { return {{kSampleTableOffset, 4}}; }
    std::optional<int64_t> sizeARepairMayLeave(DataFile&) const override { return std::nullopt; }
    // Restore wording comes from CountKind and plain words from SampleKind, so the two kinds read
    // alike to the user.
    const RestoreWords& restoreWords() const override { return CountKind().restoreWords(); }

    std::vector<std::string> lines(const FileFinding& finding, RepairRun, NameStyle style) const override
    {
        std::string line = ShownName(finding.path, style) + " — образец в таблице";
        if (finding.judged)
            line += finding.repaired ? ": восстановлен, копия: " + ShownName(finding.backup, style) : ": повреждён";
        if (!finding.error.empty())
            line += " — " + ShownName(finding.error, style);
        return {line};
    }
    void fields(const FileFinding& finding, RepairRun, FactFields& out) const override
    {
        out.path("path", finding.path).text("verdict", finding.repaired ? "repaired" : "damaged");
        if (finding.repaired)
            out.path("backup", finding.backup);
        if (!finding.error.empty())
            out.text("error", finding.error);
    }
    const SummaryWords& summaryWords() const override
    {
        static const SummaryWords words{.jsonPrefix = "sample_table_",
                                        .damagedWords = "образцов в таблицах с ошибкой",
                                        .repairedWords = "образцов в таблицах восстановлено",
                                        .metrics = {}};
        return words;
    }
    const PlainWords& plainWords() const override { return SampleKind().plainWords(); }
    std::string factsInWords(const FileFinding&) const override { return "образец в таблице"; }
    std::string tooDamagedReason(const FileFinding&) const override { return plainWords().tooDamaged; }
};

}  // namespace

const DamageKind& SampleKind()
{
    // One instance of each kind for the process. FakeScanView tells kinds apart by address, and
    // these two land in its other-kind lists.
    static const Sample kind;
    return kind;
}

const DamageKind& SampleTableKind()
{
    static const SampleInTable kind;
    return kind;
}

}  // namespace pelmark::test
