// TForm1's scan runs (over the checked drives, over a chosen folder) and
// what their walk shows: the boxes, the counters, the window's own events
// let through while it walks.

#include "Unit1.h"

#include "repair/format/NameMatch.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>

#include <functional>

using namespace pelmark;

namespace {

// Counts a run on the call stack for as long as it is there, errors included.
class RunOnStack {
public:
    RunOnStack(int& depth, std::function<void()> ended) : depth_(depth), ended_(std::move(ended)) { ++depth_; }
    ~RunOnStack()
    {
        --depth_;
        ended_();
    }
    RunOnStack(const RunOnStack&) = delete;
    RunOnStack& operator=(const RunOnStack&) = delete;

private:
    int& depth_;
    std::function<void()> ended_;
};

}  // namespace

void TForm1::beginRun()
{
    state_.FAbort = false;
    state_.FScanning = true;
    showScanLook();
    state_.FCheckedCount = 0;
    state_.FRestoredCount = 0;
    showCountersAtStart();
}

void TForm1::endRun()
{
    state_.FAbort = false;
    state_.FScanning = false;
    showScanLook();
}

Details TForm1::walk(const std::string& folder, LookAheadPool* lookAhead)
{
    RunDetails details;
    scanner_.ScanFolder(folder, kTablePattern, lookAhead, &details.events());
    lastWalkLookedAhead_ = lookAhead != nullptr && lookAhead->lookingAhead();
    return details.sections();
}

void TForm1::driveScan()
{
    if (CountCheckedBoxes() == 0) {
        Messages().messageBox(this, "Для поика не выбрано ни одного диска!", "Сообщение", MsgIcon::Error,
                              MsgButtons::Ok);
        return;
    }
    RunOnStack run(runDepth_, [this] { runEnded(); });
    beginRun();
    const std::unique_ptr<LookAheadPool> lookAhead = lookAheadForRun();
    const size_t count = controls_.size();
    for (size_t i = 0; i < count; ++i) {
        auto* box = qobject_cast<QCheckBox*>(controls_[i]);
        if (box == nullptr || !box->isChecked())
            continue;
        showBusyPictures();
        const Details details = walk(driveMap_.toPath(Bytes(box->text())), lookAhead.get());
        processEventsNow();
        if (!closeConfirmed_)
            messageBox("Проверка баз завершёна.", MessageCaption(), MsgIcon::Information, MsgButtons::Ok,
                       {IDYES, details});
    }
    endRun();
}

void TForm1::pathScan()
{
    RunOnStack run(runDepth_, [this] { runEnded(); });
    beginRun();
    for (QWidget* control : controls_)
        if (auto* box = qobject_cast<QCheckBox*>(control); box && box->isChecked())
            box->setChecked(false);
    for (QCheckBox* box : CheckBoxes)
        box->setEnabled(false);
    showBusyPictures();

    const std::string path = state_.FScanPath;  // a nested run may change it
    Details details;
    {
        const std::unique_ptr<LookAheadPool> lookAhead = lookAheadForRun();
        details = walk(path, lookAhead.get());
    }
    processEventsNow();
    if (!closeConfirmed_)
        plainMessage("Проверка баз в пути: " + path + " завершёна!", details);

    for (QCheckBox* box : CheckBoxes)
        box->setEnabled(true);
    RefreshDriveBoxes();
    endRun();
}

void TForm1::runEnded()
{
    if (closeConfirmed_ && runDepth_ == 0)
        QTimer::singleShot(0, this, [this] { close(); });
}

// ---- what the walk shows ------------------------------------------------------

int TForm1::messageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons,
                       const BoxExtras& extras)
{
    flushDisplay();
    processEventsNow();
    const int answer = Messages().messageBox(this, text, caption, icon, buttons, extras);
    processEventsNow();
    return answer;
}

void TForm1::plainMessage(const std::string& text, const Details& details)
{
    flushDisplay();
    processEventsNow();
    Messages().plainMessage(text, details);
    processEventsNow();
}

bool TForm1::askRepair(const FileFinding&, const RepairQuestion& question)
{
    return messageBox(question.text, question.caption, MsgIcon::Warning, MsgButtons::YesNo) == IDYES;
}

void TForm1::repairRefused(const FileFinding& finding)
{
    // The run's list has it from its verdict: "слишком сильно повреждена".
    messageBox(KindOf(finding).tooDamagedText(finding), MessageCaption(), MsgIcon::Error, MsgButtons::Ok);
    state_.FFailedCount += 1;
    showFailedCount(state_.FFailedCount);
}

void TForm1::fileRepaired(const FileFinding& finding)
{
    messageBox(KindOf(finding).repairedText(), MessageCaption(), MsgIcon::Warning, MsgButtons::Ok,
               {IDYES, OneList(KindOf(finding).repairedDetails(finding))});
    state_.FRestoredCount += 1;
    showRestoredCount(state_.FRestoredCount);
}

void TForm1::fileFailed(const FileFinding&, const Failure& failure)
{
    plainMessage(failure.message);
}

std::unique_ptr<LookAheadPool> TForm1::lookAheadForRun()
{
    if (lookAheadWorkers_ <= 1 || &host_ != &realHost_)
        return nullptr;
    LookAheadSettings settings;
    settings.workers = lookAheadWorkers_;
    settings.stopAsked = [this] { return state_.FAbort; };
    // While the walk waits for a look from a share, the window answers as
    // quickly as it does between two entries.
    settings.waitTick = EventPacer::kEventInterval;
    settings.whileWaiting = [this] { processEventsNow(); };
    return std::make_unique<LookAheadPool>(std::move(settings));
}

void TForm1::processPendingEvents()
{
    // Every point of the walk comes here; events are processed at once
    // while a stop is on its way, else once the interval has passed.
    if (eventPointObserver_)
        eventPointObserver_();
    if (!state_.FAbort && !pacer_.eventsDue())
        return;
    processEventsNow();
}

void TForm1::processEventsNow()
{
    if (pacer_.repaintDue())
        flushDisplay();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    pacer_.eventsProcessed();
    if (processingObserver_)
        processingObserver_();
}
