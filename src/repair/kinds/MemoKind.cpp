#include "repair/kinds/MemoKind.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/findings/Failure.h"
#include "repair/format/BackupTwins.h"
#include "repair/kinds/KindRules.h"
#include "repair/kinds/Kinds.h"
#include "repair/kinds/memo/MemoWords.h"
#include "repair/look/Neighbours.h"
#include "repair/look/TableLook.h"

#include <algorithm>

namespace pelmark {

namespace {

MemoFacts& Editable(FileFinding& finding)
{
    return EditableFacts<MemoFacts>(finding);
}

void SetVerdict(FileFinding& finding, const MemoVerdict& verdict)
{
    Editable(finding).verdict = verdict;
    finding.judged = verdict.judged();
    finding.needsAttention = verdict.needsAttention();
    finding.repairable = verdict.repairable();
    finding.lost = verdict.zeroFilled;
}

// The header's verdict, unless the whole file is zeros (holes read as
// zeros): then its memos are lost, whatever a header of zeros would say.
MemoVerdict JudgeMemo(DataFile& memo, const MemoFacts& facts, const unsigned char* header, size_t length)
{
    MemoVerdict verdict = JudgeMemoHeader(facts.file.kind, header, length, memo.size(), facts.tableVersion);
    if (length > 0 && std::all_of(header, header + length, [](unsigned char b) { return b == 0; }) &&
        memo.holdsOnlyZeros()) {
        MemoVerdict lost;
        lost.zeroFilled = true;
        lost.size = memo.size();
        return lost;
    }
    return verdict;
}

// A memo file's first bytes, where every field of its header lies.
std::vector<unsigned char> MemoHead(DataFile& memo)
{
    memo.refreshSize();
    std::vector<unsigned char> head(static_cast<size_t>(std::min<int64_t>(memo.size(), kMemoHeaderBytes)));
    memo.readBlock(0, head.data(), head.size());
    return head;
}

// Why a memo file must not be repaired, whoever asks; empty when nothing
// stands in the way. `memos` are all the memo files of its table.
std::optional<ERepairRefused> RefusalFor(const std::string& name, const std::string& path,
                                         const std::vector<CompanionFile>& memos, const FolderLook& folder)
{
    if (memos.size() > 1) {
        std::string names;
        for (const CompanionFile& m : memos)
            names += (names.empty() ? "" : ", ") + m.name;
        return ERepairRefused("У базы данных " + LeafPart(path) + " несколько мемо-файлов (" + names +
                                  "): по имени не понять, какой из них её, и по журналу их резервные копии было бы "
                                  "не отличить. Мемо-файл не изменён.",
                              ErrorCode::SeveralMemoFiles);
    }
    if (auto refusal = LineBreakRefusal(AbsolutePath(FolderPart(path)) + name,
                                        "Путь мемо-файла содержит перевод строки, и его резервную копию нельзя "
                                        "записать в REPORT.TXT одной строкой. Мемо-файл не изменён."))
        return refusal;
    const std::string table = TableWithTheBackupNameOf(folder.entries, name);
    if (!table.empty())
        return ERepairRefused("Резервная копия мемо-файла " + name + " получила бы имя " + CompanionBackupNameFor(name) +
                                  ", как у базы данных " + table + ". Мемо-файл не изменён.",
                              ErrorCode::BackupTwin);
    return std::nullopt;
}

// Whether a memo file that needs attention is taken for writing and asked
// about: as a table, whoever may write it and wants it; pelmark-check
// --repair only those it can repair.
bool WillTake(const LookPolicy& policy, const FileFinding& finding)
{
    if (!finding.needsAttention || finding.lost || !finding.writable || !finding.failures.empty())
        return false;
    return TakenUnder(policy, finding.repairable);
}

// A crash that leaves a wrong count in the table often leaves the memo
// file's next free block behind its end too, and the next memo written
// then lands on old ones. One read of the header tells.
void LookAtMemo(TableAtHand& table, const std::vector<CompanionFile>& memos, FileFinding& finding)
{
    // A copy: setting the verdict puts new facts in the finding, and the
    // old ones go.
    const MemoFacts facts = FactsOf<MemoFacts>(finding);
    const FileRef file = table.file.sibling(facts.file.name);
    try {
        const std::unique_ptr<DataFile> opened = table.host.openFile(file, OpenMode::ReadOnly);
        finding.identity = opened->identity();
        unsigned char header[kMemoHeaderBytes] = {};
        const size_t length = static_cast<size_t>(std::min<int64_t>(opened->size(), sizeof header));
        opened->readBlock(0, header, length);
        SetVerdict(finding, JudgeMemo(*opened, facts, header, length));
        finding.readOnlyMark = (opened->permissions() & 0222) == 0;
        if (finding.needsAttention) {
            MarkWhoMayWrite(finding, table, file, opened->permissions());
            const std::optional<ERepairRefused> refusal =
                finding.writable ? RefusalFor(facts.file.name, table.path, memos, table.neighbours.folder())
                                 : std::nullopt;
            if (refusal)
                finding.failures.push_back(FailureOf(*refusal, FailedWhile::Reading));
            finding.take = WillTake(table.policy, finding);
            if (!finding.take)
                LookForOtherOpens(table.host, *opened, finding);
        }
        opened->close();
    } catch (const std::exception& e) {
        // Not a header that cannot be used: a file that could not be read,
        // told as its own error.
        SetVerdict(finding, MemoVerdict{});
        finding.failures.push_back(FailureOf(e, FailedWhile::Reading));
    }
}

class MemoSubject : public RepairSubject {
public:
    MemoSubject(DataFile& memo, const MemoFacts& judged, std::vector<unsigned char> written)
        : memo_(memo), judged_(judged), written_(std::move(written))
    {
    }

    bool changedSinceJudged() override
    {
        return memo_.refreshSize() != judged_.verdict.size || MemoHead(memo_) != judged_.head;
    }

    AfterWrite lookAfterWrite(DataFile& memo) override
    {
        const std::vector<unsigned char> head = MemoHead(memo);
        const MemoVerdict now =
            JudgeMemoHeader(judged_.file.kind, head.data(), head.size(), memo.size(), judged_.tableVersion);
        if (!now.needsAttention())
            return {};
        const bool asJudged = head.size() >= 4 && judged_.head.size() >= 4 &&
                              std::equal(judged_.head.begin(), judged_.head.begin() + 4, head.begin());
        if (asJudged && memo.size() == judged_.verdict.size && !std::equal(written_.begin(), written_.end(), head.begin()))
            return {AfterWrite::State::Misplaced, {}};
        if (head.size() < 4 || !std::equal(written_.begin(), written_.end(), head.begin()) || !now.repairable())
            return {AfterWrite::State::Wait, {}};
        const auto field = NextFreeBlockField(judged_.file.kind, static_cast<uint32_t>(now.blocksBySize));
        AfterWrite mend{AfterWrite::State::Rewrite, {{0, written_, {field.begin(), field.end()}}}};
        written_.assign(field.begin(), field.end());
        return mend;
    }

private:
    DataFile& memo_;
    const MemoFacts judged_;
    std::vector<unsigned char> written_;
};


// The next free block a repair writes: the file's size in blocks.
std::vector<unsigned char> NextFreeBlock(const MemoFacts& facts)
{
    const auto field = NextFreeBlockField(facts.file.kind, static_cast<uint32_t>(facts.verdict.blocksBySize));
    return {field.begin(), field.end()};
}

class Memo final : public DamageKind {
public:
    const char* id() const override { return "memo"; }

    void look(TableAtHand& table, std::vector<FileFinding>& findings) const override
    {
        const std::vector<CompanionFile> memos = table.neighbours.companions().memoFilesOf(table.file.leafName());
        for (const CompanionFile& memo : memos) {
            FileFinding finding = NewFinding(*this, FolderPart(table.path) + memo.name, table.path);
            auto facts = std::make_shared<MemoFacts>();
            facts->file = memo;
            facts->tableVersion = table.probe.header.version();
            finding.facts = std::move(facts);
            if (!memo.regular) {
                // Its target may be anyone's file, a FIFO would hang the
                // read: told of, left alone.
                finding.notRegular = true;
                finding.writable = false;
                finding.userMayWrite = false;
            } else {
                LookAtMemo(table, memos, finding);
            }
            findings.push_back(std::move(finding));
        }
    }

    std::optional<FileFinding> lookAtNoTable(DataFile&, const std::string&) const override { return std::nullopt; }
    bool looksBesideTheTable() const override { return true; }

    // While another program holds the table (code 32), it may be writing
    // memos: the memo file is left alone. Both are held through the
    // question and the rewrite.
    HeldFile take(HostFiles& host, const FileRef& table, const FileFinding& finding) const override
    {
        return TakeBesideItsTable(host, table, finding);
    }

    void judgeHeld(HeldFile& heldFile, FileFinding& finding) const override
    {
        DataFile& held = *heldFile.file;
        std::vector<unsigned char> head = MemoHead(held);
        const MemoFacts& facts = FactsOf<MemoFacts>(finding);
        SetVerdict(finding, JudgeMemo(held, facts, head.data(), head.size()));
        Editable(finding).head = std::move(head);
    }

    RepairPlan plan(const FileFinding& finding) const override
    {
        // A header that cannot be used has no numbers to ask with.
        const MemoFacts& facts = FactsOf<MemoFacts>(finding);
        const MemoVerdict& v = facts.verdict;
        RepairPlan plan;
        plan.question.caption = DamagedMemoCaption();
        if (!v.repairable())
            return plan;
        plan.question.text = DamagedMemoQuestion(finding.path, v.nextFreeBlock, v.blocksBySize);
        plan.ranges.push_back({0, {facts.head.begin(), facts.head.begin() + 4}, NextFreeBlock(facts)});
        return plan;
    }

    std::unique_ptr<RepairSubject> subject(HeldFile& held, const FileFinding& finding) const override
    {
        const MemoFacts& facts = FactsOf<MemoFacts>(finding);
        return std::make_unique<MemoSubject>(*held.file, facts, NextFreeBlock(facts));
    }

    std::string repairedText() const override { return MemoRepairedText(); }
    std::vector<std::string> repairedDetails(const FileFinding&) const override { return {}; }
    std::string tooDamagedText(const FileFinding& finding) const override { return MemoTooDamagedWords(finding); }
    std::string unchangedText() const override { return "Мемо-файл не изменён."; }
    std::string replacedText() const override { return "Мемо-файл был подменён другим файлом во время восстановления."; }

    std::string backupNameFor(const std::string& name) const override { return CompanionBackupNameFor(name); }
    bool claimsBackupStem(const std::string& stem) const override { return IsMemoFileName(stem); }
    bool writesTheTable() const override { return false; }
    std::vector<ByteSpan> rangesARepairWrites(DataFile&) const override { return {{0, 4}}; }
    std::optional<int64_t> sizeARepairMayLeave(DataFile&) const override { return std::nullopt; }

    const RestoreWords& restoreWords() const override { return MemoRestoreWords(); }

    std::vector<std::string> lines(const FileFinding& finding, RepairRun run, NameStyle style) const override
    {
        return MemoLines(finding, run, style);
    }
    void fields(const FileFinding& finding, RepairRun run, FactFields& out) const override
    {
        MemoFields(finding, run, out);
    }
    const SummaryWords& summaryWords() const override { return MemoSummaryWords(); }
    const PlainWords& plainWords() const override { return MemoPlainWords(); }
    std::string tooDamagedReason(const FileFinding&) const override { return plainWords().tooDamaged; }
    std::string factsInWords(const FileFinding& finding) const override { return MemoFactsInWords(finding); }
};

}  // namespace

const DamageKind& MemoKind()
{
    static const Memo kind;
    return kind;
}

}  // namespace pelmark
