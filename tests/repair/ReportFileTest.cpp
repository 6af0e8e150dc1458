#include "platform/Errors.h"
#include "repair/ReportFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

namespace pelmark {
namespace {

using Lines = std::vector<std::string>;

int EntriesIn(const std::string& folder)
{
    int n = 0;
    DIR* d = ::opendir(folder.c_str());
    while (const dirent* e = ::readdir(d))
        n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(d);
    return n;
}

TEST(ReportFile, WritesLinesEndedByCrLfAndReplacesWhole)
{
    test::TempDir dir;
    const std::string report = dir / "REPORT.TXT";
    test::WriteFile(report, "old old old old old\r\n");
    WriteReportFile(report, {"/data/A.$$$", "/data/bad\xff.$$$", "/data/A.$$$"});
    EXPECT_EQ(test::ReadFile(report), "/data/A.$$$\r\n/data/bad\xff.$$$\r\n/data/A.$$$\r\n");
    EXPECT_EQ(EntriesIn(dir.path()), 1);  // no temporary file left
    DeleteReportFile(report);
    EXPECT_FALSE(test::PathExists(report));
    DeleteReportFile(report);  // a second delete is quiet
}

TEST(ReportFile, UnwritableFolderIsCannotCreate)
{
    test::TempDir dir;
    const std::string report = dir / "no/REPORT.TXT";
    try {
        WriteReportFile(report, {"x"});
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.text(), "Cannot create file " + report);
    }
}

TEST(ReportFile, ShortWriteIsStreamWriteError)
{
    // /dev/full takes no bytes.
    try {
        AppendReportFile("/dev/full", {"x"});
        FAIL();
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.text(), "Stream write error");
    }
}

TEST(ReportFile, ReadingBackSplitsAtEveryKindOfBreak)
{
    const std::pair<std::string, Lines> cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\nb\0c\r\nd", {"a", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {"only", {"only"}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(SplitReportText(text), lines) << text;

    test::TempDir dir;
    test::WriteFile(dir / "R", std::string("x\r\ny\0z", 6));
    EXPECT_EQ(ReadReportFile(dir / "R"), (Lines{"x", "y"}));
    EXPECT_EQ(ReadReportFile(dir / "missing"), Lines{});
}

TEST(ReportFile, AppendKeepsWhatIsThere)
{
    test::TempDir dir;
    const std::string report = dir / "REPORT.TXT";
    test::WriteFile(report, "first\r\n");
    AppendReportFile(report, {"second"});
    AppendReportFile(report, {"third"});
    EXPECT_EQ(test::ReadFile(report), "first\r\nsecond\r\nthird\r\n");
}

}  // namespace
}  // namespace pelmark
