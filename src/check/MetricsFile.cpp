#include "check/MetricsFile.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SystemCalls.h"
#include "repair/format/Utf8.h"
#include "repair/kinds/Kinds.h"

#include <cerrno>
#include <cstdio>
#include <functional>

namespace pelmark::check {

namespace {

struct Metric {
    std::string name;
    std::string help;
    std::function<double(const FolderFigures&)> value;
};

std::vector<Metric> Metrics()
{
    std::vector<Metric> metrics = {
        {"pelmark_tables_checked", "Files named like a table (*.DBF) that were checked.",
         [](const FolderFigures& f) { return static_cast<double>(f.summary.checked); }},
    };
    for (const DamageKind* kind : AllKinds())
        for (const SummaryWords::Metric& metric : kind->summaryWords().metrics)
            metrics.push_back({metric.name, metric.help, [kind, repaired = metric.repaired](const FolderFigures& f) {
                                   const KindCounts& counts = f.summary.of(*kind);
                                   return static_cast<double>(repaired ? counts.repaired : counts.damaged);
                               }});
    const std::vector<Metric> rest = {
        {"pelmark_errors", "Tables, memo files and folders that could not be checked or repaired.",
         [](const FolderFigures& f) { return static_cast<double>(f.summary.errors + f.summary.emptyStarts); }},
        {"pelmark_mounts_skipped", "File systems mounted inside the tree that were not entered.",
         [](const FolderFigures& f) { return static_cast<double>(f.summary.mountsSkipped); }},
        {"pelmark_last_run_timestamp_seconds", "When the run ended, in seconds since the epoch.", nullptr},
        {"pelmark_run_seconds", "How long the walk of the folder took.",
         [](const FolderFigures& f) { return f.seconds; }},
    };
    metrics.insert(metrics.end(), rest.begin(), rest.end());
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
        text += "# HELP " + metric.name + " " + metric.help + "\n";
        text += "# TYPE " + metric.name + " gauge\n";
        for (const FolderFigures& figures : folders) {
            const double value = metric.value ? metric.value(figures) : endedAt;
            text += metric.name + "{folder=\"" + LabelValue(figures.folder) + "\"} " + Number(value) + "\n";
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
