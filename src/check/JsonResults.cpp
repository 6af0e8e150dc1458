#include "check/JsonResults.h"

#include "check/FindingPriority.h"
#include "check/JsonWriter.h"

#include <type_traits>

namespace pelmark::check {

namespace {

std::vector<std::string> CompanionArray(const std::vector<CompanionFile>& files)
{
    std::vector<std::string> elements;
    for (const CompanionFile& file : files)
        elements.push_back(JsonObject().addPath("name", file.name).addText("kind", KindName(file.kind)).str());
    return elements;
}

}  // namespace

void JsonResults::finding(const Finding& finding)
{
    priority_ = PriorityOf(finding);
    std::visit(
        [this](const auto& f) {
            using Kind = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<Kind, TableFinding>)
                table(f);
            else if constexpr (std::is_same_v<Kind, WalkFailure>)
                walkFailure(f);
            else if constexpr (std::is_same_v<Kind, MountSkipped>)
                mountSkipped(f);
            else if constexpr (std::is_same_v<Kind, StaleCopy>)
                staleCopy(f);
            else
                memo(f);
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

const char* VerdictKey(const TableFinding& finding)
{
    if (!finding.judged || !finding.facts.damaged)
        return "error";
    return finding.facts.repairable ? "repairable" : "too_damaged";
}

void JsonResults::table(const TableFinding& finding)
{
    JsonObject o;
    o.addText("type", "table").addPath("path", finding.path).addText("verdict", VerdictKey(finding));
    if (finding.judged) {
        const TableFacts& f = finding.facts;
        o.addNumber("header_count", f.headerCount)
            .addNumber("actual_count", f.actual)
            .addNumber("rest", f.rest)
            .addNumber("version", f.version)
            .addNumber("header_length", f.headerLength)
            .addNumber("record_length", f.recordLength)
            .addNumber("size", f.size)
            .addBool("end_marker", f.endMarker)
            .addNumber("flags", f.flags);
        if (f.damaged) {
            o.addBool("writable", f.writable);
            // Byte 28's lowest bit: the table says it has a structural index.
            o.addBool("structural_index", (f.flags & 0x01) != 0);
            o.addArray("indexes", CompanionArray(f.indexFiles));
            o.addArray("memos", CompanionArray(f.memoFiles));
        }
    }
    if (repairRun_) {
        o.addBool("repaired", finding.repaired);
        if (finding.repaired)
            o.addPath("backup", finding.backup);
    }
    if (!finding.error.empty())
        o.addText("error", finding.error);
    console_.out(o.str(), priority_);
}

void JsonResults::walkFailure(const WalkFailure& failure)
{
    JsonObject o;
    o.addText("type", "walk_error").addPath("folder", failure.folder).addPath("at", failure.at);
    o.addText("error", failure.error);
    if (failure.skipped)
        o.addBool("skipped", true);
    console_.out(o.str(), priority_);
}

void JsonResults::memo(const MemoFinding& finding)
{
    const MemoVerdict& v = finding.verdict;
    JsonObject o;
    o.addText("type", "memo").addPath("path", finding.path).addPath("table", finding.tablePath);
    if (finding.notRegular) {
        o.addText("kind", KindName(finding.file.kind)).addText("verdict", "not_regular");
        console_.out(o.str(), priority_);
        return;
    }
    o.addText("kind", KindName(finding.file.kind))
        .addText("verdict", finding.repaired   ? "repaired"
                            : v.readable       ? "damaged"
                            : v.judged()       ? "unreadable"
                                               : "error");
    if (v.readable) {
        o.addNumber("next_free_block", static_cast<int64_t>(v.nextFreeBlock))
            .addNumber("block_size", v.blockSize)
            .addNumber("size", v.size)
            .addNumber("blocks_by_size", static_cast<int64_t>(v.blocksBySize));
    } else if (v.judged()) {
        o.addText("error", v.problem);
    }
    o.addBool("writable", finding.writable);
    if (finding.repaired)
        o.addPath("backup", finding.backup);
    if (!finding.error.empty())
        o.addText(v.judged() ? "repair_error" : "error", finding.error);
    console_.out(o.str(), priority_);
}

void JsonResults::summary(const Summary& s)
{
    console_.out(JsonObject()
                     .addText("type", "summary")
                     .addNumber("checked", s.checked)
                     .addNumber("damaged", s.damaged)
                     .addNumber("repairable", s.repairable)
                     .addNumber("too_damaged", s.tooDamaged)
                     .addNumber("errors", s.errors)
                     .addNumber("repaired", s.repaired)
                     .addNumber("memo_damaged", s.memoDamaged)
                     .addNumber("memo_repaired", s.memoRepaired)
                     .addNumber("indexes_to_rebuild", s.indexesToRebuild)
                     .addNumber("mounts_skipped", s.mountsSkipped)
                     .addNumber("excluded", s.excluded)
                     .addNumber("empty_folders", s.emptyStarts)
                     .addBool("interrupted", s.interrupted)
                     .str(),
                 Priority::Info);
}

}  // namespace pelmark::check
