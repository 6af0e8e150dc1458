// Every event of the walk reaches the run's findings before the view: a
// view that shows the findings at a question, a walk point or a folder's
// start sees what was found up to there, and one with no findings to keep
// hears the same events.

#include "repair/findings/FindingCollector.h"
#include "repair/walk/ScanEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmark {
namespace {

// Notes each event with how many findings had been handed on by then.
class CountingView : public ScanView {
public:
    // The view holds a reference to the vector that the collector's callback fills, so each note
    // reads how many findings had been handed on when the event arrived; that vector must outlive
    // the view.
    explicit CountingView(const std::vector<std::string>& handedOn) : handedOn_(handedOn) {}
    // Events in the order heard, each ending "after N", where N is that reference's size at the
    // moment of the event.
    std::vector<std::string> heard;

    void folderEntered(const std::string& path) override { note("entered " + path); }
    void folderUnreadable(const std::string& path, const std::string&) override { note("unreadable " + path); }
    void mountSkipped(const std::string& path, const std::string&) override { note("mount " + path); }
    void entryExcluded(const std::string& path) override { note("excluded " + path); }
    void staleCopyFound(const std::string& path, bool) override { note("stale " + path); }
    void showCheckedCount(int32_t) override {}
    void showFrame(int) override {}
    void processPendingEvents() override { note("walk point"); }
    void tableChecked(const std::string&) override {}
    void findingJudged(const FileFinding& f) override { note("judged " + f.path); }
    // Answers yes to every question; the tests check only where the question falls among the other
    // events.
    bool askRepair(const FileFinding& f, const RepairQuestion&) override
    {
        note("asked " + f.path);
        return true;
    }
    void repairRefused(const FileFinding& f) override { note("refused " + f.path); }
    void fileRepaired(const FileFinding& f) override { note("repaired " + f.path); }
    void fileFailed(const FileFinding& f, const Failure&) override { note("failed " + f.path); }

private:
    void note(const std::string& event) { heard.push_back(event + " after " + std::to_string(handedOn_.size())); }
    const std::vector<std::string>& handedOn_;
};

// A finding with no error text, so the collector's callback records it as its path followed by one
// space.
FileFinding Damaged(const std::string& path)
{
    FileFinding f;
    f.path = path;
    f.judged = f.needsAttention = f.repairable = true;
    return f;
}

// Eight events in a fixed order; both tests replay the same walk, so their counts of heard events
// can be compared.
void Walk(ScanEvents& events)
{
    events.folderEntered("/b/");
    events.judged(Damaged("/b/T.DBF"));
    events.judged(Damaged("/b/T.FPT"));
    events.ask(Damaged("/b/T.FPT"), RepairQuestion{});
    events.failed(Damaged("/b/T.FPT"), Failure{.message = "Ошибка: E", .operational = true});
    events.walkPoint();
    events.mountSkipped("/b/mnt/", "nfs");
    events.folderUnreadable("/b/x/", "Ошибка: denied", ErrorCode::AccessDenied);
}

TEST(ScanEvents, FindingsComeFirstThenTheView)
{
    std::vector<std::string> handedOn;
    // Records a file finding as its path and error text, and any other finding as "walk", so the
    // order of hand-ons can be checked.
    FindingCollector findings([&](const Finding& f) {
        handedOn.push_back(std::holds_alternative<FileFinding>(f) ? std::get<FileFinding>(f).path + " " +
                                                                        std::get<FileFinding>(f).error
                                                                  : "walk");
    });
    CountingView view(handedOn);
    ScanEvents events(view, &findings, "/b/");
    Walk(events);
    // The counts show when each finding reaches the callback. T.DBF goes on only once T.FPT is
    // judged. T.FPT goes on by the walk point, carrying the failure's message. The skipped mount
    // and the unreadable folder each go on before the view hears of them.
    EXPECT_EQ(view.heard, (std::vector<std::string>{"entered /b/ after 0", "judged /b/T.DBF after 0",
                                                    "judged /b/T.FPT after 1", "asked /b/T.FPT after 1",
                                                    "failed /b/T.FPT after 1", "walk point after 2",
                                                    "mount /b/mnt/ after 3", "unreadable /b/x/ after 4"}));
    EXPECT_EQ(handedOn, (std::vector<std::string>{"/b/T.DBF ", "/b/T.FPT Ошибка: E", "walk", "walk"}));
}

TEST(ScanEvents, WithoutFindingsTheViewHearsTheSame)
{
    const std::vector<std::string> none;
    CountingView view(none);
    // With a null collector nothing is handed on, so every note ends "after 0", yet the view still
    // hears all eight events.
    ScanEvents events(view, nullptr, "/b/");
    Walk(events);
    EXPECT_EQ(view.heard.size(), 8u);
    EXPECT_EQ(view.heard[3], "asked /b/T.FPT after 0");
}

}  // namespace
}  // namespace pelmark
