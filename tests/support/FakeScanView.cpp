#include "support/FakeScanView.h"

namespace pelmark::test {

int FakeScanView::messageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons)
{
    boxes.push_back({text, caption, icon, buttons});
    if (buttons != MsgButtons::YesNo) {
        if (onMessage)
            onMessage(boxes.back());
        return IDOK;
    }
    if (onQuestion)
        onQuestion();
    if (answers.empty())
        return IDNO;
    const int answer = answers.front();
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

std::vector<ShownBox> FakeScanView::questions() const
{
    std::vector<ShownBox> result;
    for (const ShownBox& box : boxes)
        if (box.buttons == MsgButtons::YesNo)
            result.push_back(box);
    return result;
}

}  // namespace pelmark::test
