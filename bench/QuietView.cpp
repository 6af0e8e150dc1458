/*
 * QuietView's question and message handlers answer No and only count, and its display calls do
 * nothing.
 */
#include "QuietView.h"

namespace bench {

int QuietView::messageBox(const std::string&, const std::string&, pelmark::MsgIcon, pelmark::MsgButtons)
{
    ++questions;
    return pelmark::IDNO;
}

void QuietView::plainMessage(const std::string&)
{
    ++plainMessages;
}

void QuietView::showCheckedCount(int32_t) {}
void QuietView::showRestoredCount(int32_t) {}
void QuietView::showFailedCount(int32_t) {}
void QuietView::showFrame(int) {}
void QuietView::processPendingEvents() {}

}  // namespace bench
