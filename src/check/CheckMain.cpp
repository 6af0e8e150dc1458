/*
 * Takes the command line to an exit status in two guarded stages. Parsing is first: a UsageError
 * prints its text after the program's name and returns the usage status. Help and version print
 * and return clean before any process setup. Only then is the run itself started, and any
 * exception it throws ends in the operational status.
 */
#include "check/CheckMain.h"

#include "check/CheckOptions.h"
#include "check/CheckRun.h"
#include "check/HelpText.h"
#include "check/Summary.h"
#include "platform/Process.h"
#include "platform/WriteLease.h"
#include "repair/journal/ReportFile.h"
#include "repair/journal/ReportLocation.h"

#include <cstdio>
#include <exception>

namespace pelmark::check {

int CheckMain(int argc, char** argv)
{
    EnsureStandardDescriptors();
    CheckOptions options;
    try {
        options = ParseCheckOptions(argc, argv);
        if (options.help) {
            std::fputs(HelpText().c_str(), stdout);
            // The backup journal's path follows the help text: the report folder for this
            // program's report place, joined with the report file name.
            std::printf("Журнал резервных копий: %s\n",
                        (ReportFolderFor(ReportPlaceOfThisProgram()) + kReportFileName).c_str());
            return kExitClean;
        }
        if (options.version) {
            std::printf("%s\n", VersionText().c_str());
            return kExitClean;
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pelmark-check: %s\n", e.what());
        return kExitUsage;
    }

    RaiseOpenFileLimit();
    // A repair's write lease is broken with SIGIO, which would end us.
    SetLeaseBreakSignalAside();
    try {
        return RunCheck(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmark-check: %s\n", e.what());
        return kExitOperational;
    }
}

}  // namespace pelmark::check
