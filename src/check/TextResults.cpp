#include "check/TextResults.h"

#include "check/Printable.h"

#include <string>

namespace pelmark::check {

namespace {

constexpr const char* kSeparator = " — ";

}  // namespace

const char* VerdictText(const TableFinding& finding)
{
    if (finding.repaired)
        return "восстановлена";
    return finding.facts.repairable ? "повреждена, можно восстановить" : "слишком сильно повреждена";
}

void TextResults::table(const TableFinding& finding)
{
    std::string line = EscapeControls(finding.path);
    if (finding.judged) {
        line += kSeparator;
        line += "записей в заголовке: " + std::to_string(finding.facts.headerCount) +
                ", фактически: " + std::to_string(finding.facts.actual);
        if (finding.facts.damaged) {
            line += kSeparator;
            line += VerdictText(finding);
            if (finding.repaired)
                line += ", копия: " + EscapeControls(finding.backup);
            if (!finding.facts.writable)
                line += repairRun_ ? ", только чтение: этот пользователь не может её восстановить" : ", только чтение";
        }
    }
    if (!finding.error.empty()) {
        line += kSeparator;
        line += EscapeControls(finding.error);
    }
    console_.out(line);
}

void TextResults::walkFailure(const WalkFailure& failure)
{
    if (failure.skipped) {
        console_.out(EscapeControls(failure.at) + kSeparator + "папка не прочитана" + kSeparator +
                     EscapeControls(failure.error));
        return;
    }
    console_.out(EscapeControls(failure.folder) + kSeparator + "обход прерван в " + EscapeControls(failure.at) +
                 kSeparator + EscapeControls(failure.error));
}

void TextResults::summary(const Summary& s)
{
    std::string line = "Проверено файлов: " + std::to_string(s.checked) + ", повреждено: " + std::to_string(s.damaged) +
                       " (можно восстановить: " + std::to_string(s.repairable) +
                       ", слишком сильно повреждено: " + std::to_string(s.tooDamaged) +
                       "), ошибок: " + std::to_string(s.errors);
    if (repairRun_)
        line += ", восстановлено: " + std::to_string(s.repaired);
    console_.out(line);
}

}  // namespace pelmark::check
