#pragma once
// REPORT.TXT: one backup path per line, each line ended by CR LF, the path
// bytes as they are.

#include <string>
#include <vector>

namespace pelmark {

inline constexpr const char* kReportFileName = "REPORT.TXT";

// Replaces the file whole with `lines`, through a temporary file renamed into
// place, so a crash never leaves half a report. Throws EFCreateError when the
// file cannot be created and EWriteError when a write stops short.
void WriteReportFile(const std::string& path, const std::vector<std::string>& lines);

// Removes the file; a failure is ignored.
void DeleteReportFile(const std::string& path);

// Lines split at CR LF, a lone CR or a lone LF; reading stops at a zero byte;
// a break at the very end adds no empty line. A missing file has no lines.
std::vector<std::string> ReadReportFile(const std::string& path);
std::vector<std::string> SplitReportText(const std::string& text);

// Adds lines at the end, never truncating what is there.
void AppendReportFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace pelmark
