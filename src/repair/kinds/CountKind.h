#pragma once
// The table's own kind of damage, the one the program exists for: a record
// count in the header that the file's size disproves. It is judged in the
// table itself, asked about as
//   ПУТЬ / Количество записей в заголовке: N / ... фактически: M / Восстановить базу данных?
// backed up as NAME.$$$, and repaired by rewriting the count (bytes 4-7)
// and clearing the flags byte (28).

#include "repair/format/CompanionFiles.h"
#include "repair/format/TableHeader.h"
#include "repair/kinds/DamageKind.h"

#include <cstdint>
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
};

// The count kind's facts: the figures, and the header they were read from.
struct CountFacts : KindFacts, TableFacts {
    TableHeader header;
};

const DamageKind& CountKind();

// The figures of a finding of the count kind.
const TableFacts& TableFactsOf(const FileFinding& finding);

// The question for a damaged table, and its caption.
std::string DamagedTableQuestion(const std::string& path, uint32_t headerCount, int64_t actual);
std::string DamagedTableCaption();
// After a Yes: the table was repaired, or its count could not be rewritten.
std::string TableRepairedText();
std::string TooDamagedText();

}  // namespace pelmark
