#pragma once
// The looks a walk is going to ask for, kept in the walk's order: the
// folders listed and not yet left, the entries of each handed out to be
// looked at, and the looks done and not yet taken. A budget bounds the
// looks out or waiting, so memory and open folders stay bounded however far
// ahead the workers could run.
//
// No threads and no lock here: the pool holds its lock around every call.
// No system call either. What a call lets go of (a folder left, a look no
// one will take) may hold the last reference to an open folder, whose close
// can wait on a share; it is handed back in a Dropped, to be let go once
// the lock is released.

#include "repair/look/TableLook.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pelmark {

// The look at one entry of a folder.
struct LookResult {
    std::shared_ptr<const FolderLook> folder;  // the entry is a folder
    TableLook table;                           // the entry is a table
};

// What a queue let go of, to be destroyed outside the lock.
struct Dropped {
    std::vector<std::shared_ptr<const FolderLook>> folders;
    std::vector<LookResult> results;
};

// Entry `index` of `folder`, to be looked at.
struct LookTask {
    std::shared_ptr<const FolderLook> folder;
    size_t index = 0;
};

class LookQueue {
public:
    explicit LookQueue(size_t budget) : budget_(budget) {}

    // A new walk: what is left of the last one is dropped. `policy` and the
    // length of the start folder's path say which entries are worth a look.
    void startWalk(std::shared_ptr<const LookPolicy> policy, ExcludeWalk paths, Dropped& dropped);
    const std::shared_ptr<const LookPolicy>& policy() const { return policy_; }

    // The start folder, whose entries the walk will ask about.
    void addRoot(const std::shared_ptr<const FolderLook>& folder);
    // A folder the walk looked at itself: entry `index` of `parent`.
    void addChild(const std::shared_ptr<const FolderLook>& folder, const FolderLook* parent, size_t index);
    bool holds(const FolderLook* folder) const { return nodes_.count(folder) != 0; }

    // The next look in the walk's order, marked as running. Within the
    // budget, except the look the walk waits for (entry `wantedIndex` of
    // `wanted`), which always starts.
    std::optional<LookTask> next(const FolderLook* wanted, size_t wantedIndex);
    // Whether next() would give a look now.
    bool hasNext(const FolderLook* wanted, size_t wantedIndex);

    // A look handed out by next() is done: kept until the walk takes it (a
    // folder it found is then added, its entries to be looked at too), or
    // dropped when its folder was left meanwhile. True when kept.
    bool done(const FolderLook* folder, size_t index, LookResult result, Dropped& dropped);

    // The walk looks at an entry itself: it is never handed out.
    void takenByWalk(const FolderLook* folder, size_t index);
    bool running(const FolderLook* folder, size_t index) const;
    // Whether the queue has gone past an entry without handing it out (an
    // entry it found not worth a look, that the walk asks about after all).
    bool passedOver(const FolderLook* folder, size_t index) const;
    // The look done at entry `index`, taken out.
    std::optional<LookResult> take(const FolderLook* folder, size_t index);

    // The walk is done with a folder: it, its looks not taken, and every
    // folder below it that a look found, are dropped.
    void left(const FolderLook* folder, Dropped& dropped);

    size_t outstanding() const { return running_ + ready_; }
    size_t budget() const { return budget_; }

private:
    using Key = std::vector<uint32_t>;  // entry indexes from the start folder down

    struct Node {
        std::shared_ptr<const FolderLook> look;
        Key key;
        size_t next = 0;  // the first entry not yet handed out or taken by the walk
        std::set<size_t> running;
        std::map<size_t, LookResult> ready;
    };

    static bool Before(const Key& a, size_t aLast, const Key& b, size_t bLast);
    bool needsLook(const Node& node, size_t index) const;
    void add(const std::shared_ptr<const FolderLook>& folder, Key key);
    void drop(std::map<const FolderLook*, Node>::iterator node, Dropped& dropped);
    Node* first(const FolderLook* wanted, size_t wantedIndex);

    const size_t budget_;
    std::shared_ptr<const LookPolicy> policy_;
    ExcludeWalk paths_;
    std::map<const FolderLook*, Node> nodes_;
    size_t running_ = 0;  // handed out and not done, their folders left or not
    size_t ready_ = 0;    // done and kept, not taken
};

}  // namespace pelmark
