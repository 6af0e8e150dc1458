#pragma once
// The table's own kind in words: its lines, JSON fields and plain words,
// its questions and boxes, and how the summary and the restore speak of a
// table. Words are data: each struct filled by name.

#include "repair/findings/Findings.h"
#include "repair/findings/KindWords.h"
#include "repair/kinds/CountKind.h"
#include "repair/kinds/DamageKind.h"

#include <string>
#include <vector>

namespace pelmark {

std::vector<std::string> CountLines(const FileFinding& finding, RepairRun run, NameStyle style);
void CountFields(const FileFinding& finding, RepairRun run, FactFields& out);
std::string CountFactsInWords(const FileFinding& finding);
std::string CountTooDamagedReason(const FileFinding& finding);
std::string CountTooDamagedText(const FileFinding& finding);
std::vector<std::string> CountRepairedDetails(const FileFinding& finding);
// The question before the repair of a table judged so; no text where no
// repair can be made.
RepairQuestion CountQuestion(const FileFinding& finding);

const SummaryWords& CountSummaryWords();
const PlainWords& CountPlainWords();
const RestoreWords& CountRestoreWords();

}  // namespace pelmark
