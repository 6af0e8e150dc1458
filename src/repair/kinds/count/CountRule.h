#pragma once
// The table's own kind, judged: its facts from the count the file holds
// (RecordCount.h), what a damaged table is when it is looked at (who may
// write it, what is beside it, whether it is taken), the bytes a repair
// writes, and the table as judged, to tell a change and to look at it
// once written.

#include "repair/kinds/CountKind.h"
#include "repair/look/KindLook.h"
#include "repair/look/RecordCount.h"

#include <memory>
#include <vector>

namespace pelmark {

// Sets the finding's facts and verdict from a count; `companionsFrom`: the
// facts of the files beside it, kept from an earlier judgement.
void SetFacts(FileFinding& finding, const TableProbe& probe, int64_t size, const RecordCount& counted,
              const TableFacts& companionsFrom = {});
CountFacts& Editable(FileFinding& finding);
// A fragment after the last record that a cut could take off.
void JudgeFragment(DataFile& table, const TableProbe& probe, int64_t size, CountFacts& facts);
// A damaged table: who may write it, what is beside it, whether it is
// taken. False: the whole table is passed over.
bool LookAtDamaged(TableAtHand& table, FileFinding& finding);

// What the repair of a table judged so writes, in order.
std::vector<ByteRange> CountRanges(const FileFinding& finding);
// The bytes a repair may have written in a file of `backup`'s.
std::vector<ByteSpan> CountRangesARepairWrites(DataFile& backup);
std::unique_ptr<RepairSubject> TableSubjectOf(DataFile& table, const CountFacts& judged);

}  // namespace pelmark
