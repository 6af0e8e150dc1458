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
    if (finding.judged && finding.facts.damaged && !finding.facts.indexFiles.empty()) {
        std::string indexes;
        for (const CompanionFile& file : finding.facts.indexFiles)
            indexes += (indexes.empty() ? "" : ", ") + EscapeControls(file.name);
        console_.out("  индексы: " + indexes);
    }
}

void TextResults::memo(const MemoFinding& finding)
{
    const MemoVerdict& v = finding.verdict;
    std::string line = EscapeControls(finding.path) + kSeparator + "мемо-файл: ";
    if (!v.readable)
        line += "заголовок не читается (" + EscapeControls(v.problem) + ")";
    else
        line += "следующий свободный блок " + std::to_string(v.nextFreeBlock) + ", по размеру файла " +
                std::to_string(v.blocksBySize) + kSeparator + "новые записи затрут старые";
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
    if (s.memoDamaged > 0)
        line += ", мемо-файлов с ошибкой: " + std::to_string(s.memoDamaged);
    if (repairRun_)
        line += ", восстановлено: " + std::to_string(s.repaired);
    if (repairRun_ && s.indexesToRebuild > 0)
        line += ", индексов перестроить: " + std::to_string(s.indexesToRebuild);
    console_.out(line);
}

}  // namespace pelmark::check
