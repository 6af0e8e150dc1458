#pragma once
// What every kind asks the same way of a file it judges: whom the file lets
// write it, whether a look takes it for its questions, a path that cannot
// stand on one line of REPORT.TXT, and a finding's facts to change.

#include "platform/Errors.h"
#include "repair/findings/FileFinding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelmark {

class FileRef;
struct LookPolicy;
struct TableAtHand;

// The user's read-only mark (no write bit at all) keeps a file from every
// repair. A look that takes nothing (a report) asks whether this user may
// write it; one that takes files learns that when it takes it.
void MarkWhoMayWrite(FileFinding& finding, TableAtHand& table, const FileRef& file, uint32_t permissions);

// Whether a look takes a file it may write for its questions: the window
// every one, pelmark-check --repair those that can be repaired.
bool TakenUnder(const LookPolicy& policy, bool repairable);

// A path with a line break: its backup's journal line would not be one line
// of REPORT.TXT. `refusal` says so in the kind's words.
std::optional<ERepairRefused> LineBreakRefusal(const std::string& journalLine, const std::string& refusal);

// The finding's facts, its own to change: findings copied earlier keep the
// facts they had.
template <typename Facts>
Facts& EditableFacts(FileFinding& finding)
{
    auto facts = std::make_shared<Facts>(FactsOf<Facts>(finding));
    finding.facts = facts;
    return *facts;
}

}  // namespace pelmark
