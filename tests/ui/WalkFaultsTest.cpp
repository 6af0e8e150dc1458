// Odd trees and failing file systems under a real path scan of the main
// window: each row must finish, check or report every table it can see,
// change nothing it should not, and leave the window idle with the right
// counters.

#include "Unit1.h"

#include "support/ChildProcess.h"
#include "support/FakeMounts.h"
#include "support/ScriptedMessages.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"
#include "support/WindowTest.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>

namespace pelmark {
namespace {

// A tmpfs of its own, for the rows that need a full or read-only file
// system. Needs root; rows skip with a message where mounting is refused.
class ScratchMount {
public:
    ScratchMount(const std::string& point, const std::string& options)
        : point_(point)
    {
        if (::mkdir(point.c_str(), 0755) != 0 && errno != EEXIST)
            test::Must(-1, "mkdir");
        mounted_ = ::mount("pelmark-test", point.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~ScratchMount()
    {
        if (mounted_)
            ::umount2(point_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool remountReadOnly()
    {
        return ::mount(nullptr, point_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string point_;
    bool mounted_ = false;
};

struct Context {
    test::TempDir& dir;
    std::string bases;  // the folder scanned
    std::vector<std::shared_ptr<void>> keep;  // locks, mounts: alive for the scan
    std::function<void(TForm1&)> duringScan;
    std::string skip;  // why the row cannot run here
};

// A 64 kB tmpfs over the scanned folder, kept for the scan; false (with the
// row marked skipped) where mounting is not allowed.
bool MountSmallFileSystem(Context& c)
{
    auto mount = std::make_shared<ScratchMount>(c.bases, "size=64k");
    if (!mount->mounted()) {
        c.skip = "cannot mount a tmpfs here (needs root): full file system row skipped";
        return false;
    }
    c.keep.push_back(mount);
    return true;
}

struct Row {
    const char* name;
    std::function<void(Context&)> setup;
    int checked;
    int restored;
    std::vector<std::string> errors;  // "Ошибка: ..." messages expected, in order
    std::function<void(Context&, const TForm1&)> after;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

void Bound(int seconds)
{
    // A walk that blocks (on a FIFO, say) must fail the run, not hang it.
    std::signal(SIGALRM, [](int) {
        const char text[] = "walk did not finish in time\n";
        [[maybe_unused]] const ssize_t written = ::write(2, text, sizeof text - 1);
        ::_exit(3);
    });
    ::alarm(static_cast<unsigned>(seconds));
}

class WalkFault : public test::WindowTestWithParam<Row> {};

TEST_P(WalkFault, FinishesAndLosesNothing)
{
    const Row& row = GetParam();
    test::TempDir dir;
    Context ctx{dir, dir.makeDir("bases"), {}, {}, {}};
    row.setup(ctx);
    if (!ctx.skip.empty())
        GTEST_SKIP() << ctx.skip;

    test::FakeMounts mounts;
    test::ScriptedMessages messages;
    messages.answers = {IDYES, IDYES, IDYES};
    char program[8] = "pelmark";
    char* argv[2] = {program, nullptr};
    TForm1 form(1, argv, mounts);
    form.setReportFolder(dir.makeDir("reports") + "/");
    if (ctx.duringScan)
        form.setEventPointObserver([&] { ctx.duringScan(form); });
    form.state().FScanPath = ctx.bases;

    Bound(60);
    form.Button2->setEnabled(true);
    Guarded([&] { form.ScanChosenPath(); });
    ::alarm(0);

    std::vector<std::string> errors;
    for (const auto& box : messages.shown)
        if (box.text.rfind("Ошибка", 0) == 0 || box.kind == test::RecordedBox::Error)
            errors.push_back(box.text);
    EXPECT_EQ(errors, row.errors);
    EXPECT_EQ(messages.shown.back().text, "Проверка баз в пути: " + ctx.bases + " завершёна!");
    EXPECT_EQ(form.state().FCheckedCount, row.checked);
    EXPECT_EQ(form.state().FRestoredCount, row.restored);
    EXPECT_EQ(form.Label6->text().toInt(), row.restored);
    EXPECT_FALSE(form.state().FScanning);
    EXPECT_TRUE(form.Button3->isEnabled());
    if (row.after)
        row.after(ctx, form);
}

const char* const kLineBreakRefused =
    "Ошибка: ERepairRefused Путь базы данных содержит перевод строки, и её резервную копию нельзя записать в "
    "REPORT.TXT одной строкой. База данных не изменена.";

const Row kRows[] = {
    {"fifo and socket named like tables",
     [](Context& c) {
         test::Must(::mkfifo((c.bases + "/PIPE.DBF").c_str(), 0644), "mkfifo");
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = c.bases + "/SOCK.DBF";
         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
         ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
         c.keep.emplace_back(nullptr, [s](void*) { ::close(s); });
         test::WriteFile(c.bases + "/T.DBF", test::DamagedTable());
     },
     3, 1, {},
     [](Context& c, const TForm1&) { EXPECT_EQ(test::ReadFile(c.bases + "/T.DBF"), test::RepairedTable()); }},

    // A name with a line break cannot be one line of the report, so its
    // backup could not be found again: that table is left as it is.
    {"names that are not UTF-8 or hold a newline",
     [](Context& c) {
         test::WriteFile(c.bases + "/bad\xff\xfe.DBF", test::DamagedTable());
         test::WriteFile(c.bases + "/new\nline.dbf", test::DamagedTable());
         test::WriteFile(c.dir.makeDir("bases/folder\rname") + "/T.DBF", test::DamagedTable());
     },
     3, 1, {kLineBreakRefused, kLineBreakRefused},
     [](Context& c, const TForm1& f) {
         EXPECT_EQ(test::ReadFile(c.bases + "/bad\xff\xfe.DBF"), test::RepairedTable());
         EXPECT_EQ(test::ReadFile(c.bases + "/bad\xff\xfe.$$$"), test::DamagedTable());
         EXPECT_EQ(test::ReadFile(c.bases + "/new\nline.dbf"), test::DamagedTable());
         EXPECT_FALSE(test::PathExists(c.bases + "/new\nline.$$$"));
         EXPECT_EQ(test::ReadFile(c.bases + "/folder\rname/T.DBF"), test::DamagedTable());
         EXPECT_EQ(f.journal().size(), 1u);
     }},

    {"symbolic link loops",
     [](Context& c) {
         test::Must(::symlink(".", (c.bases + "/self").c_str()), "symlink");
         test::Must(::symlink("B.DBF", (c.bases + "/A.DBF").c_str()), "symlink");
         test::Must(::symlink("A.DBF", (c.bases + "/B.DBF").c_str()), "symlink");
         test::WriteFile(c.bases + "/T.DBF", test::DamagedTable());
     },
     3, 1, {}, nullptr},

    {"a table that vanishes between listing and probe",
     [](Context& c) {
         test::WriteFile(c.bases + "/GONE.DBF", test::DamagedTable());
         // Gone once the listing has been read, before the probe opens it.
         c.duringScan = [path = c.bases + "/GONE.DBF", points = 0](TForm1&) mutable {
             if (++points == 2)
                 ::unlink(path.c_str());
         };
     },
     1, 0, {}, nullptr},

    {"a folder chain 1,000 levels deep",
     [](Context& c) {
         int fd = ::open(c.bases.c_str(), O_RDONLY | O_DIRECTORY);
         for (int level = 0; level < 1000; ++level) {
             ::mkdirat(fd, "level-folder", 0755);
             const int next = ::openat(fd, "level-folder", O_RDONLY | O_DIRECTORY);
             ::close(fd);
             fd = next;
         }
         const std::string bytes = test::DamagedTable();
         const int t = ::openat(fd, "DEEP.DBF", O_WRONLY | O_CREAT, 0644);
         EXPECT_EQ(::write(t, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
         ::close(t);
         ::close(fd);
     },
     1, 1, {}, nullptr},

    {"a table in use by another program",
     [](Context& c) {
         test::WriteFile(c.bases + "/USED.DBF", test::DamagedTable());
         test::WriteFile(c.bases + "/T.DBF", test::DamagedTable());
         c.keep.push_back(std::make_shared<test::ChildLock>(c.bases + "/USED.DBF", test::LockKind::FcntlHighRecord));
     },
     2, 1, {"Ошибка: EInOutError I/O error 32"},
     [](Context& c, const TForm1&) {
         EXPECT_EQ(test::ReadFile(c.bases + "/USED.DBF"), test::DamagedTable());
         EXPECT_FALSE(test::PathExists(c.bases + "/USED.$$$"));
     }},

    {"a full file system while the backup is written",
     [](Context& c) {
         if (!MountSmallFileSystem(c))
             return;
         test::TableSpec big;
         big.headerCount = 900;
         big.records = 800;  // 40 kB: no room for a second copy
         test::WriteFile(c.bases + "/BIG.DBF", test::TableBytes(big));
     },
     1, 0, {"Ошибка: EInOutError I/O error 112"},
     [](Context& c, const TForm1& f) {
         EXPECT_EQ(test::CountIn(test::ReadFile(c.bases + "/BIG.DBF")), 900u);
         EXPECT_FALSE(test::PathExists(c.bases + "/BIG.$$$"));
         EXPECT_TRUE(f.journal().empty());
     }},

    // A second repair writes its copy beside the first backup: with room for
    // one copy only it fails, and the first backup stays whole.
    {"a second repair with room for one copy only",
     [](Context& c) {
         if (!MountSmallFileSystem(c))
             return;
         test::TableSpec big;
         big.headerCount = 600;
         big.records = 500;  // 25 kB, and its first backup as much again
         test::WriteFile(c.bases + "/BIG.DBF", test::TableBytes(big));
         test::WriteFile(c.bases + "/BIG.$$$", std::string(25000, 'b'));
     },
     1, 0, {"Ошибка: EInOutError I/O error 112"},
     [](Context& c, const TForm1& f) {
         EXPECT_EQ(test::CountIn(test::ReadFile(c.bases + "/BIG.DBF")), 600u);
         EXPECT_EQ(test::ReadFile(c.bases + "/BIG.$$$"), std::string(25000, 'b'));
         EXPECT_EQ(test::NamesIn(c.bases), (std::set<std::string>{"BIG.$$$", "BIG.DBF"}));
         EXPECT_TRUE(f.journal().empty());
     }},

    // A table with write bits that nobody may write: the usual error for
    // a table that cannot be opened for writing, no question.
    {"an immutable damaged table",
     [](Context& c) {
         test::WriteFile(c.bases + "/T.DBF", test::DamagedTable());
         const std::string table = c.bases + "/T.DBF";
         if (::geteuid() != 0 || std::system(("chattr +i '" + table + "' 2>/dev/null").c_str()) != 0) {
             c.skip = "chattr +i needs root and a file system that keeps the flag";
             return;
         }
         c.keep.emplace_back(nullptr, [table](void*) {
             [[maybe_unused]] const int rc = std::system(("chattr -i '" + table + "'").c_str());
         });
     },
     1, 0, {"Ошибка: EInOutError File access denied"},
     [](Context& c, const TForm1&) { EXPECT_EQ(test::ReadFile(c.bases + "/T.DBF"), test::DamagedTable()); }},

    {"a read-only mount",
     [](Context& c) {
         auto mount = std::make_shared<ScratchMount>(c.bases, "size=1m");
         if (!mount->mounted()) {
             c.skip = "cannot mount a tmpfs here (needs root): read-only mount row skipped";
             return;
         }
         test::WriteFile(c.bases + "/T.DBF", test::DamagedTable());
         if (!mount->remountReadOnly()) {
             c.skip = "cannot remount read-only here";
             return;
         }
         c.keep.push_back(mount);
     },
     1, 0, {"Ошибка: EInOutError File access denied"},
     [](Context& c, const TForm1&) { EXPECT_EQ(test::ReadFile(c.bases + "/T.DBF"), test::DamagedTable()); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, WalkFault, ::testing::ValuesIn(kRows));

}  // namespace
}  // namespace pelmark
