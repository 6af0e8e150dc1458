// The window's details after a run: one entry per file or folder, grouped
// by what there is to do, each group shown only when it has entries; the
// first ten unreadable folders and how many more.

#include "repair/findings/RunDetails.h"

#include "support/SampleKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmark {
namespace {

using Lines = std::vector<std::string>;

// Builds a finding of the sample kind. A damaged one is judged, needs attention and is repairable;
// otherwise it is only a notice.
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

// A fresh RunDetails has no sections. The events below put one file in each group, and each group
// shows its entries in event order under fixed headings. The order is fixed, left damaged, not
// read, not checked, for information.
TEST(RunDetails, OneEntryOfEachKindUnderItsHeading)
{
    RunDetails details;
    EXPECT_EQ(details.sections(), Details{});
    FindingCollector& events = details.events();
    events.judged(Sample("/b/A.SMP", false));
    FileFinding repaired = Sample("/b/R.SMP", true);
    events.judged(repaired);
    repaired.backup = "/b/R.SMP.$$$";
    events.repaired(repaired);
    events.judged(Sample("/b/N.SMP", true));
    events.asking(Sample("/b/N.SMP", true));
    events.declined(Sample("/b/N.SMP", true));
    // An unreadable folder becomes a "no read permission" entry in the not-read group.
    events.folderUnreadable("/b/", "/b/shut/", "Ошибка: EInOutError File access denied", ErrorCode::AccessDenied);
    const FileFinding busy = Sample("/b/L.SMP", true);
    events.judged(busy);
    events.failed(busy, {"Ошибка: EInOutError I/O error 32", false, ErrorCode::InUse});
    FileFinding marked = Sample("/b/M.SMP", true);
    marked.readOnlyMark = true;
    marked.writable = false;
    events.judged(marked);
    events.mountSkipped("/b/mnt/", "nfs");
    FileFinding unread = Sample("/b/U.SMP", false);
    unread.notice = false;
    // Clearing the notice and passing true with AccessDenied puts this file in the not-read group,
    // after the folder reported earlier.
    events.failed(unread, {"Ошибка: EInOutError File access denied", true, ErrorCode::AccessDenied});
    const FileFinding odd = Sample("/b/O.SMP", true);
    events.judged(odd);
    // The ERepairRefused prefix is dropped and only its message text shows in the entry.
    events.failed(odd, {"Ошибка: ERepairRefused Счётчик переполнен.", false, ErrorCode::Other});

    EXPECT_EQ(details.sections(),
              (Details{{"Исправлено:", {"/b/R.SMP — образец — исправлен, копия: /b/R.SMP.$$$"}},
                       {"Осталось повреждённым:",
                        {"/b/N.SMP — образец — вы ответили «Нет»", "/b/L.SMP — образец — открыт другой программой",
                         "/b/M.SMP — образец — помечен только для чтения",
                         "/b/O.SMP — образец — ошибка: Счётчик переполнен."}},
                       {"Не прочитано:", {"/b/shut/ — нет права чтения", "/b/U.SMP — нет права чтения"}},
                       {"Не проверено:", {"/b/mnt/ — другая файловая система"}},
                       {"Для сведения:", {"/b/A.SMP — образец"}}}));
}

// Who has a file open, where the Samba server told; and the folders where a
// repair could see other programs' opens by their locks alone, each once.
TEST(RunDetails, OpensElsewhereAreToldWithWhoAndWhereOnlyLocksWereChecked)
{
    RunDetails details;
    FindingCollector& events = details.events();
    FileFinding busy = Sample("/b/L.SMP", true);
    events.judged(busy);
    busy.openElsewhere = OtherOpens::Some;
    busy.openCheck = OpenCheck::Lease;
    // An opener with no host name is shown by the user alone; both are marked as over the network.
    busy.openedBy = {{"ws-12", "buh"}, {"", "kassa"}};
    events.failed(busy, {"Ошибка: EInOutError I/O error 32", false, ErrorCode::InUse});
    for (const char* path : {"/share/A.SMP", "/share/B.SMP", "/fuse/C.SMP"}) {
        FileFinding repaired = Sample(path, true);
        events.judged(repaired);
        repaired.backup = std::string(path) + ".$$$";
        // A repair where only locks could show other opens adds one notice per folder, so the two
        // /share files give a single /share/ entry.
        repaired.openCheck = OpenCheck::Locks;
        events.repaired(repaired);
    }
    const Details sections = details.sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[1].heading, "Осталось повреждённым:");
    EXPECT_EQ(sections[1].entries,
              Lines{"/b/L.SMP — образец — открыт другой программой: ws-12, пользователь buh (по сети); "
                    "пользователь kassa (по сети)"});
    EXPECT_EQ(sections[2].heading, "Для сведения:");
    EXPECT_EQ(sections[2].entries,
              (Lines{"/share/ — открыт ли файл другой программой, здесь видно только по её блокировкам",
                     "/fuse/ — открыт ли файл другой программой, здесь видно только по её блокировкам"}));
}

// Of 14 unreadable folders, only the first ten are named, then a count of the other 4. A finding
// marked declined is listed among the damaged without a declined event.
TEST(RunDetails, TenUnreadableFoldersAreNamedAndNeverHideATable)
{
    RunDetails details;
    for (int i = 0; i < 14; ++i)
        details.events().folderUnreadable("/", "/sys/" + std::to_string(i) + "/", "Ошибка: denied",
                                          ErrorCode::AccessDenied);
    FileFinding declined = Sample("/home/T.SMP", true);
    declined.declined = true;
    details.events().judged(declined);
    const Details sections = details.sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].entries, Lines{"/home/T.SMP — образец — вы ответили «Нет»"});
    ASSERT_EQ(sections[1].entries.size(), 11u);
    EXPECT_EQ(sections[1].entries[9], "/sys/9/ — нет права чтения");
    EXPECT_EQ(sections[1].entries[10], "и ещё 4 папки не прочитаны");
}

// The count's last digits pick the word form: 1 and 21 take the singular, 2 and 103 the few form,
// and 5, 11, 14 and 112 the many form.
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
