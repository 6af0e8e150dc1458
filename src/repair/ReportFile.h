#pragma once
// REPORT.TXT: one backup path per line, each line ended by CR LF, the path
// bytes as they are. Both programs write it, sometimes at once (the window
// open while pelmark-check runs from cron), so every read, append and
// rewrite holds a lock on the file; and it is outside input, so only a
// plain file is read or written (never a link's target, never a FIFO), and
// only lines that are absolute paths count, each once.

#include <functional>
#include <string>
#include <vector>

namespace pelmark {

inline constexpr const char* kReportFileName = "REPORT.TXT";

// Lines split at CR LF, a lone CR or a lone LF; reading stops at a zero byte;
// a break at the very end adds no empty line.
std::vector<std::string> SplitReportText(const std::string& text);

// The backup paths a report text names: its lines that are absolute paths,
// each once, in the order of their first appearance.
std::vector<std::string> ReportLinesOf(const std::string& text);

// The backup paths the report names; a missing file names none. A report
// that is no plain file raises EFOpenError.
std::vector<std::string> ReadReportFile(const std::string& path);

// Adds one backup path at the end, unless the report names it already;
// never truncates, flushed before it returns. Raises EFCreateError when the
// file cannot be opened or created, EFOpenError when it is no plain file,
// EWriteError when a write stops short.
void AppendToReport(const std::string& path, const std::string& line);

// The journal window's rewrite. Lines now in the file that the window's
// list never held (`listHeld`: another program added them meanwhile) are
// kept, then come the list's lines; a line whose backup is known to be gone
// (`backupGone`) is dropped. The file is replaced whole through a new file
// renamed into place, or deleted when nothing is left. Raises EFCreateError
// when the file cannot be created and EWriteError when a write stops short.
void RewriteReport(const std::string& path, const std::vector<std::string>& listLines,
                   const std::vector<std::string>& listHeld,
                   const std::function<bool(const std::string&)>& backupGone);

}  // namespace pelmark
