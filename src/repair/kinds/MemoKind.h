#pragma once
// The memo file's kind of damage: a .dbt or .fpt beside a table whose next
// free block lies inside the file, so that the next memo written would land
// on old ones (a crash that leaves the table's count behind often leaves
// this behind too). Asked about after its table, backed up as its own name
// followed by ".$$$" (CLIENTS.FPT.$$$), and repaired by rewriting its next
// free block (bytes 0-3) to the file's size in blocks.

#include "repair/format/CompanionFiles.h"
#include "repair/format/MemoHeader.h"
#include "repair/kinds/DamageKind.h"

#include <string>
#include <vector>

namespace pelmark {

// The memo kind's facts: the file, its verdict, and the header it rests on.
struct MemoFacts : KindFacts {
    CompanionFile file;
    MemoVerdict verdict;
    unsigned char tableVersion = 0;  // tells a dBASE IV .dbt's block size
    std::vector<unsigned char> head;  // the header as judged under the repair's lock
};

const DamageKind& MemoKind();

// The question for a damaged memo file, its caption, and what follows a Да.
std::string DamagedMemoQuestion(const std::string& path, uint64_t nextFreeBlock, uint64_t blocksBySize);
std::string DamagedMemoCaption();
std::string MemoRepairedText();
std::string MemoTooDamagedText();

}  // namespace pelmark
