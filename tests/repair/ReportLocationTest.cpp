/*
 * Checks the rule ReportFolderFor applies to pick the report folder, in order of precedence. The
 * variable wins first. A program that is not installed uses its own folder. An installed one uses
 * an absolute data home plus pelmark, then HOME's .local/share. Without HOME it uses the last
 * fact's folder.
 */
#include "repair/journal/ReportLocation.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

TEST(ReportLocation, OneRuleForBothPrograms)
{
    struct Case {
        const char* what;
        ReportPlaceFacts facts;
        const char* folder;
    };
    const Case cases[] = {
        {"the variable wins", {"/srv/reports", "/usr/bin/", true, "/x", "/home/u", ""}, "/srv/reports/"},
        {"run where it was built", {"", "/home/u/pelmark/build/", false, "/x", "/home/u", ""},
         "/home/u/pelmark/build/"},
        {"installed: the data home", {"", "/usr/bin/", true, "/home/u/data", "/home/u", ""}, "/home/u/data/pelmark/"},
        {"installed: ~/.local/share", {"", "/opt/pelmark/bin/", true, "", "/home/u", ""},
         "/home/u/.local/share/pelmark/"},
        {"a relative data home is ignored", {"", "/usr/bin/", true, "data", "/home/u", ""},
         "/home/u/.local/share/pelmark/"},
        {"no HOME, as in a service", {"", "/usr/bin/", true, "", "", "/var/lib/checker"},
         "/var/lib/checker/.local/share/pelmark/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportFolderFor(c.facts), c.folder) << c.what;
}

}  // namespace
}  // namespace pelmark
