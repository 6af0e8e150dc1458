/*
 * Splits recording a backup's line into two steps. The base prepare() returns a LaterLine whose
 * write() calls record() on the same record, so nothing is checked early. ReportRecord's prepare()
 * builds a ReportLine, which opens the report as a PendingReportLine in its constructor and
 * appends to it in write(). A FileError in either step becomes a ReportRefusal carrying the path
 * and the unchanged text.
 */
#include "repair/journal/BackupRecord.h"

#include "repair/journal/ReportFile.h"

namespace pelmark {

namespace {

// A line for a record that can take one at any time.
class LaterLine final : public BackupRecord::PendingLine {
public:
    LaterLine(BackupRecord& record, std::string line, std::string unchanged)
        : record_(record), line_(std::move(line)), unchanged_(std::move(unchanged))
    {
    }
    void write() override { record_.record(line_, unchanged_); }

private:
    // A reference: the record must outlive every line it prepared.
    BackupRecord& record_;
    std::string line_, unchanged_;
};

// A line for REPORT.TXT, the report held locked meanwhile.
class ReportLine final : public BackupRecord::PendingLine {
public:
    ReportLine(const std::string& path, std::string line, std::string unchanged)
        : path_(path), line_(std::move(line)), unchanged_(std::move(unchanged))
    {
        try {
            // Opened in the constructor so that a report that cannot be opened refuses inside
            // prepare(), before write() is ever reached.
            report_ = std::make_unique<PendingReportLine>(path);
        } catch (const FileError& e) {
            throw ReportRefusal(path_, e, unchanged_);
        }
    }
    void write() override
    {
        try {
            report_->append(line_);
        } catch (const FileError& e) {
            throw ReportRefusal(path_, e, unchanged_);
        }
    }

private:
    std::string path_, line_, unchanged_;
    std::unique_ptr<PendingReportLine> report_;
};

}  // namespace

std::unique_ptr<BackupRecord::PendingLine> BackupRecord::prepare(const std::string& line, const std::string& unchanged)
{
    return std::make_unique<LaterLine>(*this, line, unchanged);
}

std::unique_ptr<BackupRecord::PendingLine> ReportRecord::prepare(const std::string& line, const std::string& unchanged)
{
    return std::make_unique<ReportLine>(path_, line, unchanged);
}

void ReportRecord::record(const std::string& line, const std::string& unchanged)
{
    RecordBackupInReport(path_, line, unchanged);
}

void ReportRecord::retract(const std::string& line) noexcept
{
    RetractFromReport(path_, line);
}

}  // namespace pelmark
