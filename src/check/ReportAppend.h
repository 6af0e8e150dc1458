#pragma once
// REPORT.TXT for pelmark-check: the same file as the window's, beside the
// program, with one line added per backup made.

#include <string>

namespace pelmark::check {

// PELMARK_REPORT_DIR, when set and not empty, stands for the program's own
// folder (tests, and installs where the program's folder is not writable).
std::string ReportFilePath();

// Appends the backup's path. A report whose last line has no line break
// (edited by hand, say) gets one first, so the two paths stay two lines.
// Throws as AppendReportFile does.
void AppendBackupToReport(const std::string& reportPath, const std::string& backupPath);

}  // namespace pelmark::check
