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
// line break escaped, and each byte that is not part of valid UTF-8 as
// \xNN (a path is bytes; the format is UTF-8).
std::string LabelValue(std::string_view bytes);

// The whole file; `endedAt` is the run's end in seconds since the epoch.
std::string MetricsText(const std::vector<FolderFigures>& folders, double endedAt);

// Writes `text` to a temporary file beside `path` (mode 0644) and renames
// it into place, so a collector never reads half a file. Throws
// EInOutError.
void WriteMetricsFile(const std::string& path, const std::string& text);

}  // namespace pelmark::check
