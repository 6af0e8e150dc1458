// A repair names its backup in REPORT.TXT before its file changes; a line
// that cannot be written refuses the repair as the program's own trouble,
// and a line taken back leaves every other line.

#include "platform/Errors.h"
#include "repair/journal/BackupRecord.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

TEST(BackupRecord, LinesGoToTheReportAndComeBackOut)
{
    test::TempDir dir;
    const std::string report = dir / "REPORT.TXT";
    ReportRecord record(report);
    record.record("/b/A.$$$", "База данных не изменена.");
    record.record("/b/B.$$$", "База данных не изменена.");
    EXPECT_EQ(test::ReadFile(report), "/b/A.$$$\r\n/b/B.$$$\r\n");
    record.retract("/b/B.$$$");
    record.retract("/b/none.$$$");  // never throws
    EXPECT_EQ(test::ReadFile(report), "/b/A.$$$\r\n");
}

TEST(BackupRecord, ALineThatCannotBeWrittenRefusesTheRepair)
{
    test::TempDir dir;
    ReportRecord record(dir / "no-such-folder/REPORT.TXT");
    try {
        record.record("/b/A.$$$", "База данных не изменена.");
        FAIL() << "recorded nowhere";
    } catch (const ERepairRefused& e) {
        EXPECT_TRUE(e.operational());
        const std::string text = e.text();
        EXPECT_EQ(text.rfind("Резервную копию нельзя записать в журнал ", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - std::string(" База данных не изменена.").size()),
                  " База данных не изменена.");
    }
}

}  // namespace
}  // namespace pelmark
