// The metrics file's words: one series for one folder however it was
// given, and label values every Prometheus parser takes.

#include "check/MetricsFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>

namespace pelmark::check {
namespace {

TEST(MetricsFile, OneFolderIsOneSeries)
{
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = std::string(cwd) == "/" ? "" : cwd;
    const std::pair<const char*, std::string> cases[] = {
        {"base", here + "/base"},           {"base/", here + "/base"},
        {"./base", here + "/base"},         {"/srv//base/./", "/srv/base"},
        {"/srv/base", "/srv/base"},         {"/", "/"},
        {"/srv/link/..", "/srv/link/.."},  // links are not resolved, so ".." stays
    };
    for (const auto& [given, label] : cases)
        EXPECT_EQ(MetricsFolder(given), label) << given;
}

TEST(MetricsFile, LabelValuesHoldOnlyTheFormatsEscapes)
{
    EXPECT_EQ(LabelValue("q\"uo\\te\nline"), "q\\\"uo\\\\te\\nline");
    EXPECT_EQ(LabelValue("odd\xFF" "end"), "odd\xEF\xBF\xBD" "end");
    EXPECT_EQ(LabelValue("\xD0\xB1\xD0\xB0\xD0\xB7\xD0\xB0"), "\xD0\xB1\xD0\xB0\xD0\xB7\xD0\xB0");
    EXPECT_EQ(LabelValue("tab\there"), "tab\there");  // no escape the parsers do not know
}

}  // namespace
}  // namespace pelmark::check
