/*
 * Holds checks every damage kind makes in the same way: which write marks a finding gets, whether
 * the look's policy takes a file, and a refusal for a journal line that would break across lines.
 */
#include "repair/kinds/KindRules.h"

#include "platform/HostFiles.h"
#include "repair/look/KindLook.h"
#include "repair/look/TableLook.h"

namespace pelmark {

void MarkWhoMayWrite(FileFinding& finding, TableAtHand& table, const FileRef& file, uint32_t permissions)
{
    // 0222 covers the owner, group and other write bits, so 0444 counts as marked and 0644 does
    // not.
    const bool marked = (permissions & 0222) == 0;
    finding.readOnlyMark = marked;
    finding.writable = !marked && (table.policy.take != TakePolicy::Never || table.host.mayWrite(file));
    finding.userMayWrite = marked ? table.host.rightsAllowWriting(file) : finding.writable;
}

bool TakenUnder(const LookPolicy& policy, bool repairable)
{
    return policy.take == TakePolicy::Always || (policy.take == TakePolicy::RepairableOnly && repairable);
}

std::optional<ERepairRefused> LineBreakRefusal(const std::string& journalLine, const std::string& refusal)
{
    // Either a carriage return or a line feed, anywhere in the line, brings the refusal.
    if (journalLine.find_first_of("\r\n") == std::string::npos)
        return std::nullopt;
    return ERepairRefused(refusal, ErrorCode::LineBreak);
}

}  // namespace pelmark
