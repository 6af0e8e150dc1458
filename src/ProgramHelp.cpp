/*
 * Builds what `pelmark --help` and `pelmark --version` print and answers a command line that asks
 * for either, writing to standard output. AnswerInformationRequest looks only at argv[1]. For
 * --help or -h it joins the report folder of this program with the report file name and splices
 * that path into the help text. For --version it prints the program name followed by
 * PELMARK_VERSION. For anything else it prints nothing and returns false, so the caller carries
 * on.
 */
#include "ProgramHelp.h"

#include "repair/journal/ReportFile.h"
#include "repair/journal/ReportLocation.h"

#include <cstdio>
#include <cstring>

#include "Version.h"

std::string ProgramHelpText(const std::string& reportPath)
{
    // The path sits between two raw literals, so the Russian text keeps its line breaks exactly as
    // written.
    return R"(Использование: pelmark [ПАПКА]

Восстановление баз данных: Pelmark находит таблицы dBASE (.dbf), у которых
количество записей в заголовке не сходится с размером файла, показывает оба
числа и по вашему «Да» сохраняет резервную копию рядом с таблицей (ИМЯ.$$$),
исправляет количество записей и сбрасывает байт флагов заголовка.

  ПАПКА      проверить эту папку сразу после запуска
  --help     эта справка
  --version  версия

Журнал резервных копий: )" +
           reportPath + R"(
(переменная PELMARK_REPORT_DIR задаёт другую папку для REPORT.TXT).
Для терминала и cron есть pelmark-check; см. man pelmark и man pelmark-check.
)";
}

std::string ProgramVersionText()
{
    return std::string("pelmark ") + PELMARK_VERSION;
}

bool AnswerInformationRequest(int argc, char** argv)
{
    // With no argument there is nothing to answer; the caller then starts as usual.
    if (argc < 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        // The path is worked out only when help is asked for, so --version and other arguments
        // never look up the report folder.
        const std::string path = pelmark::ReportFolderFor(pelmark::ReportPlaceOfThisProgram()) +
                                 pelmark::kReportFileName;
        std::fputs(ProgramHelpText(path).c_str(), stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", ProgramVersionText().c_str());
        return true;
    }
    return false;
}
