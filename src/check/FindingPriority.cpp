/*
 * Maps each kind of finding to a journal priority with a visitor; only the rule for a file finding
 * looks inside it.
 */
#include "check/FindingPriority.h"

namespace pelmark::check {

namespace {

struct PriorityRule {
    Priority operator()(const FileFinding& f) const
    {
        if (f.onlyANotice())
            return Priority::Notice;
        // An error counts as Error only when operational; any other error, and plain damage, is a
        // Warning.
        return !f.error.empty() && f.operational ? Priority::Error : Priority::Warning;
    }
    Priority operator()(const WalkFailure&) const { return Priority::Error; }
    Priority operator()(const MountSkipped&) const { return Priority::Notice; }
    Priority operator()(const StaleCopy&) const { return Priority::Notice; }
};

}  // namespace

Priority PriorityOf(const Finding& finding)
{
    return std::visit(PriorityRule{}, finding);
}

}  // namespace pelmark::check
