#include "repair/walk/TableRepair.h"

#include "platform/Errors.h"
#include "repair/walk/RepairLeases.h"

#include <algorithm>
#include <memory>

namespace pelmark {

namespace {

// A file that a live program writes while it is asked about is asked again
// with its new numbers, up to this many questions in all; then it is left
// alone as in use.
constexpr int kQuestionsAtMost = 3;

// A question asked again says why, right before what it asks.
std::string WithLineBeforeLast(const std::string& text, const std::string& line)
{
    const size_t last = text.rfind("\r\n");
    if (last == std::string::npos)
        return line + "\r\n" + text;
    return text.substr(0, last + 2) + line + text.substr(last);
}

}  // namespace

struct TableRepair::FileUnderRepair {
    std::vector<FileFinding> findings;  // the kinds' order
    std::vector<Outcome> outcomes;
    std::unique_ptr<FileRewrite> rewrite;
};

void TableRepair::handle(const TableLook& look, const FileRef& table, ScanEvents& events)
{
    switch (look.outcome) {
    case TableLook::Outcome::NotATable:
    case TableLook::Outcome::PassedOver:
        return;
    case TableLook::Outcome::Escaped:
        std::rethrow_exception(look.escape);
    case TableLook::Outcome::Looked:
        break;
    }
    events.tableChecked(look.findings.front().path);
    // The table, then each file beside it: the table's line comes before a
    // memo file's question. A file is taken once, for every kind that found
    // it needs attention, where the first of them stands.
    std::vector<std::string> taken;
    for (const FileFinding& finding : look.findings) {
        if (!finding.take) {
            if (finding.judged || finding.notRegular)
                events.judged(finding);
            for (const Failure& failure : finding.failures)
                events.failed(finding, failure);
            continue;
        }
        if (std::find(taken.begin(), taken.end(), finding.path) != taken.end())
            continue;
        taken.push_back(finding.path);
        std::vector<FileFinding> sameFile;
        std::copy_if(look.findings.begin(), look.findings.end(), std::back_inserter(sameFile),
                     [&finding](const FileFinding& f) { return f.take && f.path == finding.path; });
        repairFile(std::move(sameFile), table, events);
    }
}

bool TableRepair::take(FileUnderRepair& file, HeldFile& held, const FileRef& table, ScanEvents& events)
{
    // Taken before the questions and held through them, the copy and the
    // writes: what the user is asked about is what gets repaired. Taking it
    // fails (code 32) while another program holds any lock on it, and so
    // does a file another program merely has open: it is told as in use
    // before anything is asked.
    FileFinding& first = file.findings.front();
    try {
        held = KindOf(first).take(host_, table, first);
        const OtherOpens opens = ProbeHeld(held);
        for (FileFinding& finding : file.findings) {
            finding.openElsewhere = opens;
            finding.openCheck = opens == OtherOpens::Unknown ? OpenCheck::Locks : OpenCheck::Lease;
        }
        if (opens == OtherOpens::Some)
            throw EInOutError(io_code::kSharingViolation);
        return true;
    } catch (const std::exception& e) {
        const auto* io = dynamic_cast<const EInOutError*>(&e);
        const Failure failure = FailureOf(e, FailedWhile::Writing);
        for (FileFinding& finding : file.findings) {
            // Another program's lock is held through an open of the file.
            if (io != nullptr && io->errorCode() == io_code::kSharingViolation)
                finding.openElsewhere = OtherOpens::Some;
            if (failure.code == ErrorCode::InUse)
                finding.openedBy = host_.whoHasOpen(finding.identity);
            events.judged(finding);
            events.failed(finding, failure);
        }
        return false;
    }
}

void TableRepair::repairFile(std::vector<FileFinding> findings, const FileRef& table, ScanEvents& events)
{
    FileUnderRepair file{std::move(findings), {}, nullptr};
    file.outcomes.assign(file.findings.size(), Outcome::Open);
    const FileFinding& first = file.findings.front();
    file.rewrite = std::make_unique<FileRewrite>(journal_, record_, host_, table.sibling(first.name), first.path,
                                                 KindOf(first).backupNameFor(first.name));
    HeldFile held;
    if (!take(file, held, table, events))
        return;
    FileFinding* failing = nullptr;
    try {
        // Each kind in turn, judged again before its question: a write of
        // one (a cut) may be what lets another (the count) be repaired.
        for (FileFinding* next = nextToAsk(file, held, events, failing); next != nullptr;
             next = nextToAsk(file, held, events, failing)) {
            failing = next;
            const size_t place = static_cast<size_t>(next - file.findings.data());
            file.outcomes[place] = askAndRepair(file, held, *next, events);
            if (file.outcomes[place] == Outcome::Repaired)
                std::replace(file.outcomes.begin(), file.outcomes.end(), Outcome::Refused, Outcome::Open);
        }
        failing = nullptr;
    } catch (const std::exception& e) {
        Failure failure = FailureOf(e, FailedWhile::Writing);
        failure.message += file.rewrite->leftWords(KindOf(*failing));
        if (failure.code == ErrorCode::InUse && failing->openElsewhere != OtherOpens::None)
            failing->openedBy = host_.whoHasOpen(failing->identity);
        events.failed(*failing, failure);
    }
    // The locks go before the view hears of the repairs: the file is on
    // disk as repaired, and a program waiting for it need not wait for the
    // user's OK.
    held = HeldFile{};
    for (size_t i = 0; i < file.findings.size(); ++i)
        if (file.outcomes[i] == Outcome::Repaired)
            events.repaired(file.findings[i]);
}

FileFinding* TableRepair::nextToAsk(FileUnderRepair& file, HeldFile& held, ScanEvents& events, FileFinding*& judging)
{
    FileFinding* mendable = nullptr;
    FileFinding* beyondRepair = nullptr;
    for (size_t i = 0; i < file.findings.size(); ++i) {
        if (file.outcomes[i] != Outcome::Open)
            continue;
        FileFinding& finding = file.findings[i];
        judging = &finding;
        KindOf(finding).judgeHeld(held, finding);
        if (finding.judged)
            events.judged(finding);
        if (!finding.judged || !finding.needsAttention) {
            file.outcomes[i] = Outcome::Settled;
            continue;
        }
        if (finding.repairable && mendable == nullptr)
            mendable = &finding;
        else if (!finding.repairable && finding.askedBeyondRepair && beyondRepair == nullptr)
            beyondRepair = &finding;
    }
    return mendable != nullptr ? mendable : beyondRepair;
}

TableRepair::Outcome TableRepair::askAndRepair(FileUnderRepair& file, HeldFile& held, FileFinding& finding,
                                               ScanEvents& events)
{
    const DamageKind& kind = KindOf(finding);
    for (int questions = 1;; ++questions) {
        RepairPlan plan = kind.plan(finding);
        if (plan.question.text.empty()) {
            // Nothing a repair could write: told at once, never asked.
            events.refused(finding);
            return Outcome::Refused;
        }
        if (questions > 1)
            plan.question.text = WithLineBeforeLast(plan.question.text, kind.plainWords().askedAgain);
        if (!events.ask(finding, plan.question))
            return Outcome::Declined;
        if (!finding.repairable) {
            events.refused(finding);
            return Outcome::Refused;
        }
        const std::unique_ptr<RepairSubject> subject = kind.subject(held, finding);
        if (file.rewrite->write(held, finding, plan, *subject)) {
            finding.repaired = true;
            finding.backup = file.rewrite->line();
            return Outcome::Repaired;
        }
        // Written to while the question was open: what was judged before it
        // is never written. The user sees what the file holds now.
        if (questions == kQuestionsAtMost)
            throw EChangedWhileAsked();
        kind.judgeHeld(held, finding);
        if (finding.judged)
            events.judged(finding);
        if (!finding.judged || !finding.needsAttention)
            return Outcome::Settled;
    }
}

}  // namespace pelmark
