#include "repair/journal/BackupRecord.h"

#include "repair/journal/ReportFile.h"

namespace pelmark {

void ReportRecord::record(const std::string& line, const std::string& unchanged)
{
    RecordBackupInReport(path_, line, unchanged);
}

void ReportRecord::retract(const std::string& line) noexcept
{
    RetractFromReport(path_, line);
}

}  // namespace pelmark
