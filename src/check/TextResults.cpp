/*
 * Turns findings and the final summary into Russian text lines on the console. Each finding
 * becomes the lines FindingLines gives, all at the finding's priority; the summary is one line led
 * by the table's own kind, followed by other kinds and extra figures only where they are above 0.
 */
#include "check/TextResults.h"

#include "check/FindingPriority.h"
#include "repair/findings/FindingText.h"
#include "repair/kinds/Kinds.h"

#include <string>

namespace pelmark::check {

void TextResults::finding(const Finding& finding)
{
    const Priority priority = PriorityOf(finding);
    // repairRun_ chooses the RepairRun mode passed to FindingLines, and every line goes out at the
    // single priority of the finding.
    for (const std::string& line : FindingLines(finding, repairRun_ ? RepairRun::Repairing : RepairRun::ReportOnly, NameStyle::Terminal))
        console_.out(line, priority);
}

void TextResults::summary(const Summary& s, const RunFacts&)
{
    // The table's own figures lead, shown even when 0; every other kind's
    // follow where they are not.
    const DamageKind& leading = TablesOwnKind();
    const SummaryWords& words = leading.summaryWords();
    const KindCounts& own = s.of(leading);
    // Lost appears in the parentheses only when above 0: 2 damaged tables, 1 repairable and 1 lost
    // give "2 (можно восстановить: 1, слишком сильно повреждено: 0, потеряно: 1)".
    std::string line = "Проверено файлов: " + std::to_string(s.checked) + ", " + words.damagedWords + ": " +
                       std::to_string(own.damaged) + " (можно восстановить: " + std::to_string(own.repairable) +
                       ", слишком сильно повреждено: " + std::to_string(own.tooDamaged) +
                       (own.lost > 0 ? ", потеряно: " + std::to_string(own.lost) : std::string()) +
                       "), ошибок: " + std::to_string(s.errors);
    for (const DamageKind* kind : AllKinds()) {
        const KindCounts& counts = s.of(*kind);
        if (kind == &leading || counts.damaged == 0)
            continue;
        line += ", " + kind->summaryWords().damagedWords + ": " + std::to_string(counts.damaged);
        if (counts.lost > 0)
            line += " (потеряно: " + std::to_string(counts.lost) + ")";
    }
    // Repaired counts are shown only in a repair run, the leading kind's always and the other
    // kinds' only where above 0.
    if (repairRun_) {
        line += ", " + words.repairedWords + ": " + std::to_string(own.repaired);
        for (const DamageKind* kind : AllKinds())
            if (kind != &leading && s.of(*kind).repaired > 0)
                line += ", " + kind->summaryWords().repairedWords + ": " + std::to_string(s.of(*kind).repaired);
    }
    if (repairRun_ && s.indexesToRebuild > 0)
        line += ", индексов перестроить: " + std::to_string(s.indexesToRebuild);
    if (s.mountsSkipped > 0)
        line += ", файловых систем не проверено: " + std::to_string(s.mountsSkipped);
    if (s.excluded > 0)
        line += ", исключено: " + std::to_string(s.excluded);
    console_.out(line, Priority::Info);
}

}  // namespace pelmark::check
