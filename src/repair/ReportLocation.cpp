/*
 * Builds the report's path from $PELMARK_REPORT_DIR when it is set and non-empty, else from the
 * program's folder, adding a trailing slash only when one is missing.
 */
#include "repair/ReportLocation.h"

#include "platform/Process.h"
#include "repair/ReportFile.h"

#include <cstdlib>

namespace pelmark {

std::string ReportFolder()
{
    std::string folder;
    if (const char* dir = std::getenv("PELMARK_REPORT_DIR"); dir != nullptr && *dir != '\0')
        folder = dir;
    else
        folder = ProgramFolder();
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string ReportFilePath()
{
    return ReportFolder() + kReportFileName;
}

}  // namespace pelmark
