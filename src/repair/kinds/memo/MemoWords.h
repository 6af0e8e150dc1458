#pragma once
// The memo file's kind in words: its lines, JSON fields and plain words,
// its boxes, and how the summary and the restore speak of a memo file.
// Words are data: each struct filled by name.

#include "repair/findings/Findings.h"
#include "repair/findings/KindWords.h"
#include "repair/kinds/DamageKind.h"
#include "repair/kinds/MemoKind.h"

#include <string>
#include <vector>

namespace pelmark {

std::vector<std::string> MemoLines(const FileFinding& finding, RepairRun run, NameStyle style);
void MemoFields(const FileFinding& finding, RepairRun run, FactFields& out);
std::string MemoFactsInWords(const FileFinding& finding);
// The box after a Да to a memo file no repair can mend: why, where it is
// known.
std::string MemoTooDamagedWords(const FileFinding& finding);

const SummaryWords& MemoSummaryWords();
const PlainWords& MemoPlainWords();
const RestoreWords& MemoRestoreWords();

}  // namespace pelmark
