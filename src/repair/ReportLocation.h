#pragma once
// Where REPORT.TXT lives. One place decides it for both programs, so the
// window and pelmark-check always read and write the same report.

#include <string>

namespace pelmark {

// The report's folder, with a trailing "/": $PELMARK_REPORT_DIR when it is
// set, otherwise the program's own folder.
std::string ReportFolder();

// ReportFolder() + "REPORT.TXT".
std::string ReportFilePath();

}  // namespace pelmark
