#include "repair/kinds/CountKind.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/findings/Failure.h"
#include "repair/findings/Words.h"
#include "repair/format/AutoIncrement.h"
#include "repair/format/BackupTwins.h"
#include "repair/format/Bytes.h"
#include "repair/format/NameMatch.h"
#include "repair/kinds/Fragment.h"
#include "repair/kinds/Kinds.h"
#include "repair/look/Neighbours.h"
#include "repair/look/RecordCount.h"
#include "repair/look/TableLook.h"

#include <algorithm>
#include <cstdint>

namespace pelmark {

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

constexpr const char* kSeparator = " — ";

// Records are read this many bytes at a time when their autoincrement
// fields are looked through.
constexpr int64_t kRecordBytesAtOnce = 1 << 20;

int32_t SignedAt(const unsigned char* at)
{
    return static_cast<int32_t>(LoadLittleEndian(at, 4));
}

// The header up to its length: the field descriptors within.
std::vector<unsigned char> WholeHeader(DataFile& table, const TableHeader& header)
{
    std::vector<unsigned char> bytes(std::min<size_t>(header.headerLength(), static_cast<size_t>(table.size())));
    table.readBlock(0, bytes.data(), bytes.size());
    return bytes;
}

// The next values a repair that raises the count to `actual` hands out:
// past every value of each autoincrement field in the records now counted
// (deleted ones too), never lower than they are; or the first counter that
// would pass 2^31 - 1, which no repair may raise.
struct CounterVerdict {
    std::vector<TableFacts::CounterRaise> raised;
    std::string overflows;  // the field's name
};
CounterVerdict CountersFor(DataFile& table, const TableHeader& header, int64_t actual)
{
    if (!KeepsAutoIncrement(header.version()) || actual <= header.recordCount())
        return {};
    const std::vector<unsigned char> head = WholeHeader(table, header);
    const std::vector<AutoIncrementField> fields = AutoIncrementFieldsOf(head.data(), head.size());
    if (fields.empty())
        return {};
    const int64_t h = header.headerLength(), r = header.recordLength();
    std::vector<int64_t> highest(fields.size(), INT64_MIN);
    const int64_t perRead = std::max<int64_t>(1, kRecordBytesAtOnce / r);
    std::vector<unsigned char> records;
    for (int64_t first = 0; first < actual; first += perRead) {
        const int64_t count = std::min(perRead, actual - first);
        records.resize(static_cast<size_t>(count * r));
        table.readBlock(h + first * r, records.data(), records.size());
        for (int64_t i = 0; i < count; ++i)
            for (size_t k = 0; k < fields.size(); ++k)
                if (fields[k].displacement + 4 <= static_cast<uint64_t>(r))
                    highest[k] = std::max<int64_t>(
                        highest[k], SignedAt(records.data() + i * r + fields[k].displacement));
    }
    CounterVerdict verdict;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (highest[k] == INT64_MIN)
            continue;
        const int64_t wanted = highest[k] + fields[k].step;
        if (wanted > INT32_MAX)
            return {{}, fields[k].name};
        if (wanted > fields[k].next)
            verdict.raised.push_back(
                {fields[k].name, fields[k].nextValueOffset, fields[k].next, static_cast<int32_t>(wanted)});
    }
    return verdict;
}

std::vector<unsigned char> CounterBytes(int32_t value)
{
    std::vector<unsigned char> bytes(4);
    StoreLittleEndian(bytes.data(), 4, static_cast<uint32_t>(value));
    return bytes;
}

std::string CounterText(const TableFacts::CounterRaise& counter)
{
    return "счётчик поля " + counter.field + ": " + std::to_string(counter.before) + " → " +
           std::to_string(counter.after);
}

// A shape count that the table's count or the shapefile's own header
// disagrees with.
bool ShapesDisagree(const TableFacts& facts, int64_t count)
{
    return facts.shapes && (facts.shapes->count() != count || !facts.shapes->agree());
}

void SetFacts(FileFinding& finding, const TableProbe& probe, int64_t size, const RecordCount& counted,
              const TableFacts& companionsFrom = {})
{
    const HeaderVerdict& verdict = counted.verdict;
    auto facts = std::make_shared<CountFacts>();
    const TableHeader& header = probe.header;
    facts->header = header;
    facts->version = header.version();
    facts->headerCount = header.recordCount();
    facts->headerLength = header.headerLength();
    facts->recordLength = header.recordLength();
    facts->size = size;
    facts->endMarker = probe.hasEndMarker;
    facts->flags = header.flags();
    facts->actual = verdict.actual;
    facts->rest = verdict.rest;
    facts->damaged = verdict.damaged;
    facts->repairable = verdict.repairable();
    facts->writable = finding.writable;
    facts->indexFiles = companionsFrom.indexFiles;
    facts->memoFiles = companionsFrom.memoFiles;
    facts->shapes = companionsFrom.shapes;
    facts->afterMarker = counted.afterMarker;
    facts->zeroRecords = counted.zeroRecords;
    facts->unfinishedBytes = counted.unfinishedBytes;
    facts->counterOverflows = companionsFrom.counterOverflows;
    finding.notice = !verdict.damaged && (counted.afterMarker > 0 || counted.zeroRecords > 0 ||
                                          counted.unfinishedBytes > 0 || ShapesDisagree(*facts, header.recordCount()));
    finding.needsAttention = verdict.damaged;
    finding.repairable = verdict.repairable() && !counted.recordsLost && facts->counterOverflows.empty();
    facts->repairable = finding.repairable;
    if (counted.recordsLost) {
        facts->lost = TableFacts::Lost::RecordsLost;
        facts->damaged = true;
        finding.needsAttention = true;
        finding.lost = true;
    }
    finding.toRebuild = facts->indexFiles;
    finding.facts = std::move(facts);
}

CountFacts& Editable(FileFinding& finding)
{
    auto facts = std::make_shared<CountFacts>(dynamic_cast<const CountFacts&>(*finding.facts));
    finding.facts = facts;
    return *facts;
}

// A damaged Visual FoxPro table whose repair raises its count also raises
// its autoincrement counters; one that would overflow leaves it beyond
// repair, which a report says as a repair would. The records are read only
// for such a table.
void JudgeCounters(DataFile& table, FileFinding& finding, CountFacts& facts)
{
    if (!finding.repairable || facts.actual <= facts.headerCount || !KeepsAutoIncrement(facts.version))
        return;
    CounterVerdict counters = CountersFor(table, facts.header, facts.actual);
    facts.counters = std::move(counters.raised);
    facts.counterOverflows = counters.overflows;
    if (!facts.counterOverflows.empty())
        finding.repairable = facts.repairable = false;
}

// A damaged verdict that is only reported, not taken, must not be a glimpse
// of a table someone is writing right now: a second look at the size and
// the header; a change between the two is a table in use.
void ConfirmUnchanged(DataFile& reading, const TableHeader& judged)
{
    TableHeader again;
    const int64_t size = reading.size();
    if (reading.refreshSize() == size) {
        reading.readBlock(0, again.bytes.data(), again.bytes.size());
        if (again.bytes == judged.bytes)
            return;
    }
    throw EInOutError(io_code::kSharingViolation);
}

// Another kind's file whose backup would take this table's backup's name
// (CLIENTS.DBT.DBF backs up to CLIENTS.DBT.$$$, as the memo file CLIENTS.DBT
// does): the kind and the file, or null.
std::pair<const DamageKind*, std::string> CompanionWithTheBackupNameOf(const FolderEntries& entries,
                                                                       const std::string& tableName)
{
    const auto dot = tableName.rfind('.');
    const std::string stem = dot == std::string::npos ? tableName : tableName.substr(0, dot);
    for (const DamageKind* kind : AllKinds()) {
        if (!kind->claimsBackupStem(stem))
            continue;
        const std::string file = FileNamedIgnoringCase(entries, stem);
        if (!file.empty())
            return {kind, file};
    }
    return {nullptr, {}};
}

// Why a damaged table must not be repaired, whoever asks; none when
// nothing stands in the way.
std::optional<ERepairRefused> RefusalFor(const FileRef& file, const std::string& path, const FolderLook& folder)
{
    const std::string name = file.leafName();
    if (BackupJournalLine(path).find_first_of("\r\n") != std::string::npos)
        return ERepairRefused("Путь базы данных содержит перевод строки, и её резервную копию нельзя записать в "
                              "REPORT.TXT одной строкой. База данных не изменена.",
                              ErrorCode::LineBreak);
    const std::string twin = BackupTwinOf(folder.entries, name);
    if (!twin.empty() && EqualsIgnoringAsciiCase(twin, name))
        return ERepairRefused("Базы данных " + name + " и " + twin +
                                  " в одной папке различаются только регистром букв: на сетевом диске, который его "
                                  "не различает, это одно имя, и по журналу их резервные копии было бы не отличить. "
                                  "База данных не изменена.",
                              ErrorCode::Twin);
    if (!twin.empty())
        return ERepairRefused("Резервная копия базы данных " + name + " получила бы имя " + BackupNameFor(name) +
                                  ", как у базы данных " + twin + ". База данных не изменена.",
                              ErrorCode::BackupTwin);
    const auto [kind, other] = CompanionWithTheBackupNameOf(folder.entries, name);
    if (kind != nullptr)
        return ERepairRefused("Резервная копия базы данных " + name + " получила бы имя " + BackupNameFor(name) +
                                  ", как у " + kind->restoreWords().ofWhom + " " + other + ". База данных не изменена.",
                              ErrorCode::BackupTwin);
    return std::nullopt;
}

bool WillTake(const LookPolicy& policy, const FileFinding& finding)
{
    if (!finding.writable)
        return false;
    // A table whose fragment is to be cut is taken with it: once the cut
    // is made, its count is judged again, and repaired under the same
    // backup.
    const bool afterACut = policy.cutFragments && TableFactsOf(finding).cuttableFragment > 0;
    return policy.take == TakePolicy::Always ||
           (policy.take == TakePolicy::RepairableOnly && (finding.repairable || afterACut));
}

// A fragment after the last record that a cut could take off.
void JudgeFragment(DataFile& table, const TableProbe& probe, int64_t size, CountFacts& facts)
{
    facts.cuttableFragment = 0;
    if (facts.rest <= 0)
        return;
    if (const std::optional<Fragment> fragment = CuttableFragment(table, probe, size))
        facts.cuttableFragment = fragment->bytes;
}

// A damaged table: who may write it, what is beside it, whether it is
// taken. False: the whole table is passed over.
bool LookAtDamaged(TableAtHand& table, FileFinding& finding)
{
    // The user's read-only mark keeps a table from any repair. A view that
    // takes nothing (a report) tells also of a table this user may not
    // write; one that takes tables learns that when it takes it ("File
    // access denied"), as the window's repair always has.
    const bool marked = (table.reading.permissions() & 0222) == 0;
    finding.readOnlyMark = marked;
    finding.writable = !marked && (table.policy.take != TakePolicy::Never || table.host.mayWrite(table.file));
    finding.userMayWrite = marked ? table.host.rightsAllowWriting(table.file) : finding.writable;
    if (marked && table.policy.readOnly == ReadOnlyTables::PassOver)
        return false;  // a read-only table is never questioned
    CountFacts& facts = Editable(finding);
    facts.writable = finding.writable;
    JudgeCounters(table.reading, finding, facts);
    JudgeFragment(table.reading, table.probe, table.reading.size(), facts);
    facts.indexFiles = table.neighbours.companions().indexFilesOf(table.file.leafName());
    facts.memoFiles = table.neighbours.companions().memoFilesOf(table.file.leafName());
    finding.toRebuild = facts.indexFiles;
    const std::optional<ERepairRefused> refusal =
        finding.writable ? RefusalFor(table.file, table.path, table.neighbours.folder()) : std::nullopt;
    // Records that are gone are told, never asked about.
    if (!refusal && !finding.lost && WillTake(table.policy, finding)) {
        finding.take = true;
        return true;
    }
    ConfirmUnchanged(table.reading, table.probe.header);
    finding.judged = true;
    LookForOtherOpens(table.host, table.reading, finding);
    if (refusal)
        finding.failures.push_back(FailureOf(*refusal, FailedWhile::Reading));
    return true;
}

// What the table holds now is not what was judged: its size, its header,
// its last byte, or the records counted (a tail of zeros filled meanwhile).
bool ChangedSince(DataFile& table, const CountFacts& judged)
{
    const Judged now = JudgeOpenTable(table);
    if (now.size != judged.size || now.probe.header.bytes != judged.header.bytes ||
        now.probe.hasEndMarker != judged.endMarker || now.verdict().actual != judged.actual ||
        now.counted.zeroRecords != judged.zeroRecords || now.counted.afterMarker != judged.afterMarker)
        return true;
    for (const TableFacts::CounterRaise& counter : judged.counters) {
        unsigned char bytes[4];
        table.readBlock(counter.offset, bytes, sizeof bytes);
        if (SignedAt(bytes) != counter.before)
            return true;
    }
    return false;
}

std::vector<unsigned char> CountBytes(uint32_t count)
{
    TableHeader header;
    header.setRecordCount(count);
    return {header.bytes.begin() + kRecordCountOffset, header.bytes.begin() + kRecordCountOffset + 4};
}

ByteRange CountRange(uint32_t before, uint32_t after)
{
    return {kRecordCountOffset, CountBytes(before), CountBytes(after)};
}

class TableSubject : public RepairSubject {
public:
    TableSubject(DataFile& table, const CountFacts& judged)
        : table_(table), judged_(judged), writtenCount_(static_cast<uint32_t>(judged.actual))
    {
    }

    bool changedSinceJudged() override { return ChangedSince(table_, judged_); }

    AfterWrite lookAfterWrite(DataFile& file) override
    {
        const Judged now = JudgeOpenTable(file);
        if (!now.probe.isTable || !now.verdict().damaged)
            return {};  // as written, or the writer's own count agrees with its records
        const uint32_t count = now.probe.header.recordCount();
        // The count as it was, on a file of the size it was: the write never
        // reached its place.
        if (count != writtenCount_ && count == judged_.headerCount && now.size == judged_.size)
            return {AfterWrite::State::Misplaced, {}};
        if (count != writtenCount_ || !now.verdict().repairable())
            return {AfterWrite::State::Wait, {}};  // the writer is halfway through a record
        // Our count stands, and records added meanwhile disprove it: the
        // user's Да was for this table's count, not for a number.
        const auto actual = static_cast<uint32_t>(now.verdict().actual);
        AfterWrite mend{AfterWrite::State::Rewrite, {CountRange(count, actual)}};
        writtenCount_ = actual;
        return mend;
    }

private:
    DataFile& table_;
    const CountFacts judged_;
    uint32_t writtenCount_;
};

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
    switch (lost) {
    case TableFacts::Lost::Empty: return "empty";
    case TableFacts::Lost::ZeroFilled: return "zero_filled";
    case TableFacts::Lost::HeaderLost: return "header_lost";
    case TableFacts::Lost::RecordsLost: return "records_lost";
    case TableFacts::Lost::No: break;
    }
    return "";
}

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

// The shape count of the shapefile whose table this is: exactly one .shx
// beside it, whose header is one's. Never written.
std::optional<ShapeCount> ShapesOf(TableAtHand& table)
{
    const std::vector<CompanionFile> indexes = table.neighbours.companions().shapeIndexesOf(table.file.leafName());
    if (indexes.size() != 1 || !indexes.front().regular)
        return std::nullopt;
    try {
        const std::unique_ptr<DataFile> shx =
            table.host.openFile(table.file.sibling(indexes.front().name), OpenMode::ReadOnly);
        unsigned char header[kShapeIndexHeaderBytes] = {};
        const size_t length = static_cast<size_t>(std::min<int64_t>(shx->size(), sizeof header));
        shx->readBlock(0, header, length);
        return JudgeShapeIndex(header, length, shx->size());
    } catch (const EInOutError&) {
        return std::nullopt;  // what cannot be read tells nothing of the table
    }
}

class Count final : public DamageKind {
public:
    const char* id() const override { return "table"; }

    void look(TableAtHand& table, std::vector<FileFinding>& findings) const override
    {
        FileFinding finding = NewFinding(*this, table.path, table.path);
        finding.identity = table.reading.identity();
        try {
            const RecordCount counted = CountRecords(table.reading, table.probe, table.reading.size());
            const HeaderVerdict& verdict = counted.verdict;
            TableFacts shapes;
            shapes.shapes = ShapesOf(table);
            SetFacts(finding, table.probe, table.reading.size(), counted, shapes);
            if (!verdict.damaged)
                finding.judged = true;
            else if (!LookAtDamaged(table, finding)) {
                table.passOver = true;
                return;
            }
            table.reading.close();
        } catch (const std::exception& e) {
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
        if (held.file->identity() != finding.identity)
            throw EInOutError(io_code::kSharingViolation);  // replaced since it was judged
        return held;
    }

    void judgeHeld(HeldFile& heldFile, FileFinding& finding) const override
    {
        DataFile& held = *heldFile.file;
        const Judged now = JudgeOpenTable(held);
        if (!now.probe.isTable) {
            finding.judged = false;
            return;
        }
        TableFacts companions = TableFactsOf(finding);
        companions.counterOverflows.clear();
        SetFacts(finding, now.probe, now.size, now.counted, companions);
        finding.judged = true;
        if (finding.needsAttention) {
            JudgeCounters(held, finding, Editable(finding));
            JudgeFragment(held, now.probe, now.size, Editable(finding));
        }
    }

    RepairPlan plan(const FileFinding& finding) const override
    {
        RepairPlan plan;
        plan.question = question(finding);
        if (!plan.question.text.empty())
            plan.ranges = ranges(finding);
        return plan;
    }

    std::unique_ptr<RepairSubject> subject(HeldFile& held, const FileFinding& finding) const override
    {
        return std::make_unique<TableSubject>(*held.file, FactsOf<CountFacts>(finding));
    }

    std::string repairedText() const override { return TableRepairedText(); }
    std::vector<std::string> repairedDetails(const FileFinding& finding) const override
    {
        std::vector<std::string> details;
        for (const TableFacts::CounterRaise& counter : TableFactsOf(finding).counters)
            details.push_back(CounterText(counter));
        return details;
    }
    std::string tooDamagedText(const FileFinding& finding) const override
    {
        const TableFacts& facts = TableFactsOf(finding);
        if (!facts.counterOverflows.empty())
            return "Счётчик поля " + facts.counterOverflows + " переполнится. База данных не изменена.";
        if (facts.lost == TableFacts::Lost::RecordsLost)
            return "Все записи базы данных заполнены нулевыми байтами: записи потеряны, восстанавливать нечего. "
                   "База данных не изменена.";
        return TooDamagedText();
    }
    std::string unchangedText() const override { return "База данных не изменена."; }
    std::string replacedText() const override
    {
        return "Файл базы данных был подменён другим файлом во время восстановления.";
    }

    std::string backupNameFor(const std::string& name) const override { return BackupNameFor(name); }
    bool claimsBackupStem(const std::string&) const override { return false; }
    bool writesTheTable() const override { return true; }
    std::optional<int64_t> sizeARepairMayLeave(DataFile&) const override { return std::nullopt; }
    std::vector<ByteSpan> rangesARepairWrites(DataFile& backup) const override
    {
        std::vector<ByteSpan> spans = {{kRecordCountOffset, 4}, {kFlagsOffset, 1}};
        TableHeader header;
        if (backup.size() < static_cast<int64_t>(header.bytes.size()))
            return spans;
        backup.readBlock(0, header.bytes.data(), header.bytes.size());
        if (!KeepsAutoIncrement(header.version()))
            return spans;
        const std::vector<unsigned char> head = WholeHeader(backup, header);
        for (const AutoIncrementField& field : AutoIncrementFieldsOf(head.data(), head.size()))
            spans.push_back({field.nextValueOffset, 4});
        return spans;
    }

    const RestoreWords& restoreWords() const override
    {
        static const RestoreWords words{"База данных",
                                        "базу данных",
                                        "базы данных",
                                        "У базы данных",
                                        "База данных была заменена",
                                        "Восстановить базу данных может только её владелец",
                                        TableRestored,
                                        TableOverwritten};
        return words;
    }

    std::vector<std::string> lines(const FileFinding& finding, RepairRun run, NameStyle style) const override
    {
        const TableFacts& facts = TableFactsOf(finding);
        std::string line = ShownName(finding.path, style);
        if (const std::string counts = factsInWords(finding); !counts.empty())
            line += kSeparator + counts;
        if (facts.lost == TableFacts::Lost::No && finding.judged) {
            if (!facts.damaged && finding.notice) {
                line += kSeparator;
                line += "исправна";
            }
            if (facts.damaged) {
                line += kSeparator;
                line += VerdictText(finding, facts);
                line += OpenElsewhereWords(finding, style);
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
        if (finding.judged && facts.damaged && facts.lost == TableFacts::Lost::No && !facts.indexFiles.empty()) {
            std::string indexes;
            for (const CompanionFile& file : facts.indexFiles)
                indexes += (indexes.empty() ? "" : ", ") + ShownName(file.name, style);
            lines.push_back("  индексы: " + indexes);
        }
        return lines;
    }

    void fields(const FileFinding& finding, RepairRun run, FactFields& out) const override
    {
        const TableFacts& f = TableFactsOf(finding);
        out.path("path", finding.path).text("verdict", VerdictKey(finding, f));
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
            if (f.damaged) {
                out.flag("writable", finding.userMayWrite).flag("read_only_mark", finding.readOnlyMark);
                // Byte 28's lowest bit: the table says it has a structural index.
                out.flag("structural_index", (f.flags & 0x01) != 0);
                out.objects("indexes", CompanionObjects(f.indexFiles));
                out.objects("memos", CompanionObjects(f.memoFiles));
            }
        }
        if (run == RepairRun::Repairing) {
            out.flag("repaired", finding.repaired);
            if (finding.repaired)
                out.path("backup", finding.backup);
        }
        if (finding.repaired && !f.counters.empty()) {
            std::vector<FactFields> counters;
            for (const TableFacts::CounterRaise& counter : f.counters) {
                FactFields object;
                object.text("field", counter.field).number("before", counter.before).number("after", counter.after);
                counters.push_back(std::move(object));
            }
            out.objects("autoincrement", std::move(counters));
        }
        if (!finding.error.empty())
            out.text("error", finding.error);
        else if (!f.counterOverflows.empty())
            out.text("error_code", ErrorCodeName(ErrorCode::CounterOverflow));
    }

    const SummaryWords& summaryWords() const override
    {
        static const SummaryWords words{
            true,
            "",
            "повреждено",
            "восстановлено",
            {{"pelmark_tables_damaged", "Tables left damaged after the run: a wrong header record count, and tables lost or beyond repair.",
              SummaryWords::Outcome::Left},
             {"pelmark_tables_repaired", "Tables repaired in this run.", SummaryWords::Outcome::Repaired},
             {"pelmark_tables_too_damaged",
              "Tables left damaged that no repair can mend: a torn last record, an autoincrement counter that "
              "would overflow. Lost tables are not among them.",
              SummaryWords::Outcome::TooDamaged},
             {"pelmark_tables_lost",
              "Files named like tables whose contents are gone: empty, zero bytes only, a header of zero bytes, "
              "or every record zero bytes. Counted among the damaged too.",
              SummaryWords::Outcome::Lost}}};
        return words;
    }

    const PlainWords& plainWords() const override
    {
        static const PlainWords words{"исправлена",
                                      "слишком сильно повреждена",
                                      "помечена только для чтения",
                                      "открыта другой программой",
                                      "изменялась, пока был открыт вопрос",
                                      "База данных изменилась, пока был открыт вопрос: числа обновлены."};
        return words;
    }

    std::string tooDamagedReason(const FileFinding& finding) const override
    {
        const TableFacts& facts = TableFactsOf(finding);
        if (facts.cuttableFragment > 0 && facts.counterOverflows.empty())
            return "в конце файла обрывок записи (" + std::to_string(facts.cuttableFragment) +
                   " байт): pelmark-check --repair --cut-fragment " + ShownName(finding.path, NameStyle::Window);
        return plainWords().tooDamaged;
    }

    std::string factsInWords(const FileFinding& finding) const override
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

private:
    RepairQuestion question(const FileFinding& finding) const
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

    // Only the bytes the repair changes are written: the count, and the
    // flags byte where it changes. The rest of the header may be a live
    // writer's by the time the write lands (its date, say). The flags go
    // first: a crash between the two writes then leaves a table still
    // damaged, and no longer claiming an index that no longer describes it,
    // rather than one repaired that still points its program to that index.
    std::vector<ByteRange> ranges(const FileFinding& finding) const
    {
        const auto& facts = FactsOf<CountFacts>(finding);
        TableHeader repaired = facts.header;
        repaired.clearFlagsForRepair();
        std::vector<ByteRange> ranges;
        if (repaired.flags() != facts.header.flags())
            ranges.push_back({kFlagsOffset, {facts.header.flags()}, {repaired.flags()}});
        // The counters before the count: a table cut short between them
        // still hands out identifiers past every one it holds.
        for (const TableFacts::CounterRaise& counter : facts.counters)
            ranges.push_back({counter.offset, CounterBytes(counter.before), CounterBytes(counter.after)});
        ranges.push_back(CountRange(facts.header.recordCount(), static_cast<uint32_t>(facts.actual)));
        return ranges;
    }

};

}  // namespace

const DamageKind& CountKind()
{
    static const Count kind;
    return kind;
}

std::optional<FileFinding> LookAtLostTable(DataFile& file, const std::string& path)
{
    // Only a file whose header is zeros (or that has none) is read on:
    // anything else that is no table is no lost one either.
    auto facts = std::make_shared<CountFacts>();
    facts->size = file.size();
    if (file.size() == 0) {
        facts->lost = TableFacts::Lost::Empty;
    } else {
        std::vector<unsigned char> head(static_cast<size_t>(std::min<int64_t>(file.size(), 32)));
        file.readBlock(0, head.data(), head.size());
        if (std::any_of(head.begin(), head.end(), [](unsigned char b) { return b != 0; }))
            return std::nullopt;
        if (file.holdsOnlyZeros())
            facts->lost = TableFacts::Lost::ZeroFilled;
        else if (head.size() == 32)
            facts->lost = TableFacts::Lost::HeaderLost;  // its records may be there, behind no header
        else
            return std::nullopt;
    }
    FileFinding finding = NewFinding(CountKind(), path, path);
    finding.identity = file.identity();
    finding.judged = true;
    finding.needsAttention = true;  // damage left, that no repair can mend
    finding.repairable = false;
    finding.lost = true;
    facts->damaged = true;
    finding.facts = std::move(facts);
    return finding;
}

const TableFacts& TableFactsOf(const FileFinding& finding)
{
    return FactsOf<CountFacts>(finding);
}

}  // namespace pelmark
