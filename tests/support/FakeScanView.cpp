#include "support/FakeScanView.h"

#include "repair/look/TableLook.h"

namespace pelmark::test {

bool FakeScanView::askRepair(const std::string& path, const TableFacts& facts)
{
    asked.push_back({path, facts});
    if (onQuestion)
        onQuestion();
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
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
