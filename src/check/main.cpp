// pelmark-check: the table check of Pelmark for terminals and cron.

#include "check/CheckOptions.h"
#include "check/CheckRun.h"
#include "check/HelpText.h"
#include "check/Summary.h"
#include "platform/Process.h"
#include "repair/journal/ReportFile.h"
#include "repair/journal/ReportLocation.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    using namespace pelmark::check;
    pelmark::EnsureStandardDescriptors();
    CheckOptions options;
    try {
        options = ParseCheckOptions(argc, argv);
        if (options.help) {
            std::fputs(HelpText().c_str(), stdout);
            std::printf("Журнал резервных копий: %s\n",
                        (pelmark::ReportFolderFor(pelmark::ReportPlaceOfThisProgram()) + pelmark::kReportFileName)
                            .c_str());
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

    pelmark::RaiseOpenFileLimit();
    try {
        return RunCheck(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmark-check: %s\n", e.what());
        return kExitOperational;
    }
}
