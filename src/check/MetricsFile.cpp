#include "check/MetricsFile.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SystemCalls.h"
#include "repair/format/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <functional>

namespace pelmark::check {

namespace {

struct Metric {
    const char* name;
    const char* help;
    std::function<double(const FolderFigures&)> value;
};

const std::vector<Metric>& Metrics()
{
    static const std::vector<Metric> metrics = {
        {"pelmark_tables_checked", "Files named like a table (*.DBF) that were checked.",
         [](const FolderFigures& f) { return static_cast<double>(f.summary.checked); }},
        {"pelmark_tables_damaged", "Tables whose header record count was wrong, repaired ones included.",
         [](const FolderFigures& f) { return static_cast<double>(f.summary.damaged); }},
        {"pelmark_tables_repaired", "Tables repaired in this run.",
         [](const FolderFigures& f) { return static_cast<double>(f.summary.repaired); }},
        {"pelmark_memo_damaged", "Memo files whose header is damaged or unreadable, repaired ones included.",
         [](const FolderFigures& f) { return static_cast<double>(f.summary.memoDamaged); }},
        {"pelmark_errors", "Tables, memo files and folders that could not be checked or repaired.",
         [](const FolderFigures& f) { return static_cast<double>(f.summary.errors + f.summary.emptyStarts); }},
        {"pelmark_mounts_skipped", "File systems mounted inside the tree that were not entered.",
         [](const FolderFigures& f) { return static_cast<double>(f.summary.mountsSkipped); }},
        {"pelmark_last_run_timestamp_seconds", "When the run ended, in seconds since the epoch.", nullptr},
        {"pelmark_run_seconds", "How long the walk of the folder took.",
         [](const FolderFigures& f) { return f.seconds; }},
    };
    return metrics;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

std::string LabelValue(std::string_view bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8SequenceAt(bytes, i);
        if (length == 0) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[i]));
            out += escaped;
            ++i;
            continue;
        }
        const char c = bytes[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

std::string MetricsText(const std::vector<FolderFigures>& folders, double endedAt)
{
    std::string text;
    for (const Metric& metric : Metrics()) {
        text += std::string("# HELP ") + metric.name + " " + metric.help + "\n";
        text += std::string("# TYPE ") + metric.name + " gauge\n";
        for (const FolderFigures& figures : folders) {
            const double value = metric.value ? metric.value(figures) : endedAt;
            text += std::string(metric.name) + "{folder=\"" + LabelValue(figures.folder) + "\"} " + Number(value) + "\n";
        }
    }
    return text;
}

void WriteMetricsFile(const std::string& path, const std::string& text)
{
    AtomicFile file(FileRef::path(path));
    // Read by the node exporter, which runs as a user of its own.
    if (Sys().fchmod(file.fd(), 0644) != 0)
        ThrowErrno(errno);
    const int failed = WriteAll(file.fd(), text);
    if (failed != 0)
        ThrowErrno(failed == kWroteNothing ? ENOSPC : failed);
    file.commit();
}

}  // namespace pelmark::check
