/*
 * Turns each report from the walk and the repair into records sorted by kind. A finding's kind is
 * told by comparing its address with the CountKind and MemoKind singletons, so tables, memo files
 * and any other kind (SampleKind's among them) go to separate lists. Scripted answers are popped
 * per kind. Each memo file keeps one running last-word entry that judgements, repairs and failures
 * update in turn.
 */
#include "support/FakeScanView.h"

#include "repair/kinds/MemoKind.h"

namespace pelmark::test {

namespace {

bool IsTable(const FileFinding& finding)
{
    return finding.kind == &CountKind();
}

bool IsMemo(const FileFinding& finding)
{
    return finding.kind == &MemoKind();
}

// An empty script answers No, so a test that scripts nothing refuses every repair.
bool Answer(std::deque<bool>& answers)
{
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace

MemoFinding MemoFindingOf(const FileFinding& finding)
{
    MemoFinding memo;
    memo.path = finding.path;
    memo.verdict = FactsOf<MemoFacts>(finding).verdict;
    memo.writable = finding.writable;
    memo.notRegular = finding.notRegular;
    memo.repaired = finding.repaired;
    memo.backup = finding.backup;
    memo.error = finding.error;
    memo.operational = finding.operational;
    return memo;
}

MemoFinding& FakeScanView::lastWordOn(const FileFinding& finding)
{
    // A new entry is made only when the last one is for another path. Reports on one memo in a row
    // share an entry, and a path heard again after another gets a fresh one.
    if (memos.empty() || memos.back().path != finding.path)
        memos.push_back(MemoFindingOf(finding));
    return memos.back();
}

void FakeScanView::findingJudged(const FileFinding& finding)
{
    lastJudged = finding;
    if (IsTable(finding)) {
        judged.emplace_back(finding.path, TableFactsOf(finding));
    } else if (IsMemo(finding)) {
        MemoFinding& memo = lastWordOn(finding);
        // The judgement replaces the entry but keeps its error, so a failure told earlier is not
        // wiped out by a later judgement.
        const std::string error = memo.error;
        memo = MemoFindingOf(finding);
        memo.error = error;
    } else {
        others.push_back(finding);
    }
}

bool FakeScanView::askRepair(const FileFinding& finding, const RepairQuestion&)
{
    if (IsTable(finding))
        asked.push_back({finding.path, TableFactsOf(finding)});
    else if (IsMemo(finding))
        memosAsked.push_back(MemoFindingOf(finding));
    else
        othersAsked.push_back(finding);
    if (onQuestion)
        onQuestion();
    return Answer(IsTable(finding) ? answers : IsMemo(finding) ? memoAnswers : otherAnswers);
}

void FakeScanView::repairRefused(const FileFinding& finding)
{
    if (IsTable(finding))
        tooDamagedPaths.push_back(finding.path);
    else if (IsMemo(finding))
        memosTooDamaged.push_back(MemoFindingOf(finding));
    else
        othersRefused.push_back(finding);
}

void FakeScanView::fileRepaired(const FileFinding& finding)
{
    lastOutcome = finding;
    if (IsTable(finding)) {
        repaired.emplace_back(finding.path, finding.backup);
    } else if (IsMemo(finding)) {
        memosRepaired.push_back(MemoFindingOf(finding));
        // A repair replaces the last word whole, error included, with what the finding itself
        // says.
        lastWordOn(finding) = MemoFindingOf(finding);
    } else {
        othersRepaired.push_back(finding);
    }
    if (onRepaired)
        onRepaired(finding.path);
}

void FakeScanView::fileFailed(const FileFinding& finding, const Failure& failure)
{
    lastOutcome = finding;
    lastFailureCode = failure.code;
    // Memo failures go only to their last word, so failed, failures() and silent() see table and
    // other-kind failures alone. lastOutcome and lastFailureCode are still set for every kind.
    if (IsMemo(finding)) {
        MemoFinding& memo = lastWordOn(finding);
        memo.error = failure.message;
        memo.operational = failure.operational;
        return;
    }
    failed.emplace_back(finding.path, failure.message);
}

void FakeScanView::processPendingEvents()
{
    ++eventCalls;
    trace.push_back("E");
    if (onProcessEvents)
        onProcessEvents();
}

std::vector<std::string> FakeScanView::failures() const
{
    std::vector<std::string> messages;
    for (const auto& [path, message] : failed)
        messages.push_back(message);
    return messages;
}

LookPolicy ReportPolicy()
{
    LookPolicy policy;
    policy.take = TakePolicy::Never;
    policy.readOnly = ReadOnlyTables::ListWithErrors;
    return policy;
}

}  // namespace pelmark::test
