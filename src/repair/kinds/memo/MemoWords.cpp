/*
 * Turns a memo file's judged facts (MemoFacts and its MemoVerdict) into Russian text and keyed
 * fields, as CountWords does for tables. A verdict falls into one of these states: not a regular
 * file, zero-filled, readable header, judged but unreadable, or not judged. MemoLines, MemoFields,
 * MemoFactsInWords and MemoTooDamagedWords each branch on these states. The question, box texts
 * and static word sets serve the repair prompt, the summary and the restore.
 */
#include "repair/kinds/memo/MemoWords.h"

#include "platform/Errors.h"
#include "repair/findings/NameText.h"
#include "repair/findings/Words.h"
#include "repair/format/BackupTwins.h"
#include "repair/kinds/Kinds.h"

namespace pelmark {

// Compares the header's next free block with the block count from the file size, and names the
// backup that will sit beside it. With no '/' in the path, rfind gives npos, npos + 1 wraps to 0,
// and the whole path is used as the leaf.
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

std::vector<std::string> MemoRestored(const std::string& name, const std::string& folder)
{
    return {"Мемо-файл успешно восстановлен из резервной копии.", " ", "Мемо-файл: " + name, "В пути: " + folder};
}

std::vector<std::string> MemoOverwritten(const std::string& name, const std::string& folder)
{
    return {"Мемо-файл " + name + " в пути " + folder + " изменён после создания резервной копии.",
            "Всё, что записано в него с тех пор, будет потеряно.", " ", "Восстановить его из резервной копии?"};
}

// Repaired wins over every verdict. A readable header means "damaged". A judged file that is
// neither readable nor zero-filled is "unreadable". An unjudged one is "error".
const char* VerdictName(const FileFinding& finding, const MemoVerdict& v)
{
    return finding.repaired ? "repaired"
           : v.readable     ? "damaged"
           : v.zeroFilled   ? "zero_filled"
           : v.judged()     ? "unreadable"
                            : "error";
}

}  // namespace

// A non-regular file ends after its facts. A readable header adds either the backup name or the
// warning that new memos overwrite old ones. Read-only hints are shown only while unrepaired, with
// the mark taking precedence over unwritability.
std::vector<std::string> MemoLines(const FileFinding& finding, RepairRun run, NameStyle style)
{
    std::string line = ShownName(finding.path, style) + kSeparator + MemoFactsInWords(finding);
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

// Numbers depend on the verdict. A zero-filled file gets only its size, and a readable one gets
// the header's block numbers. An unreadable one gets its problem text and, when there is no
// failure text, the unusable-header code.
void MemoFields(const FileFinding& finding, RepairRun, FactFields& out)
{
    const MemoFacts& facts = FactsOf<MemoFacts>(finding);
    const MemoVerdict& v = facts.verdict;
    out.path("path", finding.path).path("table", finding.tablePath);
    if (finding.notRegular) {
        out.text("kind", KindName(facts.file.kind)).text("verdict", "not_regular");
        return;
    }
    out.text("kind", KindName(facts.file.kind)).text("verdict", VerdictName(finding, v));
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
    // The keys never clash. A judged file's failure goes under repair_error, because "error" may
    // already hold its header problem. An unjudged file's failure goes under "error".
    if (!finding.error.empty())
        out.text(v.judged() ? "repair_error" : "error", finding.error);
}

// Checked in order: not regular, not judged (bare word), zero-filled, unreadable header with its
// problem, then the two block numbers.
std::string MemoFactsInWords(const FileFinding& finding)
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

// A problem text is quoted only for an unreadable header that has one; otherwise the general
// too-damaged box text is used.
std::string MemoTooDamagedWords(const FileFinding& finding)
{
    const MemoVerdict& v = FactsOf<MemoFacts>(finding).verdict;
    if (v.zeroFilled)
        return "Мемо-файл заполнен нулевыми байтами: мемо-записи потеряны, восстанавливать нечего. "
               "Мемо-файл не изменён.";
    if (!v.readable && !v.problem.empty())
        return "Мемо-файл слишком сильно повреждён: " + v.problem + ".";
    return MemoTooDamagedText();
}

// Built once on first call. There is no too-damaged metric here, only left, repaired and lost.
const SummaryWords& MemoSummaryWords()
{
    static const SummaryWords words{
        .jsonPrefix = "memo_",
        .damagedWords = "мемо-файлов с ошибкой",
        .repairedWords = "мемо-файлов восстановлено",
        .metrics = {{"pelmark_memo_damaged", "Memo files left with a damaged or unreadable header after the run.",
                     SummaryWords::Outcome::Left},
                    {"pelmark_memo_repaired", "Memo files repaired in this run.", SummaryWords::Outcome::Repaired},
                    {"pelmark_memo_lost",
                     "Memo files of zero bytes only: their memos are gone. Counted among the damaged too.",
                     SummaryWords::Outcome::Lost}}};
    return words;
}

const PlainWords& MemoPlainWords()
{
    static const PlainWords words{.repaired = "исправлен",
                                  .tooDamaged = "слишком сильно повреждён",
                                  .readOnlyMark = "помечен только для чтения",
                                  .inUse = "открыт другой программой",
                                  .changedWhileAsked = "изменялся, пока был открыт вопрос",
                                  .askedAgain = "Мемо-файл изменился, пока был открыт вопрос: числа обновлены."};
    return words;
}

// Gender-matched forms of the word for the restore boxes, plus the line builders MemoRestored and
// MemoOverwritten.
const RestoreWords& MemoRestoreWords()
{
    static const RestoreWords words{.what = "Мемо-файл",
                                    .whom = "мемо-файл",
                                    .ofWhom = "мемо-файла",
                                    .atWhom = "У мемо-файла",
                                    .wasReplaced = "Мемо-файл был заменён",
                                    .onlyTheOwner = "Восстановить мемо-файл может только его владелец",
                                    .restoredLines = MemoRestored,
                                    .overwriteLines = MemoOverwritten};
    return words;
}

}  // namespace pelmark
