#pragma once
// The autoincrement counters of a Visual FoxPro table whose repair raises
// its count: each is raised past every identifier now counted (deleted
// records too), never lowered, so the program never hands one out twice;
// one that would pass 2^31 - 1 leaves the table beyond repair.

#include "platform/HostFiles.h"
#include "repair/kinds/CountKind.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelmark {

// The header up to its length: the field descriptors within.
std::vector<unsigned char> WholeHeader(DataFile& table, const TableHeader& header);

// Judges the counters of a damaged table held or looked at into its facts:
// those a repair raises, or the one that would overflow (and then the
// finding is no longer repairable). Reads the records only for a Visual
// FoxPro table whose count goes up.
void JudgeCounters(DataFile& table, FileFinding& finding, CountFacts& facts);

// A counter's value as the file keeps it (4 bytes, little-endian, signed),
// and as a person reads its raise.
int32_t SignedAt(const unsigned char* at);
std::vector<unsigned char> CounterBytes(int32_t value);
std::string CounterText(const TableFacts::CounterRaise& counter);

}  // namespace pelmark
