/*
 * Finds REPORT.TXT's path and appends a backup's path to it, first checking whether the file's
 * last byte leaves a line open so the new path starts its own line; the writing itself is left to
 * AppendReportFile.
 */
#include "check/ReportAppend.h"

#include "platform/Fd.h"
#include "platform/Process.h"
#include "repair/ReportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace pelmark::check {

namespace {

bool EndsOpenLine(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    // A missing, unreadable, non-regular or empty report counts as ending cleanly, so nothing is
    // added before the path.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    char last = 0;
    if (::pread(fd.get(), &last, 1, st.st_size - 1) != 1)
        return false;
    return last != '\n' && last != '\r';
}

}  // namespace

std::string ReportFilePath()
{
    std::string folder;
    if (const char* dir = std::getenv("PELMARK_REPORT_DIR"); dir != nullptr && *dir != '\0') {
        folder = dir;
        // The separator is added only when it is not there, so "/tmp/r" and "/tmp/r/" both give
        // "/tmp/r/" before the file name.
        if (folder.back() != '/')
            folder += '/';
    } else {
        folder = ProgramFolder();
    }
    return folder + kReportFileName;
}

void AppendBackupToReport(const std::string& reportPath, const std::string& backupPath)
{
    std::vector<std::string> lines;
    if (EndsOpenLine(reportPath))
        lines.emplace_back();  // an empty first line is just the missing break
    lines.push_back(backupPath);
    AppendReportFile(reportPath, lines);
}

}  // namespace pelmark::check
