#include "check/TextResults.h"

#include "check/FindingPriority.h"
#include "repair/findings/FindingText.h"

#include <string>

namespace pelmark::check {

void TextResults::finding(const Finding& finding)
{
    const Priority priority = PriorityOf(finding);
    for (const std::string& line : FindingLines(finding, repairRun_, NameStyle::Terminal))
        console_.out(line, priority);
}

void TextResults::summary(const Summary& s)
{
    std::string line = "Проверено файлов: " + std::to_string(s.checked) + ", повреждено: " + std::to_string(s.damaged) +
                       " (можно восстановить: " + std::to_string(s.repairable) +
                       ", слишком сильно повреждено: " + std::to_string(s.tooDamaged) +
                       "), ошибок: " + std::to_string(s.errors);
    if (s.memoDamaged > 0)
        line += ", мемо-файлов с ошибкой: " + std::to_string(s.memoDamaged);
    if (repairRun_)
        line += ", восстановлено: " + std::to_string(s.repaired);
    if (repairRun_ && s.memoRepaired > 0)
        line += ", мемо-файлов восстановлено: " + std::to_string(s.memoRepaired);
    if (repairRun_ && s.indexesToRebuild > 0)
        line += ", индексов перестроить: " + std::to_string(s.indexesToRebuild);
    if (s.mountsSkipped > 0)
        line += ", файловых систем не проверено: " + std::to_string(s.mountsSkipped);
    if (s.excluded > 0)
        line += ", исключено: " + std::to_string(s.excluded);
    console_.out(line, Priority::Info);
}

}  // namespace pelmark::check
