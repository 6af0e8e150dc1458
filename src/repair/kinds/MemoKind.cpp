#include "repair/kinds/MemoKind.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/findings/Failure.h"
#include "repair/findings/Words.h"
#include "repair/format/BackupTwins.h"
#include "repair/kinds/Kinds.h"
#include "repair/look/Neighbours.h"
#include "repair/look/TableLook.h"

#include <algorithm>

namespace pelmark {

std::string DamagedMemoQuestion(const std::string& path, uint64_t nextFreeBlock, uint64_t blocksBySize)
{
    return JoinLines({path, " ", "Следующий свободный блок в заголовке: " + std::to_string(nextFreeBlock),
                      "Блоков по размеру файла: " + std::to_string(blocksBySize), " ",
                      "Без восстановления новые мемо-записи затрут старые.",
                      "Копия будет сохранена рядом: " + CompanionBackupNameFor(path.substr(path.rfind('/') + 1)), " ",
                      "Восстановить мемо-файл?"});
}

std::string DamagedMemoCaption()
{
    return "Мемо-файл испорчен";
}

std::string MemoRepairedText()
{
    return "Мемо-файл исправлен!";
}

std::string MemoTooDamagedText()
{
    return "Мемо-файл слишком сильно повреждён...";
}

namespace {

constexpr const char* kSeparator = " — ";

MemoFacts& Editable(FileFinding& finding)
{
    auto facts = std::make_shared<MemoFacts>(FactsOf<MemoFacts>(finding));
    finding.facts = facts;
    return *facts;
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
    if (AbsolutePath(FolderPart(path)).find_first_of("\r\n") != std::string::npos ||
        name.find_first_of("\r\n") != std::string::npos)
        return ERepairRefused("Путь мемо-файла содержит перевод строки, и его резервную копию нельзя записать в "
                              "REPORT.TXT одной строкой. Мемо-файл не изменён.",
                              ErrorCode::LineBreak);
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
    return policy.take == TakePolicy::Always || (policy.take == TakePolicy::RepairableOnly && finding.repairable);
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
        const bool marked = (opened->permissions() & 0222) == 0;
        finding.readOnlyMark = marked;
        if (finding.needsAttention) {
            finding.writable = !marked && (table.policy.take != TakePolicy::Never || table.host.mayWrite(file));
            finding.userMayWrite = marked ? table.host.rightsAllowWriting(file) : finding.writable;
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

std::vector<std::string> MemoRestored(const std::string& name, const std::string& folder)
{
    return {"Мемо-файл успешно восстановлен из резервной копии.", " ", "Мемо-файл: " + name, "В пути: " + folder};
}

std::vector<std::string> MemoOverwritten(const std::string& name, const std::string& folder)
{
    return {"Мемо-файл " + name + " в пути " + folder + " изменён после создания резервной копии.",
            "Всё, что записано в него с тех пор, будет потеряно.", " ", "Восстановить его из резервной копии?"};
}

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
    std::string tooDamagedText(const FileFinding& finding) const override
    {
        const MemoVerdict& v = FactsOf<MemoFacts>(finding).verdict;
        if (v.zeroFilled)
            return "Мемо-файл заполнен нулевыми байтами: мемо-записи потеряны, восстанавливать нечего. "
                   "Мемо-файл не изменён.";
        if (!v.readable && !v.problem.empty())
            return "Мемо-файл слишком сильно повреждён: " + v.problem + ".";
        return MemoTooDamagedText();
    }
    std::string unchangedText() const override { return "Мемо-файл не изменён."; }
    std::string replacedText() const override { return "Мемо-файл был подменён другим файлом во время восстановления."; }

    std::string backupNameFor(const std::string& name) const override { return CompanionBackupNameFor(name); }
    bool claimsBackupStem(const std::string& stem) const override { return IsMemoFileName(stem); }
    bool writesTheTable() const override { return false; }
    std::vector<ByteSpan> rangesARepairWrites(DataFile&) const override { return {{0, 4}}; }
    std::optional<int64_t> sizeARepairMayLeave(DataFile&) const override { return std::nullopt; }

    const RestoreWords& restoreWords() const override
    {
        static const RestoreWords words{"Мемо-файл",
                                        "мемо-файл",
                                        "мемо-файла",
                                        "У мемо-файла",
                                        "Мемо-файл был заменён",
                                        "Восстановить мемо-файл может только его владелец",
                                        MemoRestored,
                                        MemoOverwritten};
        return words;
    }

    std::vector<std::string> lines(const FileFinding& finding, RepairRun run, NameStyle style) const override
    {
        std::string line = ShownName(finding.path, style) + kSeparator + factsInWords(finding);
        if (finding.notRegular)
            return {line};
        if (FactsOf<MemoFacts>(finding).verdict.readable)
            line += kSeparator + (finding.repaired ? "мемо-файл восстановлен, копия: " + ShownName(finding.backup, style)
                                                   : std::string("новые записи затрут старые"));
        line += OpenElsewhereWords(finding, style);
        if (!finding.repaired && finding.readOnlyMark)
            line += ", помечен только для чтения; снимите пометку (chmod u+w), чтобы восстановить";
        else if (!finding.repaired && !finding.writable)
            line += run == RepairRun::Repairing ? ", только чтение: этот пользователь не может его восстановить"
                                                : ", только чтение";
        if (!finding.error.empty())
            line += kSeparator + ShownName(finding.error, style);
        return {line};
    }

    void fields(const FileFinding& finding, RepairRun, FactFields& out) const override
    {
        const MemoFacts& facts = FactsOf<MemoFacts>(finding);
        const MemoVerdict& v = facts.verdict;
        out.path("path", finding.path).path("table", finding.tablePath);
        if (finding.notRegular) {
            out.text("kind", KindName(facts.file.kind)).text("verdict", "not_regular");
            return;
        }
        out.text("kind", KindName(facts.file.kind))
            .text("verdict", finding.repaired ? "repaired"
                             : v.readable     ? "damaged"
                             : v.zeroFilled   ? "zero_filled"
                             : v.judged()     ? "unreadable"
                                              : "error");
        if (v.zeroFilled) {
            out.number("size", v.size);
        } else if (v.readable) {
            out.number("next_free_block", static_cast<int64_t>(v.nextFreeBlock))
                .number("block_size", v.blockSize)
                .number("size", v.size)
                .number("blocks_by_size", static_cast<int64_t>(v.blocksBySize));
        } else if (v.judged()) {
            out.text("error", v.problem);
            if (finding.error.empty())  // else the failure's own code follows
                out.text("error_code", ErrorCodeName(ErrorCode::UnusableHeader));
        }
        out.flag("writable", finding.userMayWrite).flag("read_only_mark", finding.readOnlyMark);
        if (finding.repaired)
            out.path("backup", finding.backup);
        if (!finding.error.empty())
            out.text(v.judged() ? "repair_error" : "error", finding.error);
    }

    const SummaryWords& summaryWords() const override
    {
        static const SummaryWords words{
            false,
            "memo_",
            "мемо-файлов с ошибкой",
            "мемо-файлов восстановлено",
            {{"pelmark_memo_damaged", "Memo files left with a damaged or unreadable header after the run.",
              SummaryWords::Outcome::Left},
             {"pelmark_memo_repaired", "Memo files repaired in this run.", SummaryWords::Outcome::Repaired},
             {"pelmark_memo_lost",
              "Memo files of zero bytes only: their memos are gone. Counted among the damaged too.",
              SummaryWords::Outcome::Lost}}};
        return words;
    }

    const PlainWords& plainWords() const override
    {
        static const PlainWords words{"исправлен",
                                      "слишком сильно повреждён",
                                      "помечен только для чтения",
                                      "открыт другой программой",
                                      "изменялся, пока был открыт вопрос",
                                      "Мемо-файл изменился, пока был открыт вопрос: числа обновлены."};
        return words;
    }

    std::string tooDamagedReason(const FileFinding&) const override { return plainWords().tooDamaged; }

    std::string factsInWords(const FileFinding& finding) const override
    {
        if (finding.notRegular)
            return "мемо-файл не обычный файл (ссылка, FIFO), не проверен";
        const MemoVerdict& v = FactsOf<MemoFacts>(finding).verdict;
        if (!v.judged())
            return "мемо-файл";
        if (v.zeroFilled)
            return "мемо-файл заполнен нулевыми байтами — мемо-записи потеряны";
        if (!v.readable)
            return "мемо-файл: заголовок не читается (" + v.problem + ")";
        return "мемо-файл: следующий свободный блок " + std::to_string(v.nextFreeBlock) + ", по размеру файла " +
               std::to_string(v.blocksBySize);
    }
};

}  // namespace

const DamageKind& MemoKind()
{
    static const Memo kind;
    return kind;
}

}  // namespace pelmark
