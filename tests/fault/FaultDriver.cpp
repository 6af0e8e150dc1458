// Runs one repair, or one restore, with the system-call table's entries
// counted and call N failed or made to kill the process (PELMARK_FAULT_AT,
// PELMARK_FAULT_MODE eio|enospc|kill, PELMARK_FAULT_READDIR), and writes
// what the user was told to a result file once the faults are disarmed:
//   fault_driver repair  TABLE   RESULT
//   fault_driver restore BACKUP  RESULT
//   fault_driver walk    FOLDER  RESULT
//   fault_driver cut     TABLE   RESULT   (its fragment cut, then its count)
// Result lines: "calls N", "shown TEXT" (one per box, CR LF as \n), "journal
// PATH", "restored N", "error TEXT".

#include "fault/FaultTable.h"
#include "platform/Process.h"
#include "repair/journal/BackupRestore.h"
#include "repair/format/NameMatch.h"
#include "repair/journal/BackupRecord.h"
#include "repair/journal/ReportFile.h"
#include "repair/journal/ReportLocation.h"
#include "repair/walk/TableScanner.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace pelmark;

// Says Yes to every question and tells what the window would show.
class YesView : public ScanView {
public:
    std::vector<std::string> shown;
    int restored = 0;
    void folderEntered(const std::string&) override {}
    void folderUnreadable(const std::string&, const std::string&) override {}
    void mountSkipped(const std::string&, const std::string&) override {}
    void entryExcluded(const std::string&) override {}
    void staleCopyFound(const std::string&, bool) override {}
    void showCheckedCount(int32_t) override {}
    void showFrame(int) override {}
    void processPendingEvents() override {}
    void tableChecked(const std::string&) override {}
    void findingJudged(const FileFinding&) override {}
    bool askRepair(const FileFinding&, const RepairQuestion& question) override
    {
        shown.push_back(question.text);
        return true;
    }
    void repairRefused(const FileFinding& finding) override { shown.push_back(KindOf(finding).tooDamagedText(finding)); }
    void fileRepaired(const FileFinding& finding) override
    {
        shown.push_back(KindOf(finding).repairedText());
        ++restored;
    }
    void fileFailed(const FileFinding&, const Failure& failure) override { shown.push_back(failure.message); }
};

// As the window looks: memo files too.
LookPolicy WindowLike()
{
    LookPolicy policy;
    policy.wantsCompanions = true;
    return policy;
}

// As pelmark-check --repair --yes --cut-fragment looks.
LookPolicy CuttingFragments()
{
    LookPolicy policy;
    policy.take = TakePolicy::RepairableOnly;
    policy.cutFragments = true;
    return policy;
}

long EnvNumber(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::atol(value) : 0;
}

test::FaultPlan PlanFromEnvironment()
{
    test::FaultPlan plan;
    plan.at = EnvNumber("PELMARK_FAULT_AT");
    const char* mode = std::getenv("PELMARK_FAULT_MODE");
    if (mode && std::strcmp(mode, "kill") == 0)
        plan.mode = test::FaultPlan::Mode::Kill;
    else if (mode && std::strcmp(mode, "enospc") == 0)
        plan.mode = test::FaultPlan::Mode::Enospc;
    plan.folderReadFailsAt = EnvNumber("PELMARK_FAULT_READDIR");
    return plan;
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
    ReportRecord record(ReportFilePath());
    ScanState state;
    Journal journal;
    std::string error;
    std::string outcome;

    test::ArmFaults(PlanFromEnvironment());
    try {
        if (verb == "repair") {
            TableScanner(state, journal, record, view, host, WindowLike()).RepairTableHeader(target);
        } else if (verb == "cut") {
            TableScanner(state, journal, record, view, host, CuttingFragments()).RepairTableHeader(target);
        } else if (verb == "walk") {
            TableScanner(state, journal, record, view, host, WindowLike()).ScanFolder(target, kTablePattern);
        } else if (verb == "restore") {
            const RestoreResult r = RestoreFromBackup(host, target);
            outcome = r.outcome == RestoreOutcome::Restored ? "restored" : "not-restored";
        }
    } catch (const Exception& e) {
        error = e.kindName() + " " + e.text();
    }
    const long calls = test::DisarmFaults();

    std::ofstream out(argv[3]);
    out << "calls " << calls << "\n";
    for (const std::string& text : view.shown)
        out << "shown " << OneLine(text) << "\n";
    for (const std::string& line : journal)
        out << "journal " << line << "\n";
    out << "restored " << view.restored << "\n";
    out << "checked " << state.FCheckedCount << "\n";
    if (!outcome.empty())
        out << "outcome " << outcome << "\n";
    if (!error.empty())
        out << "error " << OneLine(error) << "\n";
    return 0;
}
