#pragma once
// pelmark-check -j N: worker threads that list folders and judge tables
// ahead of the walk, for disks and network shares that answer many requests
// at once. The walk itself stays on the main thread, in its own order, and
// shows every look as it would have taken it: the output is the same as
// with -j 1. Workers only look (read-only opens, reads, the verdict);
// every repair stays on the main thread.
//
// Looks are taken in the walk's order, a folder's entries before the next
// folder's, and never more than a fixed number ahead of what the walk has
// shown, so memory and open folders stay bounded whatever the tree.

#include "repair/TableLooker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pelmark::check {

// -j's default: the work waits on the disk or the network, not on the CPU.
int DefaultJobs();
inline constexpr int kMaxJobs = 64;

class LookAheadPool : public TableLooker {
public:
    // `stopAsked` is polled while the walk waits for a look (Ctrl-C).
    LookAheadPool(int workers, std::function<bool()> stopAsked);
    ~LookAheadPool() override;
    LookAheadPool(const LookAheadPool&) = delete;
    LookAheadPool& operator=(const LookAheadPool&) = delete;

    std::shared_ptr<const FolderLook> root(const std::string& path, const LookPolicy& policy) override;
    std::shared_ptr<const FolderLook> folder(const std::shared_ptr<const FolderLook>& parent, size_t index) override;
    TableLook table(const std::shared_ptr<const FolderLook>& parent, size_t index) override;
    std::shared_ptr<const FolderLook> mountRoot(const std::shared_ptr<const FolderLook>& parent,
                                                size_t index) override;
    void left(const FolderLook& folder) override;

    // Stops the workers and waits up to `patience` for them. A worker still
    // in a call then (a read on a network mount that no longer answers) is
    // left to the end of the process: false.
    bool stop(std::chrono::milliseconds patience);

    // What the walk and the workers share, owned jointly: a worker left in
    // a stuck call never outlives it.
    struct Shared;

private:
    void startWorkersWhenNeeded();

    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
};

}  // namespace pelmark::check
