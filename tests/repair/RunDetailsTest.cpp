// The window's details after a run: what needs attention in the walk's
// order, the first ten unreadable folders and how many more, then the
// notices under their heading.

#include "repair/findings/RunDetails.h"

#include "support/SampleKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmark {
namespace {

using Lines = std::vector<std::string>;

FileFinding Sample(const std::string& path, bool damaged)
{
    FileFinding f;
    f.kind = &test::SampleKind();
    f.path = path;
    // The sample kind words a verdict only for damage: a notice is told by
    // its path alone.
    f.judged = damaged;
    f.needsAttention = f.repairable = damaged;
    f.notice = !damaged;
    return f;
}

TEST(RunDetails, NoticesComeLastUnderTheirHeading)
{
    RunDetails details;
    EXPECT_EQ(details.lines(), Lines{});
    details.events().judged(Sample("/b/A.SMP", false));
    details.events().judged(Sample("/b/B.SMP", true));
    details.events().mountSkipped("/b/mnt/", "nfs");
    details.events().judged(Sample("/b/C.SMP", true));  // held back until the lines are asked for
    EXPECT_EQ(details.lines(), (Lines{"/b/B.SMP — образец: повреждён", "/b/mnt/ — другая файловая система, не проверена",
                                      "/b/C.SMP — образец: повреждён", "Для сведения:", "/b/A.SMP — образец"}));
}

TEST(RunDetails, TenUnreadableFoldersAreNamedAndNeverHideATable)
{
    RunDetails details;
    for (int i = 0; i < 14; ++i)
        details.events().folderUnreadable("/", "/sys/" + std::to_string(i) + "/", "Ошибка: denied",
                                          ErrorCode::AccessDenied);
    details.events().judged(Sample("/home/T.SMP", true));
    const Lines lines = details.lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[9], "/sys/9/ — папка не прочитана — Ошибка: denied");
    EXPECT_EQ(lines[10], "/home/T.SMP — образец: повреждён");
    EXPECT_EQ(lines[11], "и ещё 4 папки не прочитаны");
}

TEST(RunDetails, MoreFoldersInTheRightForm)
{
    const std::pair<int, const char*> cases[] = {
        {1, "и ещё 1 папка не прочитана"},     {2, "и ещё 2 папки не прочитаны"},
        {5, "и ещё 5 папок не прочитано"},     {11, "и ещё 11 папок не прочитано"},
        {14, "и ещё 14 папок не прочитано"},   {21, "и ещё 21 папка не прочитана"},
        {103, "и ещё 103 папки не прочитаны"}, {112, "и ещё 112 папок не прочитано"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(MoreUnreadableFolders(count), text);
}

}  // namespace
}  // namespace pelmark
