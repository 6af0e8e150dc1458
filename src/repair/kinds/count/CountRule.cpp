#include "repair/kinds/count/CountRule.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/findings/Failure.h"
#include "repair/format/AutoIncrement.h"
#include "repair/format/BackupTwins.h"
#include "repair/format/NameMatch.h"
#include "repair/kinds/Fragment.h"
#include "repair/kinds/KindRules.h"
#include "repair/kinds/Kinds.h"
#include "repair/kinds/count/CountCounters.h"
#include "repair/kinds/count/CountShapes.h"
#include "repair/look/Neighbours.h"
#include "repair/look/TableLook.h"

#include <algorithm>

namespace pelmark {

void SetFacts(FileFinding& finding, const TableProbe& probe, int64_t size, const RecordCount& counted,
              const TableFacts& companionsFrom)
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
    return EditableFacts<CountFacts>(finding);
}

namespace {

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
    if (auto refusal = LineBreakRefusal(BackupJournalLine(path),
                                        "Путь базы данных содержит перевод строки, и её резервную копию нельзя "
                                        "записать в REPORT.TXT одной строкой. База данных не изменена."))
        return refusal;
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
    return TakenUnder(policy, finding.repairable || afterACut);
}

}  // namespace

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
    MarkWhoMayWrite(finding, table, table.file, table.reading.permissions());
    if (finding.readOnlyMark && table.policy.readOnly == ReadOnlyTables::PassOver)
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

namespace {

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

}  // namespace

// Only the bytes the repair changes are written: the count, and the
// flags byte where it changes. The rest of the header may be a live
// writer's by the time the write lands (its date, say). The flags go
// first: a crash between the two writes then leaves a table still
// damaged, and no longer claiming an index that no longer describes it,
// rather than one repaired that still points its program to that index.
std::vector<ByteRange> CountRanges(const FileFinding& finding)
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

std::vector<ByteSpan> CountRangesARepairWrites(DataFile& backup)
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

std::unique_ptr<RepairSubject> TableSubjectOf(DataFile& table, const CountFacts& judged)
{
    return std::make_unique<TableSubject>(table, judged);
}

}  // namespace pelmark
