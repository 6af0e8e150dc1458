#include "check/CheckRun.h"

#include "check/Answers.h"
#include "check/Console.h"
#include "check/Interrupt.h"
#include "check/JsonResults.h"
#include "check/LookAheadPool.h"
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

#include <chrono>
#include <cstdio>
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
    // With -j above 1, workers list and judge ahead of the walk; the walk,
    // and every repair, stay here.
    const int jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    std::unique_ptr<LookAheadPool> lookAhead;
    if (jobs > 1)
        lookAhead = std::make_unique<LookAheadPool>(jobs, [] { return InterruptSignal() != 0; });
    // The report is written only by a repair; a report-only run (a nightly
    // service, say) neither needs nor makes its folder.
    const std::string reportPath = options.repair ? ReportFilePath() : std::string();
    TerminalView view(state, journal, console, *results, summary, answers.get(), reportPath);
    TableScanner scanner(state, journal, view, host, view.policy(), lookAhead.get());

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
            view.write(WalkFailure{folder, view.currentFolder(), GuardMessage(e)});
        }
    }

    // A worker stuck in a read on a share that no longer answers cannot be
    // waited for: a second is all it gets, then the summary comes all the
    // same and the process ends without it.
    const bool workersDone = !lookAhead || lookAhead->stop(std::chrono::seconds(1));

    console.clearStatus();
    summary.checked = state.FCheckedCount;
    summary.interrupted = InterruptSignal() != 0;
    results->summary(summary);
    int status = summary.exitStatus();
    if (summary.interrupted) {
        console.err("pelmark-check: прервано");
        status = 128 + InterruptSignal();
    }
    if (!workersDone) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);  // a joinable thread at the normal exit would abort it
    }
    return status;
}

}  // namespace pelmark::check
