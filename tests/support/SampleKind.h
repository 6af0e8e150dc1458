#pragma once
// A kind of damage that exists only in the tests: NAME.SMP beside a table
// NAME.DBF, whose first four bytes are "GOOD" when healthy and "BAD!" when
// damaged; a fifth byte "X" makes it too damaged to repair. Its repair
// writes "GOOD" over the four bytes, its backup is NAME.SMP.$$$. Registered
// after the program's own kinds, it passes through both programs, their
// questions, journal, restore and reports, with no code of theirs.

#include "repair/kinds/DamageKind.h"

#include <string>

namespace pelmark::test {

const DamageKind& SampleKind();

// Its variant that judges and writes the table file itself: a table whose
// header holds "BAD!" at bytes 16-19 (reserved by the format) is damaged,
// its repair writes "GOOD" there, under the table's own backup.
const DamageKind& SampleTableKind();
inline constexpr int kSampleTableOffset = 16;

// The file's bytes: "GOOD" or "BAD!", then anything.
inline std::string SampleFile(const char* head, const std::string& tail = "....")
{
    return std::string(head) + tail;
}

}  // namespace pelmark::test
