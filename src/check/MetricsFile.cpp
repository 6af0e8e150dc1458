/*
 * Renders each folder's run figures as a text file of Prometheus gauges and writes that file in
 * one piece. Metrics() lists the flat series in output order: tables checked, then each kind's own
 * metrics from its summaryWords, then errors, exclusions, skipped mounts, exit status, end time
 * and duration. KindFamilies() adds series that carry a kind label. MetricsText() writes one
 * HELP/TYPE heading per metric and one line per folder, labelled with the folder;
 * WriteMetricsFile() stores the text through AtomicFile.
 */
#include "check/MetricsFile.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/OpenFolder.h"
#include "platform/SystemCalls.h"
#include "repair/format/Utf8.h"
#include "repair/kinds/Kinds.h"

#include <cerrno>
#include <cstdio>
#include <functional>

namespace pelmark::check {

namespace {

// A gauge's value: a count, or seconds to the millisecond.
struct Value {
    int64_t count = 0;
    // Number() prints this value with three decimals; the default of -1 leaves count in charge,
    // and count is printed as an integer.
    double seconds = -1;  // not negative: seconds
};

struct Metric {
    std::string name;
    std::string help;
    std::function<Value(const FolderFigures&)> value;  // null: the run's end
};

Value Count(int64_t count)
{
    return Value{count, -1};
}

int64_t CountOf(const KindCounts& counts, SummaryWords::Outcome outcome)
{
    switch (outcome) {
    case SummaryWords::Outcome::Left:
        return counts.left;
    case SummaryWords::Outcome::Repaired:
        return counts.repaired;
    case SummaryWords::Outcome::TooDamaged:
        return counts.tooDamaged;
    case SummaryWords::Outcome::Lost:
        return counts.lost;
    }
    // Reached only for an outcome outside the four cases, which counts as 0.
    return 0;
}

std::vector<Metric> Metrics()
{
    std::vector<Metric> metrics = {
        {"pelmark_tables_checked", "Files named like a table (*.DBF) that were checked.",
         [](const FolderFigures& f) { return Count(f.summary.checked); }},
    };
    for (const DamageKind* kind : AllKinds())
        for (const SummaryWords::Metric& metric : kind->summaryWords().metrics)
            metrics.push_back({metric.name, metric.help, [kind, outcome = metric.counts](const FolderFigures& f) {
                                   return Count(CountOf(f.summary.of(*kind), outcome));
                               }});
    // pelmark_errors adds emptyStarts to errors, whereas the JSON summary reports them apart as
    // empty_folders.
    const std::vector<Metric> rest = {
        {"pelmark_errors", "Tables, memo files and folders that could not be checked or repaired.",
         [](const FolderFigures& f) { return Count(f.summary.errors + f.summary.emptyStarts); }},
        {"pelmark_excluded", "Folders and tables left out by --exclude.",
         [](const FolderFigures& f) { return Count(f.summary.excluded); }},
        {"pelmark_mounts_skipped", "File systems mounted inside the tree that were not entered.",
         [](const FolderFigures& f) { return Count(f.summary.mountsSkipped); }},
        {"pelmark_exit_status", "The exit status bits of the walk of this folder (see pelmark-check(1)).",
         [](const FolderFigures& f) { return Count(f.summary.exitStatus()); }},
        {"pelmark_last_run_timestamp_seconds", "When the run ended, in seconds since the epoch.", nullptr},
        {"pelmark_run_duration_seconds", "How long the walk of the folder took.",
         [](const FolderFigures& f) { return Value{0, f.seconds}; }},
    };
    metrics.insert(metrics.end(), rest.begin(), rest.end());
    return metrics;
}

// The same outcome of every kind under one name, told apart by a `kind`
// label (the kind's JSON "type"): an alert on the family covers a kind
// added later with no change to the rule.
struct KindFamily {
    std::string name;
    std::string help;
    SummaryWords::Outcome counts;
};

const std::vector<KindFamily>& KindFamilies()
{
    // Built once; each family gives one series for every kind and folder.
    static const std::vector<KindFamily> families = {
        {"pelmark_files_damaged", "Files left damaged after the run, by kind of damage.", SummaryWords::Outcome::Left},
        {"pelmark_files_repaired", "Files repaired in this run, by kind of damage.", SummaryWords::Outcome::Repaired},
        {"pelmark_files_lost", "Files whose contents are lost, by kind of damage.", SummaryWords::Outcome::Lost},
    };
    return families;
}

std::string Number(const Value& value)
{
    char text[32];
    if (value.seconds >= 0)
        std::snprintf(text, sizeof text, "%.3f", value.seconds);
    else
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value.count));
    return text;
}

}  // namespace

// Escapes a label value the way the Prometheus text format requires: backslash, double quote and
// newline are escaped, and each byte that starts no valid UTF-8 sequence becomes a replacement
// character. Only a sequence's first byte is tested, since the bytes of a multi-byte sequence are
// never ASCII.
std::string LabelValue(std::string_view bytes)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8SequenceAt(bytes, i);
        if (length == 0) {
            out += kReplacement;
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

std::string MetricsFolder(const std::string& startFolder)
{
    return CleanAbsolutePath(startFolder);
}

namespace {

std::string Heading(const std::string& name, const std::string& help)
{
    // Every series is declared a gauge.
    return "# HELP " + name + " " + help + "\n# TYPE " + name + " gauge\n";
}

std::string FolderLabel(const FolderFigures& figures)
{
    return "folder=\"" + LabelValue(MetricsFolder(figures.folder)) + "\"";
}

}  // namespace

std::string MetricsText(const std::vector<FolderFigures>& folders, int64_t endedAt)
{
    std::string text;
    for (const Metric& metric : Metrics()) {
        text += Heading(metric.name, metric.help);
        for (const FolderFigures& figures : folders) {
            // A metric with no value function gets endedAt, so every folder shows the same end
            // time.
            const Value value = metric.value ? metric.value(figures) : Count(endedAt);
            // For example, name{folder="<folder>"} 3 for a count, or 1.250 for seconds.
            text += metric.name + "{" + FolderLabel(figures) + "} " + Number(value) + "\n";
        }
    }
    // After every series of the earlier form, which stay as they were.
    for (const KindFamily& family : KindFamilies()) {
        text += Heading(family.name, family.help);
        // Lines go kind by kind, each kind covering all folders; for example, 2 kinds and 3
        // folders give 6 lines under one heading.
        for (const DamageKind* kind : AllKinds())
            for (const FolderFigures& figures : folders)
                text += family.name + "{" + FolderLabel(figures) + ",kind=\"" + kind->id() + "\"} " +
                        Number(Count(CountOf(figures.summary.of(*kind), family.counts))) + "\n";
    }
    return text;
}

void WriteMetricsFile(const std::string& path, const std::string& text)
{
    // commit() is reached only after the mode and the whole text are written; any failure before
    // that throws and skips it.
    AtomicFile file(FileRef::path(path));
    // Read by the node exporter, which runs as a user of its own.
    if (Sys().fchmod(file.fd(), 0644) != 0)
        ThrowErrno(errno);
    const int failed = WriteAll(file.fd(), text);
    // WriteAll returns 0 on success. kWroteNothing is thrown as ENOSPC, and any other value is
    // thrown as an errno.
    if (failed != 0)
        ThrowErrno(failed == kWroteNothing ? ENOSPC : failed);
    file.commit();
}

}  // namespace pelmark::check
