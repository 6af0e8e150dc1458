#pragma once
// Worker threads that list folders and judge tables ahead of the walk, for
// disks and network shares where every read waits. The walk itself stays
// on its own thread, in its own order, and shows every look as it would
// have taken it: what the user sees is what a walk taking its own looks
// shows. Workers only look (read-only opens, reads, the verdict); every
// repair, question and box stays with the walk.
//
// The parts: LookQueue keeps the looks in the walk's order within a
// budget, LookWaitRule decides when workers pay, and this shell runs the
// threads. One rule holds throughout: no system call while the lock is
// held, so a share that stops answering can hold up a worker, never the
// walk's thread waiting for the lock.

#include "repair/look/TableLooker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pelmark {

// The default number of workers: the work waits on the disk or the network,
// not on the processor.
int DefaultLookWorkers();
inline constexpr int kMaxLookWorkers = 64;

struct LookAheadSettings {
    int workers = 16;
    // Polled while the walk waits for a look (Ctrl-C, the stop button).
    std::function<bool()> stopAsked;
    // Called, outside the lock, every `waitTick` while the walk waits for a
    // look: the window answers its user there.
    std::function<void()> whileWaiting;
    std::chrono::milliseconds waitTick{50};
};

class LookAheadPool : public TableLooker {
public:
    explicit LookAheadPool(LookAheadSettings settings);
    ~LookAheadPool() override;
    LookAheadPool(const LookAheadPool&) = delete;
    LookAheadPool& operator=(const LookAheadPool&) = delete;

    std::shared_ptr<const FolderLook> root(const std::string& path, const LookPolicy& policy) override;
    std::shared_ptr<const FolderLook> folder(const std::shared_ptr<const FolderLook>& parent, size_t index) override;
    TableLook table(const std::shared_ptr<const FolderLook>& parent, size_t index) override;
    std::shared_ptr<const FolderLook> mountRoot(const std::shared_ptr<const FolderLook>& parent,
                                                size_t index) override;
    void left(const FolderLook& folder) override;

    // Whether workers have been started (reads were seen to wait).
    bool lookingAhead() const { return !threads_.empty(); }

    // Stops the workers and waits up to `patience` for them. A worker still
    // in a call then (a read on a share that no longer answers) is left to
    // the end of the process: false. Whatever it holds is its own.
    bool stop(std::chrono::milliseconds patience);

    // What the walk and the workers share, owned jointly: a worker left in
    // a stuck call never outlives it.
    struct Shared;

private:
    void startWorkersWhenNeeded();

    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
};

}  // namespace pelmark
