// Runs one repair, or one restore, under the fault shim, and writes what the
// user was shown to a result file once the shim is disarmed:
//   fault_driver repair  TABLE   RESULT
//   fault_driver restore BACKUP  RESULT
//   fault_driver walk    FOLDER  RESULT
// Result lines: "calls N", "shown TEXT" (one per box, CR LF as \n), "journal
// PATH", "restored N", "error TEXT".

#include "platform/Process.h"
#include "repair/BackupRestore.h"
#include "repair/NameMatch.h"
#include "repair/ReportFile.h"
#include "repair/ReportLocation.h"
#include "repair/TableScanner.h"

#include <dlfcn.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace pelmark;

class YesView : public ScanView {
public:
    std::vector<std::string> shown;
    int messageBox(const std::string& text, const std::string&, MsgIcon, MsgButtons buttons) override
    {
        shown.push_back(text);
        return buttons == MsgButtons::YesNo ? IDYES : IDOK;
    }
    void plainMessage(const std::string& text) override { shown.push_back(text); }
    void showCheckedCount(int32_t) override {}
    void showRestoredCount(int32_t) override {}
    void showFailedCount(int32_t) override {}
    void showFrame(int) override {}
    void processPendingEvents() override {}
    void recordBackup(const std::string& backupPath) override { AppendToReport(ReportFilePath(), backupPath); }
};

void Arm()
{
    if (auto arm = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "pelmark_fault_arm")))
        arm();
}

long Disarm()
{
    auto disarm = reinterpret_cast<long (*)()>(::dlsym(RTLD_DEFAULT, "pelmark_fault_disarm"));
    return disarm ? disarm() : -1;
}

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r')
            c = ' ';
        else if (c == '\n')
            c = '|';
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string verb = argv[1], target = argv[2];
    PosixHostFiles host;
    YesView view;
    ScanState state;
    Journal journal;
    std::string error;
    std::string outcome;

    Arm();
    try {
        if (verb == "repair") {
            TableScanner(state, journal, view, host).RepairTableHeader(target);
        } else if (verb == "walk") {
            TableScanner(state, journal, view, host).ScanFolder(target, kTablePattern);
        } else if (verb == "restore") {
            const RestoreResult r = RestoreFromBackup(host, target);
            outcome = r.outcome == RestoreOutcome::Restored ? "restored" : "not-restored";
        }
    } catch (const Exception& e) {
        error = e.kindName() + " " + e.text();
    }
    const long calls = Disarm();

    std::ofstream out(argv[3]);
    out << "calls " << calls << "\n";
    for (const std::string& text : view.shown)
        out << "shown " << OneLine(text) << "\n";
    for (const std::string& line : journal)
        out << "journal " << line << "\n";
    out << "restored " << state.FRestoredCount << "\n";
    out << "checked " << state.FCheckedCount << "\n";
    if (!outcome.empty())
        out << "outcome " << outcome << "\n";
    if (!error.empty())
        out << "error " << OneLine(error) << "\n";
    return 0;
}
