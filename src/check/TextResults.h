#pragma once
// Findings as lines for people:
//   PATH — записей в заголовке: 12, фактически: 10 — повреждена, можно восстановить
// and the summary as the last line.

#include "check/Console.h"
#include "check/ResultWriter.h"

namespace pelmark::check {

class TextResults : public ResultWriter {
public:
    // `repairRun`: repairs were possible, so the summary tells how many were made.
    TextResults(Console& console, bool repairRun) : console_(console), repairRun_(repairRun) {}
    void finding(const Finding& finding) override;
    void summary(const Summary& summary, const RunFacts& run) override;

private:
    Console& console_;
    bool repairRun_;
};

}  // namespace pelmark::check
