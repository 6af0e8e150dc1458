/*
 * Checks that JournalToShow lists the report's backups first, dropping any that this run's journal
 * also names, and then this run's journal in its own order with repeats kept.
 */
#include "repair/journal/JournalToShow.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

TEST(JournalToShow, TheReportsBackupsThenThisRunsInTheOrderTheyWereMade)
{
    struct Case {
        const char* what;
        std::vector<std::string> report;
        Journal thisRun;
        Journal shown;
    };
    // In the fourth case the report has A, C, B and this run has C, D, so C leaves the report's
    // position and the result is A, B, C, D.
    const Case cases[] = {
        {"nothing anywhere", {}, {}, {}},
        {"only earlier runs", {"/d/A.$$$", "/d/B.$$$"}, {}, {"/d/A.$$$", "/d/B.$$$"}},
        {"only this run", {}, {"/d/C.$$$"}, {"/d/C.$$$"}},
        {"a backup both name is where this run made it",
         {"/d/A.$$$", "/d/C.$$$", "/d/B.$$$"},
         {"/d/C.$$$", "/d/D.$$$"},
         {"/d/A.$$$", "/d/B.$$$", "/d/C.$$$", "/d/D.$$$"}},
        {"this run's repeats stay, as the journal keeps them",
         {"/d/A.$$$"},
         {"/d/C.$$$", "/d/C.$$$"},
         {"/d/A.$$$", "/d/C.$$$", "/d/C.$$$"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JournalToShow(c.report, c.thisRun), c.shown) << c.what;
}

}  // namespace
}  // namespace pelmark
