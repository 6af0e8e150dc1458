#pragma once
// What the look asks of each kind of damage: to judge the files of its
// kind that belong to a table, read-only, on any thread. The walk hands
// the look its kinds (LookPolicy::kinds, the table's own first); the look
// knows them only through this.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/findings/FileFinding.h"

#include <optional>
#include <string>
#include <vector>

namespace pelmark {

struct LookPolicy;
struct TableProbe;
class Neighbours;

// A table at hand for the look: the file, its probe, its folder, and how
// the view wants it looked at.
struct TableAtHand {
    HostFiles& host;
    const FileRef& file;
    const std::string& path;
    const LookPolicy& policy;
    Neighbours& neighbours;
    DataFile& reading;  // the table, open read-only: the probe's descriptor
    const TableProbe& probe;
    // Set by the table's own kind: nothing at all is told of this table,
    // nor of the files beside it (a damaged table with the user's
    // read-only mark, where the view passes those over).
    bool passOver = false;
};

class KindLook {
public:
    virtual ~KindLook() = default;

    // Judges the files of this kind that belong to the table at hand, each
    // from a read-only open, and adds a finding for each the walk is to
    // hear of, in the order the walk tells them.
    virtual void look(TableAtHand& table, std::vector<FileFinding>& findings) const = 0;
    // A file named like a table that failed the probes: what this kind
    // makes of it (the table's own kind: what a crash leaves of a table);
    // none for anything else.
    virtual std::optional<FileFinding> lookAtNoTable(DataFile& file, const std::string& path) const = 0;
    // Whether it judges files beside the table, which a view that does not
    // report them (the window's repair of one table) need not look at.
    virtual bool looksBesideTheTable() const = 0;
    // Its findings' words: the finding of a table that could not be looked
    // at is the first kind's.
    virtual const KindWords& words() const = 0;
};

}  // namespace pelmark
