/*
 * Writes each check finding and the closing summary as one JSON object per console line. finding()
 * records the finding's priority and then dispatches on the variant to a writer for that
 * alternative. Each writer builds a JsonObject and sends its text at that priority, while
 * summary() always goes out at Info. A file finding's fields come from its damage kind and are
 * rendered by AddFields, which recurses through ObjectArray for nested object lists. Whether the
 * run repairs decides how kinds word their fields and when open_check is reported.
 */
#include "check/JsonResults.h"

#include "check/FindingPriority.h"
#include "check/JsonWriter.h"
#include "repair/kinds/Kinds.h"
#include "Version.h"

#include <type_traits>

namespace pelmark::check {

namespace {

// Declared ahead because AddFields and ObjectArray call each other: an Objects field holds nested
// FactFields, and each is written as an object of its own.
JsonObject& AddFields(JsonObject& o, const FactFields& fields);

std::vector<std::string> ObjectArray(const std::vector<FactFields>& objects)
{
    std::vector<std::string> elements;
    for (const FactFields& object : objects) {
        JsonObject o;
        elements.push_back(AddFields(o, object).str());
    }
    return elements;
}

// Writes the fields in the order all() gives them, choosing the adder by type. Path fields go
// through addPath, so non-UTF-8 bytes also appear under key_base64.
JsonObject& AddFields(JsonObject& o, const FactFields& fields)
{
    for (const FactFields::Field& field : fields.all()) {
        switch (field.type) {
        case FactFields::Field::Type::Text: o.addText(field.key, field.text); break;
        case FactFields::Field::Type::Path: o.addPath(field.key, field.text); break;
        case FactFields::Field::Type::Number: o.addNumber(field.key, field.number); break;
        case FactFields::Field::Type::Flag: o.addBool(field.key, field.flag); break;
        case FactFields::Field::Type::Objects: o.addArray(field.key, ObjectArray(field.objects)); break;
        }
    }
    return o;
}

}  // namespace

void JsonResults::finding(const Finding& finding)
{
    // Set before dispatch because the per-kind writers read priority_ instead of taking it as an
    // argument.
    priority_ = PriorityOf(finding);
    std::visit(
        [this](const auto& f) {
            using Kind = std::decay_t<decltype(f)>;
            // Chosen at compile time for each alternative; any type not matched by the first three
            // tests is handed to staleCopy.
            if constexpr (std::is_same_v<Kind, FileFinding>)
                file(f);
            else if constexpr (std::is_same_v<Kind, WalkFailure>)
                walkFailure(f);
            else if constexpr (std::is_same_v<Kind, MountSkipped>)
                mountSkipped(f);
            else
                staleCopy(f);
        },
        finding);
}

void JsonResults::mountSkipped(const MountSkipped& mount)
{
    console_.out(
        JsonObject().addText("type", "mount_skipped").addPath("path", mount.path).addText("fstype", mount.fsType).str(),
        priority_);
}

void JsonResults::staleCopy(const StaleCopy& copy)
{
    console_.out(
        JsonObject().addText("type", "stale_copy").addPath("path", copy.path).addBool("removed", copy.removed).str(),
        priority_);
}

void JsonResults::file(const FileFinding& finding)
{
    FactFields fields;
    // The kind fills in the fields itself, and the repair mode lets it word a result differently
    // in a repair run than in a report-only one.
    finding.kind->fields(finding, repairRun_ ? RepairRun::Repairing : RepairRun::ReportOnly, fields);
    JsonObject o;
    o.addText("type", finding.kind->id());
    AddFields(o, fields);
    // Beside the verdict, never in it: another program's open changes no
    // count and no exit bit.
    if (finding.openElsewhere != OtherOpens::Unknown)
        o.addBool("in_use", finding.openElsewhere == OtherOpens::Some);
    // A file another program's lock kept out was never asked by a lease.
    const bool lockedOut = repairRun_ && !finding.openCheck && finding.errorCode == ErrorCode::InUse;
    // open_check appears only for a finding that was repaired or failed. A locked-out file has no
    // openCheck, so it is reported as Locks. Example: a repair run with openCheck empty, errorCode
    // InUse and an error text gives open_check the value OpenCheckName(Locks).
    if ((finding.openCheck || lockedOut) && (finding.repaired || !finding.error.empty()))
        o.addText("open_check", OpenCheckName(finding.openCheck.value_or(OpenCheck::Locks)));
    if (!finding.error.empty())
        o.addText("error_code", ErrorCodeName(finding.errorCode));
    console_.out(o.str(), priority_);
}

void JsonResults::walkFailure(const WalkFailure& failure)
{
    JsonObject o;
    o.addText("type", "walk_error").addPath("folder", failure.folder).addPath("at", failure.at);
    o.addText("error", failure.error).addText("error_code", ErrorCodeName(failure.code));
    if (failure.skipped)
        o.addBool("skipped", true);
    console_.out(o.str(), priority_);
}

void JsonResults::summary(const Summary& s, const RunFacts& run)
{
    // The leading kind's counts go under the plain keys (damaged, lost, repaired and the rest);
    // every other kind's go under its own jsonPrefix.
    const DamageKind& leading = TablesOwnKind();
    const KindCounts& own = s.of(leading);
    JsonObject o;
    o.addText("type", "summary")
        .addNumber("checked", s.checked)
        .addNumber("damaged", own.damaged)
        .addNumber("repairable", own.repairable)
        .addNumber("too_damaged", own.tooDamaged)
        .addNumber("lost", own.lost)
        .addNumber("errors", s.errors)
        .addNumber("repaired", own.repaired);
    for (const DamageKind* kind : AllKinds()) {
        // Skipped so that the leading kind's counts are not written a second time under a prefix.
        if (kind == &leading)
            continue;
        const std::string& prefix = kind->summaryWords().jsonPrefix;
        o.addNumber(prefix + "damaged", s.of(*kind).damaged)
            .addNumber(prefix + "lost", s.of(*kind).lost)
            .addNumber(prefix + "repaired", s.of(*kind).repaired);
    }
    o.addNumber("indexes_to_rebuild", s.indexesToRebuild)
        .addNumber("mounts_skipped", s.mountsSkipped)
        .addNumber("excluded", s.excluded)
        .addNumber("empty_folders", s.emptyStarts)
        .addBool("interrupted", s.interrupted)
        .addNumber("exit_status", run.exitStatus)
        .addText("version", PELMARK_VERSION)
        .addText("started", run.started)
        .addSeconds("duration_seconds", run.seconds);
    // Sent at Info whatever the last finding's priority was, since priority_ is not used here.
    console_.out(o.str(), Priority::Info);
}

}  // namespace pelmark::check
