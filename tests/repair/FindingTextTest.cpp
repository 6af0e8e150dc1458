// One engine words what a run found for both programs: the walk's own
// findings here, a file's lines by its kind.

#include "repair/findings/FindingText.h"

#include "support/SampleKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmark {
namespace {

using Lines = std::vector<std::string>;

TEST(FindingText, TheWalksOwnFindings)
{
    struct Case {
        Finding finding;
        Lines lines;
    };
    // A WalkFailure's skipped flag picks its wording. When it is set, the line names the
    // unreadable folder. When it is clear, the line names the walk's folder and where the walk
    // stopped. A StaleCopy whose flag is set adds that the copy was removed.
    const std::vector<Case> cases = {
        {WalkFailure{.folder = "/b/", .at = "/b/x/", .error = "Ошибка: E", .skipped = true},
         {"/b/x/ — папка не прочитана — Ошибка: E"}},
        {WalkFailure{.folder = "/b/", .at = "/b/x/", .error = "Ошибка: E", .skipped = false},
         {"/b/ — обход прерван в /b/x/ — Ошибка: E"}},
        {MountSkipped{"/b/mnt/", "nfs"}, {"/b/mnt/ — другая файловая система, не проверена"}},
        {StaleCopy{"/b/.T.$$$.pelmark-Ab12Cd", false},
         {"/b/.T.$$$.pelmark-Ab12Cd — копия, оставленная прерванным восстановлением"}},
        {StaleCopy{"/b/.T.$$$.pelmark-Ab12Cd", true},
         {"/b/.T.$$$.pelmark-Ab12Cd — копия, оставленная прерванным восстановлением, удалена"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindingLines(c.finding, RepairRun::ReportOnly, NameStyle::Terminal), c.lines);
}

TEST(FindingText, NamesAreShownInTheViewsStyle)
{
    const Finding mount = MountSkipped{"/b/a\nb/", ""};
    // A newline inside a name is written as an escape in the terminal style. In the window style a
    // substitute character takes its place.
    EXPECT_EQ(FindingLines(mount, RepairRun::Repairing, NameStyle::Terminal),
              Lines{"/b/a\\x0Ab/ — другая файловая система, не проверена"});
    EXPECT_EQ(FindingLines(mount, RepairRun::Repairing, NameStyle::Window),
              Lines{"/b/a\xEF\xBF\xBD" "b/ — другая файловая система, не проверена"});
}

TEST(FindingText, AFilesLinesAreItsKinds)
{
    FileFinding f;
    // A file finding's lines come from its kind. The sample kind supplies the words, and the
    // engine adds the path in front.
    f.kind = &test::SampleKind();
    f.path = "/b/T.SMP";
    f.judged = true;
    f.needsAttention = f.repairable = true;
    EXPECT_EQ(FindingLines(f, RepairRun::ReportOnly, NameStyle::Terminal), Lines{"/b/T.SMP — образец: повреждён"});
}

}  // namespace
}  // namespace pelmark
