#include "repair/kinds/count/CountCounters.h"

#include "repair/format/AutoIncrement.h"
#include "repair/format/Bytes.h"

#include <algorithm>
#include <climits>

namespace pelmark {

namespace {

// Records are read this many bytes at a time when their autoincrement
// fields are looked through.
constexpr int64_t kRecordBytesAtOnce = 1 << 20;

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

}  // namespace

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

}  // namespace pelmark
