#include "repair/findings/FindingText.h"

namespace pelmark {

namespace {

constexpr const char* kSeparator = " — ";

struct Wording {
    bool repairRun;
    NameStyle style;

    std::string name(const std::string& bytes) const { return ShownName(bytes, style); }

    std::vector<std::string> operator()(const TableFinding& finding) const
    {
        std::string line = name(finding.path);
        if (finding.judged) {
            line += kSeparator;
            line += "записей в заголовке: " + std::to_string(finding.facts.headerCount) +
                    ", фактически: " + std::to_string(finding.facts.actual);
            if (finding.facts.damaged) {
                line += kSeparator;
                line += VerdictText(finding);
                if (finding.repaired)
                    line += ", копия: " + name(finding.backup);
                if (!finding.facts.writable)
                    line += repairRun ? ", только чтение: этот пользователь не может её восстановить"
                                      : ", только чтение";
            }
        }
        if (!finding.error.empty()) {
            line += kSeparator;
            line += name(finding.error);
        }
        std::vector<std::string> lines{line};
        if (finding.judged && finding.facts.damaged && !finding.facts.indexFiles.empty()) {
            std::string indexes;
            for (const CompanionFile& file : finding.facts.indexFiles)
                indexes += (indexes.empty() ? "" : ", ") + name(file.name);
            lines.push_back("  индексы: " + indexes);
        }
        return lines;
    }

    std::vector<std::string> operator()(const WalkFailure& failure) const
    {
        if (failure.skipped)
            return {name(failure.at) + kSeparator + "папка не прочитана" + kSeparator + name(failure.error)};
        return {name(failure.folder) + kSeparator + "обход прерван в " + name(failure.at) + kSeparator +
                name(failure.error)};
    }

    std::vector<std::string> operator()(const MountSkipped& mount) const
    {
        return {name(mount.path) + kSeparator + "другая файловая система, не проверена"};
    }

    std::vector<std::string> operator()(const StaleCopy& copy) const
    {
        return {name(copy.path) + kSeparator + "копия, оставленная прерванным восстановлением" +
                (copy.removed ? ", удалена" : "")};
    }

    std::vector<std::string> operator()(const MemoFinding& finding) const
    {
        if (finding.notRegular)
            return {name(finding.path) + kSeparator + "мемо-файл не обычный файл (ссылка, FIFO), не проверен"};
        const MemoVerdict& v = finding.verdict;
        std::string line = name(finding.path) + kSeparator + "мемо-файл";
        if (!v.judged()) {
            // Not read at all: its error says why.
        } else if (!v.readable) {
            line += ": заголовок не читается (" + name(v.problem) + ")";
        } else {
            line += ": ";
            line += "следующий свободный блок " + std::to_string(v.nextFreeBlock) + ", по размеру файла " +
                    std::to_string(v.blocksBySize) + kSeparator;
            line += finding.repaired ? "мемо-файл восстановлен, копия: " + name(finding.backup)
                                     : std::string("новые записи затрут старые");
        }
        if (!finding.repaired && !finding.writable)
            line += repairRun ? ", только чтение: этот пользователь не может его восстановить" : ", только чтение";
        if (!finding.error.empty())
            line += kSeparator + name(finding.error);
        return {line};
    }
};

}  // namespace

const char* VerdictText(const TableFinding& finding)
{
    if (finding.repaired)
        return "восстановлена";
    return finding.facts.repairable ? "повреждена, можно восстановить" : "слишком сильно повреждена";
}

std::vector<std::string> FindingLines(const Finding& finding, bool repairRun, NameStyle style)
{
    return std::visit(Wording{repairRun, style}, finding);
}

}  // namespace pelmark
