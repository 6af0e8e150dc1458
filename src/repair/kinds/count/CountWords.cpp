/*
 * Turns a table's judged facts, taken through TableFactsOf, into Russian text and keyed fields.
 * CountLines builds the report line: the name, then CountFactsInWords (which appends
 * CountsBeside), then a verdict from VerdictText, with a second line listing index files.
 * CountFields emits the same facts under keys, led by VerdictKey's verdict. Lost tables skip the
 * verdict and most numbers, because their whole story is told by the lost-state sentence. The rest
 * builds the repair question and too-damaged texts. It also fills the static word sets that the
 * summary, plain messages and restore use for a table.
 */
#include "repair/kinds/count/CountWords.h"

#include "platform/Errors.h"
#include "repair/findings/Words.h"
#include "repair/kinds/Kinds.h"
#include "repair/kinds/count/CountCounters.h"

#include <optional>

namespace pelmark {

// Blank " " lines separate the blocks once JoinLines joins them. The .shx line appears only when
// shapes is set, and CountQuestion sets it only when the shape count differs from the actual
// record count.
std::string DamagedTableQuestion(const std::string& path, uint32_t headerCount, int64_t actual,
                                 std::optional<int64_t> shapes)
{
    std::vector<std::string> lines = {path, " ", "Количество записей в заголовке: " + std::to_string(headerCount),
                                      "Количество записей фактически: " + std::to_string(actual)};
    if (shapes)
        lines.push_back("Фигур в файле .shx: " + std::to_string(*shapes));
    lines.insert(lines.end(), {" ", "Восстановить базу данных?"});
    return JoinLines(lines);
}

std::string DamagedTableCaption()
{
    return "База данных испорчена";
}

std::string TableRepairedText()
{
    return "База данных исправлена!";
}

std::string TooDamagedText()
{
    return "База слишком сильно повреждена...";
}

namespace {

// Separates the parts of one report line in CountLines.
constexpr const char* kSeparator = " — ";

// Lines shown after a restore, reached through RestoreWords.restoredLines with the table's name
// and folder.
std::vector<std::string> TableRestored(const std::string& name, const std::string& folder)
{
    return {"База данных успешно востановлена из резервной копии.!", " ", "База данных: " + name + " ",
            "В пути: " + folder};
}

std::vector<std::string> TableOverwritten(const std::string& name, const std::string& folder)
{
    return {"База данных " + name + " в пути " + folder + " изменена после создания резервной копии.",
            "Всё, что записано в неё с тех пор, будет потеряно.", " ", "Восстановить её из резервной копии?"};
}

// Order decides the text. Repaired wins first. A counter overflow beats repairable: repairable
// with counterOverflows "ID" reads as the ID counter overflowing. A cuttable fragment is offered
// only when the table is not repairable.
std::string VerdictText(const FileFinding& finding, const TableFacts& facts)
{
    if (finding.repaired)
        return "восстановлена";
    if (!facts.counterOverflows.empty())
        return "не восстановить: счётчик поля " + facts.counterOverflows + " переполнится";
    if (facts.repairable)
        return "повреждена, можно восстановить";
    if (facts.cuttableFragment > 0)
        return "слишком сильно повреждена; отрезать обрывок: --cut-fragment";
    return "слишком сильно повреждена";
}

// "repairable", "too_damaged", "empty" or "zero_filled" (a lost table),
// "healthy" for a notice, or "error" for a table that was not judged
// damaged and is here because its check failed.
const char* LostKey(TableFacts::Lost lost)
{
    // Each lost state maps to its own key. No gives an empty string, which VerdictKey never uses,
    // since it calls this only for a lost table.
    switch (lost) {
    case TableFacts::Lost::Empty: return "empty";
    case TableFacts::Lost::ZeroFilled: return "zero_filled";
    case TableFacts::Lost::HeaderLost: return "header_lost";
    case TableFacts::Lost::RecordsLost: return "records_lost";
    case TableFacts::Lost::No: break;
    }
    return "";
}

// A lost state wins over everything. "healthy" needs a judged, undamaged table with no error text.
// So a judged undamaged table with an error, or any unjudged one, is "error". Only a judged
// damaged table gets repairable or too_damaged.
const char* VerdictKey(const FileFinding& finding, const TableFacts& facts)
{
    if (facts.lost != TableFacts::Lost::No)
        return LostKey(facts.lost);
    if (finding.judged && !facts.damaged && finding.error.empty())
        return "healthy";
    if (!finding.judged || !facts.damaged)
        return "error";
    return facts.repairable ? "repairable" : "too_damaged";
}

// What was counted beside the records, where there is anything:
// ", записей из нулевых байтов в конце файла: 3".
std::string CountsBeside(const TableFacts& facts)
{
    std::string text;
    if (facts.unfinishedBytes > 0)
        text += ", незавершённая запись в конце: " + std::to_string(facts.unfinishedBytes) + " байт";
    if (facts.zeroRecords > 0)
        text += ", записей из нулевых байтов в конце файла: " + std::to_string(facts.zeroRecords);
    // Bytes after a marker at the count that are those zero records (and a
    // marker after them) are told once, as the records.
    const bool onlyThoseRecords =
        facts.zeroRecords > 0 && facts.afterMarker <= facts.zeroRecords * facts.recordLength + 1;
    if (facts.afterMarker > 0 && !onlyThoseRecords)
        text += ", байт после маркера конца (не учтены): " + std::to_string(facts.afterMarker);
    if (facts.shapes) {
        text += ", фигур в .shx: " + std::to_string(facts.shapes->count());
        if (!facts.shapes->agree())
            text += " (в заголовке .shx: " +
                    (facts.shapes->byHeader >= 0 ? std::to_string(facts.shapes->byHeader) : std::string("—")) + ")";
    }
    return text;
}

// One object per companion file, holding its name as a path and its kind's name.
std::vector<FactFields> CompanionObjects(const std::vector<CompanionFile>& files)
{
    std::vector<FactFields> objects;
    for (const CompanionFile& file : files) {
        FactFields object;
        object.path("name", file.name).text("kind", KindName(file.kind));
        objects.push_back(std::move(object));
    }
    return objects;
}

}  // namespace

// "исправна" is added to an undamaged table only when the finding is a notice. The read-only mark
// takes precedence over plain unwritability, so only one hint is shown. An error text always comes
// last on the line.
std::vector<std::string> CountLines(const FileFinding& finding, RepairRun run, NameStyle style)
{
    const TableFacts& facts = TableFactsOf(finding);
    std::string line = ShownName(finding.path, style);
    if (const std::string counts = CountFactsInWords(finding); !counts.empty())
        line += kSeparator + counts;
    // A lost table's line ends with its lost-state sentence; no verdict or read-only hint follows.
    if (facts.lost == TableFacts::Lost::No && finding.judged) {
        if (!facts.damaged && finding.notice) {
            line += kSeparator;
            line += "исправна";
        }
        if (facts.damaged) {
            line += kSeparator;
            line += VerdictText(finding, facts);
            line += OpenElsewhereWords(finding, style);
            // The backup name and each raised autoincrement counter are shown only after a repair
            // actually happened.
            if (finding.repaired) {
                line += ", копия: " + ShownName(finding.backup, style);
                for (const TableFacts::CounterRaise& counter : facts.counters)
                    line += ", " + ShownName(CounterText(counter), style);
            }
            if (finding.readOnlyMark)
                line += ", помечена только для чтения; снимите пометку (chmod u+w), чтобы восстановить";
            else if (!facts.writable)
                line += run == RepairRun::Repairing ? ", только чтение: этот пользователь не может её восстановить"
                                                    : ", только чтение";
        }
    }
    if (!finding.error.empty()) {
        line += kSeparator;
        line += ShownName(finding.error, style);
    }
    std::vector<std::string> lines{line};
    // The index line appears only for a judged, damaged table that is not lost.
    if (finding.judged && facts.damaged && facts.lost == TableFacts::Lost::No && !facts.indexFiles.empty()) {
        std::string indexes;
        for (const CompanionFile& file : facts.indexFiles)
            indexes += (indexes.empty() ? "" : ", ") + ShownName(file.name, style);
        lines.push_back("  индексы: " + indexes);
    }
    return lines;
}

void CountFields(const FileFinding& finding, RepairRun run, FactFields& out)
{
    const TableFacts& f = TableFactsOf(finding);
    out.path("path", finding.path).text("verdict", VerdictKey(finding, f));
    // Header numbers exist for a records-lost table, since its header is intact, so it gets them
    // too. Empty, zero-filled and header-lost tables get only path and verdict.
    if (finding.judged && (f.lost == TableFacts::Lost::No || f.lost == TableFacts::Lost::RecordsLost)) {
        out.number("header_count", f.headerCount)
            .number("actual_count", f.actual)
            .number("rest", f.rest)
            .number("version", f.version)
            .number("header_length", f.headerLength)
            .number("record_length", f.recordLength)
            .number("size", f.size)
            .flag("end_marker", f.endMarker)
            .number("flags", f.flags);
        if (f.afterMarker > 0)
            out.number("after_end_marker", f.afterMarker);
        if (f.zeroRecords > 0)
            out.number("zero_records", f.zeroRecords);
        if (f.unfinishedBytes > 0)
            out.number("unfinished_tail_bytes", f.unfinishedBytes);
        if (f.rest > 0)
            out.number("fragment_bytes", f.rest);
        if (f.shapes) {
            out.number("shapes", f.shapes->count());
            if (!f.shapes->agree())
                out.number("shapes_in_header", f.shapes->byHeader);
        }
        // Writability, the structural-index bit and the companion lists are given only for a
        // damaged table.
        if (f.damaged) {
            out.flag("writable", finding.userMayWrite).flag("read_only_mark", finding.readOnlyMark);
            // Byte 28's lowest bit: the table says it has a structural index.
            out.flag("structural_index", (f.flags & 0x01) != 0);
            out.objects("indexes", CompanionObjects(f.indexFiles));
            out.objects("memos", CompanionObjects(f.memoFiles));
        }
    }
    // The repaired flag appears only in a repairing run, and the backup path only when a repair
    // was made.
    if (run == RepairRun::Repairing) {
        out.flag("repaired", finding.repaired);
        if (finding.repaired)
            out.path("backup", finding.backup);
    }
    // Each raised counter becomes an object with its field name and its value before and after.
    if (finding.repaired && !f.counters.empty()) {
        std::vector<FactFields> counters;
        for (const TableFacts::CounterRaise& counter : f.counters) {
            FactFields object;
            object.text("field", counter.field).number("before", counter.before).number("after", counter.after);
            counters.push_back(std::move(object));
        }
        out.objects("autoincrement", std::move(counters));
    }
    // At most one of these appears: a finding's error text wins over the counter-overflow code.
    if (!finding.error.empty())
        out.text("error", finding.error);
    else if (!f.counterOverflows.empty())
        out.text("error_code", ErrorCodeName(ErrorCode::CounterOverflow));
}

// Lost states get fixed sentences whether or not the finding was judged. An unjudged, unlost table
// gets an empty string, which CountLines then skips.
std::string CountFactsInWords(const FileFinding& finding)
{
    const TableFacts& facts = TableFactsOf(finding);
    switch (facts.lost) {
    case TableFacts::Lost::Empty: return "файл пуст, таблица потеряна";
    case TableFacts::Lost::ZeroFilled: return "файл заполнен нулевыми байтами, таблица потеряна";
    case TableFacts::Lost::HeaderLost: return "заголовок заполнен нулевыми байтами — таблица потеряна";
    case TableFacts::Lost::RecordsLost:
        return "записей в заголовке: " + std::to_string(facts.headerCount) +
               " — все записи заполнены нулевыми байтами — записи потеряны";
    case TableFacts::Lost::No: break;
    }
    if (!finding.judged)
        return {};
    return "записей в заголовке: " + std::to_string(facts.headerCount) +
           ", фактически: " + std::to_string(facts.actual) + CountsBeside(facts);
}

// The cut command is suggested only when a fragment can be cut and no counter would overflow. It
// shows the fragment's byte count, and the path is written in Window style. Otherwise the plain
// too-damaged words are used.
std::string CountTooDamagedReason(const FileFinding& finding)
{
    const TableFacts& facts = TableFactsOf(finding);
    if (facts.cuttableFragment > 0 && facts.counterOverflows.empty())
        return "в конце файла обрывок записи (" + std::to_string(facts.cuttableFragment) +
               " байт): pelmark-check --repair --cut-fragment " + ShownName(finding.path, NameStyle::Window);
    return CountPlainWords().tooDamaged;
}

// Checked in order: counter overflow, then all records lost, then the general too-damaged box
// text.
std::string CountTooDamagedText(const FileFinding& finding)
{
    const TableFacts& facts = TableFactsOf(finding);
    if (!facts.counterOverflows.empty())
        return "Счётчик поля " + facts.counterOverflows + " переполнится. База данных не изменена.";
    if (facts.lost == TableFacts::Lost::RecordsLost)
        return "Все записи базы данных заполнены нулевыми байтами: записи потеряны, восстанавливать нечего. "
               "База данных не изменена.";
    return TooDamagedText();
}

// One line per raised autoincrement counter, in the order the facts keep them.
std::vector<std::string> CountRepairedDetails(const FileFinding& finding)
{
    std::vector<std::string> details;
    for (const TableFacts::CounterRaise& counter : TableFactsOf(finding).counters)
        details.push_back(CounterText(counter));
    return details;
}

RepairQuestion CountQuestion(const FileFinding& finding)
{
    const TableFacts& facts = TableFactsOf(finding);
    // Nothing a repair could write: told at once, never asked.
    if (!facts.counterOverflows.empty() || facts.lost != TableFacts::Lost::No)
        return {DamagedTableCaption(), {}};
    std::optional<int64_t> shapes;
    if (facts.shapes && facts.shapes->count() != facts.actual)
        shapes = facts.shapes->count();  // the repair leaves shapes without records, or records without shapes
    return {DamagedTableCaption(), DamagedTableQuestion(finding.path, facts.headerCount, facts.actual, shapes)};
}

// Built once, on first call, and returned by reference. Each metric pairs a metric name and its
// help text with the outcome it counts.
const SummaryWords& CountSummaryWords()
{
    static const SummaryWords words{
        .leading = true,
        .damagedWords = "повреждено",
        .repairedWords = "восстановлено",
        .metrics = {{"pelmark_tables_damaged",
                     "Tables left damaged after the run: a wrong header record count, and tables lost or beyond "
                     "repair.",
                     SummaryWords::Outcome::Left},
                    {"pelmark_tables_repaired", "Tables repaired in this run.", SummaryWords::Outcome::Repaired},
                    {"pelmark_tables_too_damaged",
                     "Tables left damaged that no repair can mend: a torn last record, an autoincrement counter "
                     "that would overflow. Lost tables are not among them.",
                     SummaryWords::Outcome::TooDamaged},
                    {"pelmark_tables_lost",
                     "Files named like tables whose contents are gone: empty, zero bytes only, a header of zero "
                     "bytes, or every record zero bytes. Counted among the damaged too.",
                     SummaryWords::Outcome::Lost}}};
    return words;
}

const PlainWords& CountPlainWords()
{
    static const PlainWords words{.repaired = "исправлена",
                                  .tooDamaged = "слишком сильно повреждена",
                                  .readOnlyMark = "помечена только для чтения",
                                  .inUse = "открыта другой программой",
                                  .changedWhileAsked = "изменялась, пока был открыт вопрос",
                                  .askedAgain = "База данных изменилась, пока был открыт вопрос: числа обновлены."};
    return words;
}

// The restore code fills its boxes from these forms of the word, and calls TableRestored and
// TableOverwritten for their lines.
const RestoreWords& CountRestoreWords()
{
    static const RestoreWords words{.what = "База данных",
                                    .whom = "базу данных",
                                    .ofWhom = "базы данных",
                                    .atWhom = "У базы данных",
                                    .wasReplaced = "База данных была заменена",
                                    .onlyTheOwner = "Восстановить базу данных может только её владелец",
                                    .restoredLines = TableRestored,
                                    .overwriteLines = TableOverwritten};
    return words;
}

}  // namespace pelmark
