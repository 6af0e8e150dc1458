#include "check/CheckRun.h"

#include "check/Answers.h"
#include "check/Console.h"
#include "check/Interrupt.h"
#include "check/JsonResults.h"
#include "check/Summary.h"
#include "check/TerminalView.h"
#include "check/TextResults.h"
#include "platform/Errors.h"
#include "platform/HostFiles.h"
#include "repair/Journal.h"
#include "repair/NameMatch.h"
#include "repair/ReportLocation.h"
#include "repair/ScanState.h"
#include "repair/TableScanner.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace pelmark::check {

namespace {

// Tests cannot give the program a terminal on stdin as easily as a pipe;
// this lets a pipe stand in for one.
bool StdinIsInteractive()
{
    const char* assume = std::getenv("PELMARK_CHECK_ASSUME_TTY");
    return ::isatty(STDIN_FILENO) || (assume != nullptr && std::strcmp(assume, "1") == 0);
}

}  // namespace

int RunCheck(const CheckOptions& options)
{
    Console console(::isatty(STDERR_FILENO) != 0);

    std::unique_ptr<Answers> answers;
    if (options.repair && options.yes) {
        answers = std::make_unique<AlwaysYes>();
    } else if (options.repair && StdinIsInteractive()) {
        answers = std::make_unique<TerminalAnswers>(console, ::isatty(STDIN_FILENO) == 0);
    } else if (options.repair) {
        console.err("pelmark-check: стандартный ввод не терминал — вопросов не будет, ничего не исправляется "
                    "(--yes исправляет без вопросов)");
    }

    std::unique_ptr<ResultWriter> results;
    if (options.json)
        results = std::make_unique<JsonResults>(console, options.repair);
    else
        results = std::make_unique<TextResults>(console, options.repair);

    InstallInterruptHandlers();
    ScanState state;
    Journal journal;
    PosixHostFiles host;
    Summary summary;
    // The report is written only by a repair; a report-only run (a nightly
    // service, say) neither needs nor makes its folder.
    const std::string reportPath = options.repair ? ReportFilePath() : std::string();
    TerminalView view(state, journal, console, *results, summary, answers.get(), reportPath);
    TableScanner scanner(state, journal, view, host);

    for (const std::string& folder : options.folders) {
        if (state.FAbort)
            break;
        try {
            view.setWalkRoot(folder);
            scanner.ScanFolder(folder, kTablePattern);
            view.finishTable();
        } catch (const std::exception& e) {
            // A probe or a listing failed: the scanner gives up on this
            // folder, the next one is walked all the same.
            view.finishTable();
            const WalkFailure failure{folder, view.currentFolder(), GuardMessage(e)};
            summary.add(failure);
            results->walkFailure(failure);
        }
    }

    console.clearStatus();
    summary.checked = state.FCheckedCount;
    summary.interrupted = InterruptSignal() != 0;
    results->summary(summary);
    if (summary.interrupted) {
        console.err("pelmark-check: прервано");
        return 128 + InterruptSignal();
    }
    return summary.exitStatus();
}

}  // namespace pelmark::check
