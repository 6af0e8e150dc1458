#pragma once
// pelmark-check --metrics: the run's figures in the Prometheus text format,
// for the node exporter's textfile collector, one set per start folder.

#include "check/Summary.h"

#include <string>
#include <string_view>
#include <vector>

namespace pelmark::check {

struct FolderFigures {
    std::string folder;  // the start folder as given
    Summary summary;     // its own figures
    double seconds = 0;  // its walk's time
};

// A label value as the text format wants it: backslash, double quote and
// line break escaped (the only escapes its parsers take), and each byte
// that is not part of valid UTF-8 as U+FFFD (a path is bytes; the format
// is UTF-8; the exact bytes are in the JSON lines).
std::string LabelValue(std::string_view bytes);

// The `folder` label's path: the start folder made absolute, without a
// trailing "/", empty or "." components, links not resolved, so that
// "base", "base/" and "./base" are one series.
std::string MetricsFolder(const std::string& startFolder);

// The whole file; `endedAt` is the run's end in seconds since the epoch.
std::string MetricsText(const std::vector<FolderFigures>& folders, int64_t endedAt);

// Writes `text` to a temporary file beside `path` (mode 0644) and renames
// it into place, so a collector never reads half a file. Throws
// EInOutError.
void WriteMetricsFile(const std::string& path, const std::string& text);

}  // namespace pelmark::check
