// The window on a network share: a preload library makes every open, read
// and close on the test's trees wait, as a round trip to a file server
// would, so the look-ahead's workers really run. What the user sees and
// what lands on disk must be what the window shows without them.

#include "Unit1.h"

#include "support/ChildProcess.h"
#include "support/FakeMounts.h"
#include "support/ScriptedMessages.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"
#include "support/WindowTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace pelmark {
namespace {

using test::RecordedBox;

std::string Table(uint32_t headerCount, uint32_t records, uint32_t torn = 0)
{
    test::TableSpec s;
    s.headerCount = headerCount;
    s.records = records;
    s.tornBytes = torn;
    return test::TableBytes(s);
}

std::string Relative(std::string text, const std::string& root)
{
    for (size_t at; (at = text.find(root)) != std::string::npos;)
        text.replace(at, root.size(), "ROOT");
    return text;
}

// Every file below `root` by its relative path: its bytes, or where a link
// points.
std::map<std::string, std::string> SnapshotTree(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            files[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[relative] = test::ReadFile(it->path().string());
    }
    return files;
}

// Everything a user meets in a run, with the tree's own path taken out.
struct Seen {
    std::vector<std::string> boxes;  // kind, caption, text and details of each, in order
    std::vector<std::string> counters;
    std::vector<std::string> journal;
    std::map<std::string, std::string> files;

    bool operator==(const Seen& o) const
    {
        return boxes == o.boxes && counters == o.counters && journal == o.journal && files == o.files;
    }
};

void PrintTo(const Seen& s, std::ostream* os)
{
    for (const std::string& b : s.boxes)
        *os << "\n  box: " << b;
    for (const std::string& c : s.counters)
        *os << "\n  counter: " << c;
    for (const std::string& j : s.journal)
        *os << "\n  journal: " << j;
    *os << "\n  " << s.files.size() << " files";
}

class WindowLookAheadTest : public test::WindowTest {
protected:
    test::TempDir dir;
    test::TempDir reports;
    test::FakeMounts mounts;
    test::ScriptedMessages messages;
    std::string trees = dir.makeDir("trees");
    char program[8] = "pelmark";
    char* argv[2] = {program, nullptr};

    void SetUp() override
    {
        // Set before any walk, so no thread is in the library meanwhile.
        ::setenv("PELMARK_SLOW_ROOT", trees.c_str(), 1);
        ::setenv("PELMARK_SLOW_US", "2000", 1);
    }

    void TearDown() override
    {
        ::unsetenv("PELMARK_SLOW_ROOT");
        ::unsetenv("PELMARK_SLOW_HANG_AFTER");
        test::WindowTest::TearDown();
    }

    std::unique_ptr<TForm1> makeForm(int workers)
    {
        auto form = std::make_unique<TForm1>(1, argv, mounts);  // the real file system: no test host
        form->setReportFolder(reports.path() + "/");
        form->setLookAheadWorkers(workers);
        return form;
    }

    // Enough folders and tables for the walk to see its reads wait, and
    // every kind of table the window has something to say about.
    std::string buildTree(const std::string& name, bool healthyOnly = false)
    {
        const std::string root = dir.makeDir("trees/" + name);
        for (int f = 0; f < 10; ++f) {
            const std::string folder = dir.makeDir("trees/" + name + "/f" + std::to_string(f));
            for (int t = 0; t < 5; ++t)
                test::WriteFile(folder + "/T" + std::to_string(t) + ".DBF", Table(4, 4));
        }
        if (healthyOnly)
            return root;
        test::WriteFile(root + "/f3/ORDERS.DBF", Table(12, 10));
        test::WriteFile(root + "/f5/CLIENTS.DBF", Table(9, 7));
        test::WriteFile(root + "/f6/TORN.DBF", Table(12, 10, 3));
        test::WriteFile(root + "/f7/PRICES.DBF", Table(8, 6));
        test::Must(::chmod((root + "/f7/PRICES.DBF").c_str(), 0444), "chmod");
        dir.makeDir("trees/" + name + "/twins");
        test::WriteFile(root + "/twins/A.DBF", Table(6, 5));
        test::WriteFile(root + "/twins/a.dbf", Table(3, 3));
        test::Must(::symlink("f3/ORDERS.DBF", (root + "/LINK.DBF").c_str()), "symlink");
        test::TableSpec withMemo;
        withMemo.version = 0x83;
        withMemo.headerCount = withMemo.records = 10;
        test::WriteFile(root + "/f8/NOTES.DBF", test::TableBytes(withMemo));
        test::WriteFile(root + "/f8/NOTES.DBT", test::DBaseMemoFile(2));
        test::WriteFile(root + "/f9/LOCKED.DBF", Table(7, 5));
        if (::geteuid() != 0) {  // root lists any folder
            dir.makeDir("trees/" + name + "/shut");
            test::Must(::chmod((root + "/shut").c_str(), 0), "chmod");
        }
        return root;
    }

    Seen seen(const TForm1& form, const std::string& root) const
    {
        Seen s;
        for (const RecordedBox& box : messages.shown) {
            std::string line = std::to_string(box.kind) + "|" + box.caption + "|" + Relative(box.text, root);
            for (const std::string& d : box.detailLines())
                line += "|" + Relative(d, root);
            s.boxes.push_back(line);
        }
        for (const QLabel* label : {form.Label4, form.Label6, form.Label8})
            s.counters.push_back(label->text().toStdString());
        for (const std::string& line : form.journal())
            s.journal.push_back(Relative(line, root));
        s.files = SnapshotTree(root);
        return s;
    }

    // One path scan over a fresh tree, answered the same way each time.
    Seen scan(const std::string& name, int workers, bool* lookedAhead = nullptr)
    {
        const std::string root = buildTree(name);
        test::ChildLock lock(root + "/f9/LOCKED.DBF", test::LockKind::FlockExclusive);
        messages.shown.clear();
        messages.answers = {IDYES, IDNO, IDYES, IDYES, IDYES};
        auto form = makeForm(workers);
        form->state().FScanPath = root;
        form->ScanChosenPath();
        if (lookedAhead != nullptr)
            *lookedAhead = form->lastWalkLookedAhead();
        Seen result = seen(*form, root);
        if (::geteuid() != 0)
            ::chmod((root + "/shut").c_str(), 0700);
        return result;
    }
};

TEST_F(WindowLookAheadTest, TheSameBoxesCountersJournalAndFilesAsWithoutIt)
{
    const Seen alone = scan("alone", 1);
    bool lookedAhead = false;
    const Seen ahead = scan("ahead", 16, &lookedAhead);
    EXPECT_TRUE(lookedAhead) << "the share's reads were not seen to wait";
    EXPECT_EQ(ahead, alone);
    EXPECT_GE(alone.boxes.size(), 6u);  // questions, errors and the end: not equal by saying nothing
    EXPECT_FALSE(alone.journal.empty());
}

// A stop in the middle ends the walk at once, however many looks the
// workers had taken ahead; nothing more is asked.
TEST_F(WindowLookAheadTest, AStopInTheMiddleEndsTheWalkAtOnce)
{
    const std::string root = buildTree("stopped");
    auto form = makeForm(16);
    int points = 0;
    int checkedAtTheStop = -1;
    int checkedMost = 0;  // the run's end clears the count
    form->setEventPointObserver([&] {
        checkedMost = std::max(checkedMost, form->state().FCheckedCount);
        if (++points == 80 && checkedAtTheStop < 0) {
            checkedAtTheStop = form->state().FCheckedCount;
            form->Button1Click();  // «Прервать»
        }
    });
    form->state().FScanPath = root;
    form->ScanChosenPath();

    // Not a table more is checked once the stop is asked for, whatever the
    // workers hold: the run's end comes from the stop, not the tree's end.
    ASSERT_GT(checkedAtTheStop, 0);
    EXPECT_EQ(checkedMost, checkedAtTheStop);
    EXPECT_LT(checkedAtTheStop, 58);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().kind, RecordedBox::Plain);  // the end, and nothing asked after the stop
}

// A run started while a stopped one is still on the stack has its own
// look-ahead: when it ends, the outer run goes on and judges its remaining
// tables as before.
TEST_F(WindowLookAheadTest, ANestedRunLeavesTheOuterRunsLooksAlone)
{
    const std::string outer = buildTree("outer");
    const std::string inner = buildTree("inner");
    auto form = makeForm(16);
    int points = 0;
    size_t boxesBefore = 0, boxesInner = 0;
    form->setEventPointObserver([&] {
        if (++points == 60) {
            boxesBefore = messages.shown.size();
            form->Button1Click();  // stop the outer run...
            form->state().FScanPath = inner;
            form->ScanChosenPath();  // ...and start another in its events
            boxesInner = messages.shown.size();
        }
    });
    form->state().FScanPath = outer;
    form->ScanChosenPath();
    ASSERT_GT(boxesInner, boxesBefore) << "the nested run did not happen";

    // The questions of each run, by their tables' paths below the tree.
    auto questions = [&](size_t from, size_t to, const std::string& root) {
        std::multiset<std::string> asked;
        for (size_t i = from; i < to; ++i)
            if (messages.shown[i].buttons == MsgButtons::YesNo)
                asked.insert(Relative(messages.shown[i].text.substr(0, messages.shown[i].text.find("\r\n")), root));
        return asked;
    };
    std::multiset<std::string> outerAsked = questions(0, boxesBefore, outer);
    const std::multiset<std::string> outerAfter = questions(boxesInner, messages.shown.size(), outer);
    outerAsked.insert(outerAfter.begin(), outerAfter.end());
    const std::multiset<std::string> innerAsked = questions(boxesBefore, boxesInner, inner);
    EXPECT_FALSE(outerAfter.empty()) << "the outer run went no further";
    EXPECT_EQ(outerAsked, innerAsked);  // the outer run, in two parts, asked what a whole run asks
}

// Closing the window in the middle of a walk on a share: it closes once the
// walk has unwound, workers and all.
TEST_F(WindowLookAheadTest, ClosingInTheMiddleClosesTheWindow)
{
    const std::string root = buildTree("closed");
    auto form = makeForm(16);
    form->show();
    int points = 0;
    form->setEventPointObserver([&] {
        if (++points == 80) {
            messages.answers = {IDYES};  // leave the program
            form->close();
        }
    });
    form->state().FScanPath = root;
    form->ScanChosenPath();
    QElapsedTimer waited;
    waited.start();
    while (form->isVisible() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(form->isVisible());
}

// A share whose server goes away while the workers read it: their reads
// never come back. The window still answers, and closes when asked; the
// stuck workers are left to the process's end.
TEST_F(WindowLookAheadTest, WorkersStuckInAReadDoNotHoldTheWindow)
{
    const std::string root = buildTree("gone", true);
    ::setenv("PELMARK_SLOW_HANG_AFTER", "60", 1);
    auto form = makeForm(16);
    form->show();
    QElapsedTimer sinceClose, waiting;
    form->setProcessingObserver([&] {
        // Events processed while the walk waits for a look: once that has
        // gone on for a while, the workers are stuck.
        if (sinceClose.isValid() || form->state().FCheckedCount == 0)
            return;
        if (!waiting.isValid())
            waiting.start();
        if (waiting.elapsed() > 300) {
            sinceClose.start();
            messages.answers = {IDYES};  // leave the program
            form->close();
        }
    });
    form->state().FScanPath = root;
    form->ScanChosenPath();
    // The stuck reads never return: a window that waited for them would
    // never close. The limit is generous, for a loaded machine.
    while (form->isVisible() && sinceClose.isValid() && sinceClose.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(sinceClose.isValid()) << "the walk ended without waiting";
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace pelmark
