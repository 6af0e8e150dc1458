// What a run found, file by file, whatever shows it: the verdict, the
// question's answer and any error of one file end up in one finding,
// handed on once and in the walk's order.

#include "repair/findings/FindingCollector.h"
#include "repair/findings/KindWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmark {
namespace {

// Two kinds a file's findings may be of: only their addresses count here.
struct NoWords : KindWords {
    const char* id() const override { return ""; }
    std::vector<std::string> lines(const FileFinding&, RepairRun, NameStyle) const override { return {}; }
    void fields(const FileFinding&, RepairRun, FactFields&) const override {}
    const SummaryWords& summaryWords() const override { static const SummaryWords none; return none; }
    const PlainWords& plainWords() const override { static const PlainWords none; return none; }
    std::string factsInWords(const FileFinding&) const override { return {}; }
    std::string tooDamagedReason(const FileFinding&) const override { return {}; }
};
const NoWords kCount, kOther;

FileFinding Judged(const std::string& path, bool damaged, const KindWords& kind = kCount)
{
    FileFinding f;
    f.kind = &kind;
    f.path = path;
    f.judged = true;
    f.needsAttention = damaged;
    f.repairable = damaged;
    return f;
}

// Each finding handed on, as one short line.
class FindingCollectorTest : public ::testing::Test {
protected:
    std::vector<std::string> handedOn;
    FindingCollector collector{[this](const Finding& f) { handedOn.push_back(Describe(f)); }};

    static std::string Describe(const Finding& finding)
    {
        if (const auto* f = std::get_if<FileFinding>(&finding)) {
            std::string line = f->path + (f->needsAttention ? " damaged" : " healthy");
            if (f->repaired)
                line += ", repaired to " + f->backup;
            if (!f->error.empty())
                line += ", " + f->error + (f->operational ? " (ours)" : " (the file's)");
            return line;
        }
        if (const auto* w = std::get_if<WalkFailure>(&finding))
            return "unreadable " + w->at;
        if (const auto* m = std::get_if<MountSkipped>(&finding))
            return "mount " + m->path;
        return "stale " + std::get<StaleCopy>(finding).path;
    }
};

TEST_F(FindingCollectorTest, AVerdictAndItsRepairAreOneFinding)
{
    const FileFinding table = Judged("/b/T.DBF", true);
    collector.judged(table);
    collector.asking(Judged("/b/T.DBF", true));
    EXPECT_TRUE(handedOn.empty());  // its answer is still to come
    FileFinding done = table;
    done.backup = "/b/T.$$$";
    collector.repaired(done);
    collector.finishTable();
    collector.finishTable();  // once only
    EXPECT_EQ(handedOn, std::vector<std::string>{"/b/T.DBF damaged, repaired to /b/T.$$$"});
}

TEST_F(FindingCollectorTest, HealthyFilesAreToldOnlyWhenTheyFail)
{
    collector.judged(Judged("/b/A.DBF", false));
    collector.finishTable();
    EXPECT_TRUE(handedOn.empty());

    collector.judged(Judged("/b/B.DBF", false));
    collector.failed(Judged("/b/B.DBF", false), Failure{.message = "Ошибка: close", .operational = true});
    collector.failed(Judged("/b/C.DBF", false), Failure{.message = "Ошибка: in use", .operational = false});
    collector.finishTable();
    EXPECT_EQ(handedOn, (std::vector<std::string>{"/b/B.DBF healthy, Ошибка: close (ours)",
                                                  "/b/C.DBF healthy, Ошибка: in use (the file's)"}));
}

// Judged again once taken: the new facts replace the old, what happened to
// the file stays, and a file another program mended meanwhile is not told.
TEST_F(FindingCollectorTest, AFileJudgedAgainTakesTheNewVerdict)
{
    collector.judged(Judged("/b/T.DBF", true));
    collector.failed(Judged("/b/T.DBF", true), Failure{.message = "Ошибка: refused", .operational = false});
    collector.judged(Judged("/b/T.DBF", true));
    collector.finishTable();

    collector.judged(Judged("/b/U.DBF", true));
    collector.judged(Judged("/b/U.DBF", false));
    collector.finishTable();
    EXPECT_EQ(handedOn, std::vector<std::string>{"/b/T.DBF damaged, Ошибка: refused (the file's)"});
}

// A memo file's question comes after its table's line; walk events hand
// on what is held before they are told themselves.
TEST_F(FindingCollectorTest, WhatIsHeldIsHandedOnBeforeWhatComesNext)
{
    collector.judged(Judged("/b/T.DBF", true));
    collector.judged(Judged("/b/T.DBT", true));  // the next file's verdict ends the table's
    collector.asking(Judged("/b/T.DBT", true));
    collector.mountSkipped("/b/mnt/", "nfs");
    collector.judged(Judged("/b/c/U.DBF", true));
    collector.folderUnreadable("/b/", "/b/d/", "Ошибка: denied", ErrorCode::AccessDenied);
    collector.judged(Judged("/b/e/V.DBF", true));
    collector.staleCopy("/b/e/.V.$$$.pelmark-Ab12Cd", true);
    EXPECT_EQ(handedOn, (std::vector<std::string>{"/b/T.DBF damaged", "/b/T.DBT damaged", "mount /b/mnt/",
                                                  "/b/c/U.DBF damaged", "unreadable /b/d/", "/b/e/V.DBF damaged",
                                                  "stale /b/e/.V.$$$.pelmark-Ab12Cd"}));
}

// Two kinds that judge one file each have their finding: neither's verdict
// resets the other's, and what became of each stays its own.
TEST_F(FindingCollectorTest, TwoKindsOfOneFileAreTwoFindings)
{
    collector.judged(Judged("/b/T.DBF", true));
    collector.judged(Judged("/b/T.DBF", false, kOther));  // healthy, by the other kind
    collector.judged(Judged("/b/T.DBF", true, kOther));   // judged again, held: damaged after all
    FileFinding done = Judged("/b/T.DBF", true);
    done.backup = "/b/T.$$$";
    collector.repaired(done);
    collector.failed(Judged("/b/T.DBF", true, kOther), Failure{.message = "Ошибка: refused", .operational = false});
    collector.finishTable();
    EXPECT_EQ(handedOn, (std::vector<std::string>{"/b/T.DBF damaged, repaired to /b/T.$$$",
                                                  "/b/T.DBF damaged, Ошибка: refused (the file's)"}));
}

TEST_F(FindingCollectorTest, AQuestionAboutAnotherFileEndsTheOneHeld)
{
    collector.judged(Judged("/b/T.DBF", true));
    collector.asking(Judged("/b/T.DBF", true));
    EXPECT_TRUE(handedOn.empty());
    collector.asking(Judged("/b/T.FPT", true));
    EXPECT_EQ(handedOn, std::vector<std::string>{"/b/T.DBF damaged"});
}

}  // namespace
}  // namespace pelmark
