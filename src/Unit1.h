#pragma once
// TForm1, the main window: drive boxes, the two scan runs, the counters.

#include "platform/Drives.h"
#include "platform/HostFiles.h"
#include "repair/journal/BackupRecord.h"
#include "repair/journal/Journal.h"
#include "repair/journal/ReportFile.h"
#include "repair/look/ahead/LookAheadPool.h"
#include "repair/walk/ScanState.h"
#include "repair/walk/ScanView.h"
#include "repair/findings/RunDetails.h"
#include "repair/walk/TableScanner.h"
#include "ui/EventPacer.h"
#include "ui/MessageBoxes.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

class TForm1 : public QWidget, public pelmark::ScanView {
    Q_OBJECT

public:
    // `mounts` is where drive letters come from (the real mount table in the
    // program, a made-up one in tests); `host` reaches the files (the real
    // ones when null). Both must outlive the window.
    TForm1(int argc, char** argv, const pelmark::MountSource& mounts, pelmark::HostFiles* host = nullptr,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, in creation order.
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    std::array<QCheckBox*, 27> CheckBoxes{};  // CheckBox1 ("A:") ... CheckBox27 ("Все")
    QCheckBox* CheckBox(int number) const { return CheckBoxes.at(static_cast<size_t>(number - 1)); }

    const pelmark::ScanState& state() const { return state_; }
    pelmark::ScanState& state() { return state_; }
    const pelmark::Journal& journal() const { return Journal; }
    bool allToggle() const { return FAllToggle; }
    int currentFrame() const { return shownFrame_; }
    // Called at every event point of a walk, before events are processed;
    // lets a benchmark or a test see (and act at) those points.
    void setEventPointObserver(std::function<void()> observer) { eventPointObserver_ = std::move(observer); }
    // Called each time pending events are actually processed.
    void setProcessingObserver(std::function<void()> observer) { processingObserver_ = std::move(observer); }
    // The folder of REPORT.TXT, with a trailing "/" (where the program keeps
    // it unless a test says otherwise).
    void setReportFolder(std::string folder)
    {
        reportDir_ = std::move(folder);
        record_ = pelmark::ReportRecord(reportDir_ + pelmark::kReportFileName);
    }
    // Workers that may look ahead of a run's walk when its reads wait (a
    // network share); 0 or 1: the walk takes every look itself.
    void setLookAheadWorkers(int workers) { lookAheadWorkers_ = workers; }
    // Whether the last walk of a run had workers looking ahead of it.
    bool lastWalkLookedAhead() const { return lastWalkLookedAhead_; }

    // Handlers and operations of the window.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void CheckBox27Click();
    void RefreshDriveBoxes();
    int CountCheckedBoxes() const;
    void ScanChosenPath();
    void FormActivate();

    // ScanView: what the walk and the repair tell, turned into the window's
    // boxes, counters and frames. What the walk finds is gathered for the
    // end of the run by the scan itself; the events that only add to it
    // show nothing here.
    void folderEntered(const std::string&) override {}
    void folderUnreadable(const std::string&, const std::string&) override {}
    void mountSkipped(const std::string&, const std::string&) override {}
    void entryExcluded(const std::string&) override {}
    void staleCopyFound(const std::string&, bool) override {}
    void showCheckedCount(int32_t value) override;
    void showFrame(int frame) override;
    void processPendingEvents() override;
    void tableChecked(const std::string&) override {}
    void findingJudged(const pelmark::FileFinding&) override {}
    bool askRepair(const pelmark::FileFinding& finding, const pelmark::RepairQuestion& question) override;
    void repairRefused(const pelmark::FileFinding& finding) override;
    void fileRepaired(const pelmark::FileFinding& finding) override;
    void fileFailed(const pelmark::FileFinding& finding, const pelmark::Failure& failure) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void createPictures();
    void createLabels();
    void createButtons();
    void createDriveBoxes();
    void setTabOrder();
    void connectHandlers();
    void FormCreate(int argc, char** argv);
    void FormShow();
    bool FormCloseQuery();
    void FormClose();

    void driveScan();
    void pathScan();
    void beginRun();
    void endRun();
    // One walk of a run, gathering what needs attention for its end box.
    pelmark::Details walk(const std::string& folder, pelmark::LookAheadPool* lookAhead);
    void stopRequest();
    // The busy or the idle look, as FScanning says.
    void showScanLook();
    void showBusyPictures();
    void flushDisplay();
    void processEventsNow();
    void runEnded();
    // The journal window's list: the report's backups, then this run's.
    pelmark::Journal journalToShow() const;
    int messageBox(const std::string& text, const std::string& caption, pelmark::MsgIcon icon,
                   pelmark::MsgButtons buttons, const pelmark::BoxExtras& extras = {});
    void plainMessage(const std::string& text, const pelmark::Details& details = {});
    void showCountersAtStart();
    void showRestoredCount(int32_t value);
    void showFailedCount(int32_t value);

    const pelmark::MountSource& mounts_;
    pelmark::DriveMap driveMap_;
    pelmark::PosixHostFiles realHost_;
    pelmark::HostFiles& host_;
    pelmark::ScanState state_;
    pelmark::Journal Journal;
    std::string reportDir_;
    pelmark::ReportRecord record_;
    pelmark::TableScanner scanner_;
    bool FAllToggle = false;

    std::vector<QWidget*> controls_;  // creation order: the order runs visit boxes in
    int runDepth_ = 0;                // runs on the call stack (a nested run adds one)
    bool activated_ = false;
    bool closeConfirmed_ = false;     // Yes was answered; close once no run is below us
    bool centred_ = false;

    // When the walk lets events through and repaints the counters and frames.
    EventPacer pacer_;
    int pendingFrame_ = 1;
    int shownFrame_ = 1;
    std::optional<int32_t> pendingChecked_;
    std::array<QPixmap, 3> frames_;
    std::function<void()> eventPointObserver_;
    std::function<void()> processingObserver_;
    int lookAheadWorkers_ = pelmark::DefaultLookWorkers();
    bool lastWalkLookedAhead_ = false;

    // A run's own look-ahead (none when it is off, or when a test's host
    // stands in for the file system, which only the walk's thread may use).
    std::unique_ptr<pelmark::LookAheadPool> lookAheadForRun();
};
