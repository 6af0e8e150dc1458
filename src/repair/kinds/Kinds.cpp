/*
 * Keeps the registry of damage kinds and the steps kinds share for a file beside its table: taking
 * it with the table held, probing for other programs that have it open, and the words that say so.
 * AllKinds, KindLooks and RegisterKind all work on the one vector that Registered keeps.
 */
#include "repair/kinds/Kinds.h"

#include "repair/findings/Words.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"
#include "repair/kinds/CountKind.h"
#include "repair/kinds/FragmentKind.h"
#include "repair/kinds/MemoKind.h"

namespace pelmark {

namespace {

std::vector<const DamageKind*>& Registered()
{
    // A function-local static is built on its first call, so the three built-in kinds are in
    // place, in this order, before any caller reads or appends.
    static std::vector<const DamageKind*> kinds = {
        &CountKind(),
        &MemoKind(),
        &FragmentKind(),
    };
    return kinds;
}

}  // namespace

const std::vector<const DamageKind*>& AllKinds()
{
    return Registered();
}

const DamageKind& TablesOwnKind()
{
    return CountKind();
}

void RegisterKind(const DamageKind& kind)
{
    Registered().push_back(&kind);
}

HeldFile TakeBesideItsTable(HostFiles& host, const FileRef& table, const FileFinding& finding)
{
    HeldFile held;
    // The table is held before the file beside it is opened, so both stay held through the
    // question and the rewrite.
    held.alongside = host.openFile(table, OpenMode::HoldOnly);
    held.file = host.openFile(table.sibling(finding.name), OpenMode::ReadWrite);
    if (held.file->identity() != finding.identity)
        throw EInOutError(io_code::kSharingViolation);  // replaced since it was judged
    return held;
}

void LookForOtherOpens(HostFiles& host, DataFile& reading, FileFinding& finding)
{
    finding.openElsewhere = ProbeOtherOpens(reading.descriptor());
    if (finding.openElsewhere == OtherOpens::Some)
        finding.openedBy = host.whoHasOpen(reading.identity());
}

std::string OpenElsewhereWords(const FileFinding& finding, NameStyle style)
{
    if (finding.openElsewhere != OtherOpens::Some || finding.repaired)
        return {};
    return ", " + finding.kind->plainWords().inUse + OpenersInWords(finding.openedBy, style);
}

std::vector<const KindLook*> KindLooks()
{
    return {AllKinds().begin(), AllKinds().end()};
}

}  // namespace pelmark
