#include "check/CheckRun.h"

#include "check/Answers.h"
#include "check/Console.h"
#include "check/Interrupt.h"
#include "check/JsonResults.h"
#include "check/MetricsFile.h"
#include "check/StartArgument.h"
#include "check/Summary.h"
#include "check/TerminalView.h"
#include "check/TextResults.h"
#include "platform/Errors.h"
#include "platform/HostFiles.h"
#include "repair/format/ExcludeRules.h"
#include "repair/journal/Journal.h"
#include "repair/look/ahead/LookAheadPool.h"
#include "repair/format/NameMatch.h"
#include "repair/findings/NameText.h"
#include "repair/journal/ReportLocation.h"
#include "repair/walk/ScanState.h"
#include "repair/journal/BackupRecord.h"
#include "repair/kinds/Kinds.h"
#include "repair/walk/TableScanner.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace pelmark::check {

namespace {

// 2026-12-13T02:30:00Z
std::string IsoTimeUtc(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Tests cannot give the program a terminal on stdin as easily as a pipe;
// this lets a pipe stand in for one.
bool StdinIsInteractive()
{
    const char* assume = std::getenv("PELMARK_CHECK_ASSUME_TTY");
    return ::isatty(STDIN_FILENO) || (assume != nullptr && std::strcmp(assume, "1") == 0);
}

std::unique_ptr<Answers> AnswersFor(const CheckOptions& options, Console& console)
{
    if (options.repair && options.yes)
        return std::make_unique<AlwaysYes>(options.cutFragments ? std::vector<std::string>{"--cut-fragment"}
                                                                : std::vector<std::string>{});
    if (options.repair && StdinIsInteractive())
        return std::make_unique<TerminalAnswers>(console, ::isatty(STDIN_FILENO) == 0);
    if (options.repair)
        console.err("pelmark-check: стандартный ввод не терминал — вопросов не будет, ничего не исправляется "
                    "(--yes исправляет без вопросов)");
    return nullptr;
}

std::unique_ptr<ResultWriter> ResultsFor(const CheckOptions& options, Console& console)
{
    if (options.json)
        return std::make_unique<JsonResults>(console, options.repair);
    return std::make_unique<TextResults>(console, options.repair);
}

// Everything one run holds, for the folders of its command line in turn.
class CheckRun {
public:
    explicit CheckRun(const CheckOptions& options)
        : options_(options),
          console_(::isatty(STDERR_FILENO) != 0, IsJournalStream(STDOUT_FILENO), IsJournalStream(STDERR_FILENO)),
          answers_(AnswersFor(options, console_)),
          results_(ResultsFor(options, console_)),
          // The report is written only by a repair; a report-only run (a
          // nightly service, say) neither needs nor makes its folder.
          record_(options.repair ? ReportFilePath() : std::string()),
          view_(state_, console_, *results_, summary_, answers_.get())
    {
        // With -j above 1, workers list and judge ahead of the walk; the
        // walk, and every repair, stay here.
        const int jobs = options.jobs > 0 ? options.jobs : DefaultLookWorkers();
        if (jobs > 1) {
            LookAheadSettings settings;
            settings.workers = jobs;
            settings.stopAsked = [] { return InterruptSignal() != 0; };
            lookAhead_ = std::make_unique<LookAheadPool>(std::move(settings));
        }
        LookPolicy policy = view_.policy();
        policy.crossMounts = options.crossMounts;
        policy.cutFragments = options.cutFragments;
        if (!options.excludes.empty())
            policy.excludes = excludes_ = std::make_shared<const ExcludeRules>(options.excludes);
        scanner_ = std::make_unique<TableScanner>(state_, journal_, record_, view_, host_, policy, lookAhead_.get());
    }

    int run();

private:
    void start(const std::string& path);
    void walk(const std::string& folder);
    void checkTable(const std::string& path);
    void refuse(const std::string& path, const std::string& why, ErrorCode code);
    void writeMetrics();
    void tellUnmatchedExcludes();

    const CheckOptions& options_;
    Console console_;
    ScanState state_;
    Journal journal_;
    PosixHostFiles host_;
    Summary summary_;
    std::unique_ptr<Answers> answers_;
    std::unique_ptr<ResultWriter> results_;
    ReportRecord record_;
    TerminalView view_;
    std::unique_ptr<LookAheadPool> lookAhead_;
    std::unique_ptr<TableScanner> scanner_;
    std::vector<FolderFigures> figures_;
    std::shared_ptr<const ExcludeRules> excludes_;
};

int CheckRun::run()
{
    const std::string started = IsoTimeUtc(std::chrono::system_clock::now());
    const auto runStarted = std::chrono::steady_clock::now();
    for (const std::string& path : options_.folders) {
        if (state_.FAbort)
            break;
        const Summary before = summary_;
        const auto started = std::chrono::steady_clock::now();
        start(path);
        summary_.checked = state_.FCheckedCount;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        figures_.push_back({path, summary_.since(before), took.count()});
    }

    // A worker stuck in a read on a share that no longer answers cannot be
    // waited for: a second is all it gets, then the summary comes all the
    // same and the process ends without it.
    const bool workersDone = !lookAhead_ || lookAhead_->stop(std::chrono::seconds(1));

    console_.clearStatus();
    summary_.interrupted = InterruptSignal() != 0;
    // The metrics file first: a failure to write it is in the summary's
    // exit status.
    if (!summary_.interrupted)
        tellUnmatchedExcludes();
    if (!summary_.interrupted && !options_.metricsFile.empty())
        writeMetrics();
    const int status = summary_.exitStatus();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - runStarted;
    results_->summary(summary_, RunFacts{status, started, took.count()});
    if (summary_.interrupted)
        console_.err("pelmark-check: прервано", Priority::Warning);
    if (!workersDone) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);  // a joinable thread at the normal exit would abort it
    }
    return status;
}

void CheckRun::start(const std::string& path)
{
    const StartArgument argument = KindOfStart(path);
    switch (argument.kind) {
    case StartKind::Folder:
        walk(path);
        break;
    case StartKind::Table:
        checkTable(path);
        break;
    case StartKind::Link:
        refuse(path, "Ошибка: символическая ссылка — проверяется только сама таблица", ErrorCode::Other);
        break;
    case StartKind::Other:
        refuse(path, "Ошибка: не папка и не таблица", ErrorCode::NotATable);
        break;
    case StartKind::Missing:
    {
        const EInOutError failure(IoCodeFromErrno(argument.error), argument.error);
        view_.write(WalkFailure{.folder = path,
                                .at = path,
                                .error = GuardMessage(failure),
                                .skipped = true,
                                .code = ErrorCodeOf(failure)});
    }
        break;
    }
}

void CheckRun::walk(const std::string& folder)
{
    const Summary before = summary_;
    try {
        scanner_->ScanFolder(folder, kTablePattern, nullptr, &view_.findings());
        view_.finishTable();
    } catch (const std::exception& e) {
        // A look failed as a whole (out of memory, a folder's listing cut
        // off by an error): the scanner gives up on this folder, the next
        // one is walked all the same.
        view_.finishTable();
        view_.write(WalkFailure{.folder = folder, .at = view_.currentFolder(), .error = GuardMessage(e), .code = ErrorCodeOf(e)});
    }
    // The empty mount point of a share that is not mounted looks like an
    // empty folder; a folder a nightly run is pointed at holds tables.
    summary_.checked = state_.FCheckedCount;
    const Summary own = summary_.since(before);
    // A folder whose every table was excluded is as empty to the check: a
    // pattern that left out too much must not pass as a clean run.
    if (own.checked == 0 && own.errors == 0 && !state_.FAbort) {
        console_.err(ShownName(folder, NameStyle::Terminal) + " — таблиц не найдено");
        ++summary_.emptyStarts;
    }
}

void CheckRun::checkTable(const std::string& path)
{
    state_.FCheckedCount += 1;
    view_.showCheckedCount(state_.FCheckedCount);
    try {
        // Named on its own, a file that is no table is told so: a nightly
        // job pointed at the wrong file must not pass as a clean run.
        if (scanner_->RepairTableHeader(path, &view_.findings()) == TableLook::Outcome::NotATable)
            refuse(path, "не таблица dBASE", ErrorCode::NotATable);
    } catch (const std::exception& e) {
        view_.tableChecked(path);
        view_.findings().failed(NewFinding(TablesOwnKind(), path, path), FailureOf(e, FailedWhile::Reading));
    }
    view_.finishTable();
}

void CheckRun::refuse(const std::string& path, const std::string& why, ErrorCode code)
{
    FileFinding finding = NewFinding(TablesOwnKind(), path, path);
    finding.error = why;
    finding.operational = true;
    finding.errorCode = code;
    view_.write(finding);
}

// A pattern that left nothing out is most likely mistyped; the run is not
// failed for it, only told.
void CheckRun::tellUnmatchedExcludes()
{
    if (!excludes_)
        return;
    for (const std::string& pattern : excludes_->unmatched())
        console_.err("pelmark-check: шаблон --exclude «" + ShownName(pattern, NameStyle::Terminal) +
                     "» ни с чем не совпал",
                     Priority::Warning);
}

void CheckRun::writeMetrics()
{
    try {
        WriteMetricsFile(options_.metricsFile, MetricsText(figures_, static_cast<int64_t>(std::time(nullptr))));
    } catch (const std::exception& e) {
        console_.err("pelmark-check: " + ShownName(options_.metricsFile, NameStyle::Terminal) + " не записан — " +
                     GuardMessage(e));
        ++summary_.otherFailures;
    }
}

}  // namespace

int RunCheck(const CheckOptions& options)
{
    InstallInterruptHandlers();
    CheckRun run(options);
    return run.run();
}

}  // namespace pelmark::check
