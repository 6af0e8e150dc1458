#pragma once
// The table's own kind of damage, the one the program exists for: a record
// count in the header that the file's size disproves. It is judged in the
// table itself, asked about as
//   ПУТЬ / Количество записей в заголовке: N / ... фактически: M / Восстановить базу данных?
// backed up as NAME.$$$, and repaired by rewriting the count (bytes 4-7)
// and clearing the flags byte (28).

#include "repair/format/CompanionFiles.h"
#include "repair/format/ShapeIndex.h"
#include "repair/format/TableHeader.h"
#include "repair/kinds/DamageKind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmark {

// What the header check found in one table.
struct TableFacts {
    unsigned char version = 0;
    uint32_t headerCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    int64_t size = 0;
    bool endMarker = false;
    unsigned char flags = 0;  // byte 28
    int64_t actual = 0;
    int64_t rest = 0;
    bool damaged = false;
    bool repairable = false;
    bool writable = true;  // looked at only for a damaged table
    // The index files beside a damaged table, for views that report them:
    // each still describes the records as they were before the crash.
    std::vector<CompanionFile> indexFiles;
    std::vector<CompanionFile> memoFiles;  // likewise, its memo files
    int64_t afterMarker = 0;  // bytes after an end marker at the header's count: not counted
    int64_t zeroRecords = 0;  // whole records of zero bytes at the end: not counted
    int64_t unfinishedBytes = 0;  // a last record an append left cut short
    // A fragment after the last record that could be cut (Fragment.h): its
    // bytes, 0 for none.
    int64_t cuttableFragment = 0;
    // The shapes its shapefile's index counts, where the table is one's.
    std::optional<ShapeCount> shapes;
    // A file named like a table that holds nothing a table would: empty,
    // or zero bytes only (blocks that never reached the disk); a header of
    // zeros before what may be records; or a header whose records are
    // zeros, every one.
    enum class Lost { No, Empty, ZeroFilled, HeaderLost, RecordsLost } lost = Lost::No;
    // The autoincrement field whose counter a repair would have to raise
    // past 2^31 - 1: no repair can be made.
    std::string counterOverflows;
    // The autoincrement counters a repair that raises the count raises with
    // it, so that no identifier is handed out twice: judged once the table
    // is held.
    struct CounterRaise {
        std::string field;
        int64_t offset = 0;  // of the next value in the file
        int32_t before = 0;
        int32_t after = 0;
    };
    std::vector<CounterRaise> counters;
};

// The count kind's facts: the figures, and the header they were read from.
struct CountFacts : KindFacts, TableFacts {
    TableHeader header;
};

const DamageKind& CountKind();

// The figures of a finding of the count kind.
const TableFacts& TableFactsOf(const FileFinding& finding);

// A file named like a table that failed the probes, looked at for what a
// crash leaves of a table: empty, or zero bytes only. None for anything
// else (a file that is no table stays silent).
std::optional<FileFinding> LookAtLostTable(DataFile& file, const std::string& path);

// The question for a damaged table, and its caption. `shapes`: the
// shapefile's shape count, told when the repair would leave it apart from
// the records.
std::string DamagedTableQuestion(const std::string& path, uint32_t headerCount, int64_t actual,
                                 std::optional<int64_t> shapes = std::nullopt);
std::string DamagedTableCaption();
// After a Yes: the table was repaired, or its count could not be rewritten.
std::string TableRepairedText();
std::string TooDamagedText();

}  // namespace pelmark
