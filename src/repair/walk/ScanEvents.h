#pragma once
// What the walk and the repair tell, on its way to the run's findings (when
// the caller keeps them) and to the view, in that order: the one place
// where findings are gathered, so that no view forwards them by hand.

#include "repair/findings/FindingCollector.h"
#include "repair/walk/ScanView.h"

#include <string>

namespace pelmark {

class ScanEvents {
public:
    // `findings`: where the run's findings go; null for none. `startFolder`:
    // the folder the walk was started at, as given.
    ScanEvents(ScanView& view, FindingCollector* findings, std::string startFolder)
        : view_(view), findings_(findings), startFolder_(std::move(startFolder))
    {
    }

    ScanView& view() { return view_; }

    // ---- the walk ----
    void folderEntered(const std::string& path);
    void folderUnreadable(const std::string& path, const std::string& message, ErrorCode code);
    void mountSkipped(const std::string& path, const std::string& fsType);
    void staleCopyFound(const std::string& path, bool removed);
    void entryExcluded(const std::string& path) { view_.entryExcluded(path); }
    void showCheckedCount(int32_t value) { view_.showCheckedCount(value); }
    void showFrame(int frame) { view_.showFrame(frame); }
    // A point of the walk: the file whose check is over is told, then the
    // view answers what waits for it.
    void walkPoint();

    // ---- one file ----
    void tableChecked(const std::string& path) { view_.tableChecked(path); }
    void judged(const FileFinding& finding);
    bool ask(const FileFinding& finding, const RepairQuestion& question);
    void refused(const FileFinding& finding) { view_.repairRefused(finding); }
    void repaired(const FileFinding& finding);
    void failed(const FileFinding& finding, const Failure& failure);

private:
    ScanView& view_;
    FindingCollector* findings_;
    std::string startFolder_;
};

}  // namespace pelmark
