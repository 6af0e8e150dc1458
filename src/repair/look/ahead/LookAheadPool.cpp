#include "repair/look/ahead/LookAheadPool.h"

#include "platform/HostFiles.h"
#include "platform/ThreadClock.h"
#include "repair/look/ahead/LookQueue.h"
#include "repair/look/ahead/LookWaitRule.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace pelmark {

int DefaultLookWorkers()
{
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp<long>(std::max<long>(16, 4 * cpus), 1, kMaxLookWorkers));
}

namespace {

LookResult LookAtEntry(HostFiles& host, const FolderLook& parent, size_t index, const LookPolicy& policy,
                       const BetweenReads* walkPoint)
{
    LookResult result;
    const bool isFolder = IsFolderToEnter(parent.entries.at(index));
    try {
        if (isFolder)
            result.folder = LookAtChildFolder(parent, index, policy, walkPoint);
        else
            result.table = LookAtChildTable(host, parent, index, policy);
    } catch (...) {
        // Out of memory, say: the walk meets it where it would have.
        if (isFolder) {
            auto failed = std::make_shared<FolderLook>();
            failed->path = parent.path + std::string(parent.entries.at(index).name) + "/";
            failed->outcome = FolderLook::Outcome::Failed;
            failed->failure = std::current_exception();
            result.folder = failed;
        } else {
            result.table.outcome = TableLook::Outcome::Escaped;
            result.table.escape = std::current_exception();
        }
    }
    return result;
}

// Times one of the walk's own looks: whether it waited on a disk or a
// share. Context switches that a busy machine forces on it do not count,
// nor its wait for a processor: only the time it was blocked.
class LookTimer {
public:
    explicit LookTimer(ThreadClock& clock) : clock_(clock), blockedBefore_(clock.blockedNs())
    {
        if (blockedBefore_ < 0)
            switchesBefore_ = VoluntarySwitches();
    }

    bool waited()
    {
        if (blockedBefore_ >= 0)
            return clock_.blockedNs() - blockedBefore_ >= kLookWaitedNs;
        // No account of blocked time here: a look that gave the processor
        // up waited for something.
        return VoluntarySwitches() != switchesBefore_;
    }

private:
    static long VoluntarySwitches()
    {
        struct rusage usage {};
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }

    ThreadClock& clock_;
    int64_t blockedBefore_;
    long switchesBefore_ = 0;
};

}  // namespace

struct LookAheadPool::Shared {
    explicit Shared(LookAheadSettings s, size_t budget) : settings(std::move(s)), queue(budget)
    {
        finished.assign(static_cast<size_t>(std::max(settings.workers, 1)), false);
    }

    // The pool's own: a worker left behind in a stuck call may still use it
    // after everything else is gone.
    PosixHostFiles host;

    std::mutex lock;
    std::condition_variable work;  // workers wait here
    std::condition_variable done;  // the walk, and stop(), wait here
    LookAheadSettings settings;    // its callbacks are cleared by stop()
    LookQueue queue;
    LookWaitRule rule;
    bool stopping = false;
    std::vector<bool> finished;  // per worker
    size_t idle = 0;             // workers waiting for something to look at
    const FolderLook* wantedFolder = nullptr;  // the look the walk waits for
    size_t wantedIndex = 0;
    ThreadClock walkClock;  // the walk's thread's, for timing its own looks

    // Wakes one waiting worker, which wakes the next while work is left: a
    // whole pool woken for every look costs more than the looks.
    void wakeOne()
    {
        if (rule.engaged() && idle > 0)
            work.notify_one();
    }

    // Workers that stopped at a full budget start again only once half of
    // it is free: woken in a group now and then, not one for every look the
    // walk takes.
    void roomInBudget()
    {
        if (queue.outstanding() <= queue.budget() / 2)
            wakeOne();
    }
};

namespace {

void Work(std::shared_ptr<LookAheadPool::Shared> shared, size_t me)
{
    LookAheadPool::Shared& s = *shared;
    // Let go of outside the lock (see LookQueue): the last look's folder and
    // what the queue dropped.
    LookTask last;
    Dropped garbage;
    std::unique_lock<std::mutex> hold(s.lock);
    while (!s.stopping) {
        std::optional<LookTask> task =
            s.rule.engaged() ? s.queue.next(s.wantedFolder, s.wantedIndex) : std::nullopt;
        if (!task) {
            if (last.folder || !garbage.folders.empty() || !garbage.results.empty()) {
                hold.unlock();
                last = LookTask{};
                garbage = Dropped{};
                hold.lock();
                continue;  // things may have changed meanwhile
            }
            ++s.idle;
            s.work.wait(hold);
            --s.idle;
            continue;
        }
        if (s.queue.hasNext(s.wantedFolder, s.wantedIndex))
            s.wakeOne();  // more to look at than this worker takes: the next one helps
        const std::shared_ptr<const LookPolicy> policy = s.queue.policy();
        hold.unlock();
        last = LookTask{};
        garbage = Dropped{};

        LookResult result = LookAtEntry(s.host, *task->folder, task->index, *policy, nullptr);

        hold.lock();
        const bool newFolder = result.folder && result.folder->listed();
        const bool kept = s.queue.done(task->folder.get(), task->index, std::move(result), garbage);
        if (kept && s.wantedFolder == task->folder.get() && s.wantedIndex == task->index)
            s.done.notify_one();
        if (kept && newFolder)
            s.wakeOne();  // its entries are more to look at
        last = std::move(*task);  // the folder stays open until it is let go, outside the lock
    }
    s.finished[me] = true;
    s.done.notify_all();
    hold.unlock();
}

// The look at entry `index` of `parent`: taken here and now while the
// workers rest, else by a worker, ahead or now. Empty when a stop was asked
// for meanwhile, or the walk has left that folder.
std::optional<LookResult> Await(LookAheadPool::Shared& s, const std::shared_ptr<const FolderLook>& parent,
                                size_t index, const BetweenReads* walkPoint)
{
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        if (!s.queue.holds(parent.get()))
            return std::nullopt;
        if (std::optional<LookResult> ready = s.queue.take(parent.get(), index)) {
            s.roomInBudget();
            return ready;
        }
        if (s.stopping || (s.settings.stopAsked && s.settings.stopAsked()))
            return std::nullopt;
        const bool walkLooks = !s.rule.engaged() || s.queue.passedOver(parent.get(), index);
        if (walkLooks && !s.queue.running(parent.get(), index)) {
            s.queue.takenByWalk(parent.get(), index);
            const std::shared_ptr<const LookPolicy> policy = s.queue.policy();
            const bool sample = s.rule.sampleNext();
            hold.unlock();
            std::optional<LookTimer> timer;
            if (sample)
                timer.emplace(s.walkClock);
            LookResult result = LookAtEntry(s.host, *parent, index, *policy, walkPoint);
            const bool waited = timer && timer->waited();
            hold.lock();
            if (sample && !s.rule.engaged()) {
                s.rule.sampled(waited);
                if (s.rule.engaged())
                    s.work.notify_all();
            }
            s.queue.addChild(result.folder, parent.get(), index);
            return result;
        }
        // Polled, so that a stop ends the wait even while every worker is
        // stuck in a read.
        s.wantedFolder = parent.get();
        s.wantedIndex = index;
        if (!s.queue.running(parent.get(), index) && s.idle > 0)
            s.work.notify_one();  // not started yet: it starts now, budget or not
        s.done.wait_for(hold, s.settings.waitTick);
        s.wantedFolder = nullptr;
        if (s.settings.whileWaiting) {
            const std::function<void()> whileWaiting = s.settings.whileWaiting;
            hold.unlock();
            whileWaiting();
            hold.lock();
        }
    }
}

}  // namespace

LookAheadPool::LookAheadPool(LookAheadSettings settings)
{
    const int workers = std::clamp(settings.workers, 1, kMaxLookWorkers);
    settings.workers = workers;
    // Sixteen looks a worker: on a cold disk the walk lists a folder before
    // its entries can be looked at, and a short queue leaves the disk with
    // one read at a time while the walk waits (4 a worker gained 1.6x here,
    // 16 gains 2.3x; 32 no more). Memory stays a few megabytes.
    shared_ = std::make_shared<Shared>(std::move(settings), static_cast<size_t>(16 * workers));
}

LookAheadPool::~LookAheadPool()
{
    stop(std::chrono::seconds(1));
}

void LookAheadPool::startWorkersWhenNeeded()
{
    // Started the first time looks are seen to wait: a walk of a warm cache
    // never pays for them.
    if (!threads_.empty())
        return;
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        if (!shared_->rule.engaged() || shared_->stopping)
            return;
    }
    // Ctrl-C and SIGTERM are the walk's thread's: it alone stops the walk,
    // and its read of an answer on the terminal must be the one cut short.
    sigset_t stops, old;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stops, &old);
    for (size_t i = 0; i < shared_->finished.size(); ++i)
        threads_.emplace_back(Work, shared_, i);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool LookAheadPool::stop(std::chrono::milliseconds patience)
{
    Shared& s = *shared_;
    std::unique_lock<std::mutex> hold(s.lock);
    s.stopping = true;
    // Nothing of the walk's stays with a worker that may outlive it.
    LookAheadSettings callbacks;
    std::swap(callbacks.stopAsked, s.settings.stopAsked);
    std::swap(callbacks.whileWaiting, s.settings.whileWaiting);
    s.work.notify_all();
    s.done.wait_for(hold, patience, [&] {
        for (size_t i = 0; i < threads_.size(); ++i)
            if (!s.finished[i])
                return false;
        return true;
    });
    bool all = true;
    for (size_t i = 0; i < threads_.size(); ++i) {
        if (!threads_[i].joinable())
            continue;
        if (s.finished[i]) {
            hold.unlock();
            threads_[i].join();
            hold.lock();
        } else {
            threads_[i].detach();  // stuck in a call: it ends with the process
            all = false;
        }
    }
    Dropped dropped;
    s.queue.startWalk(s.queue.policy(), ExcludeWalk{}, dropped);
    hold.unlock();
    return all;
}

std::shared_ptr<const FolderLook> LookAheadPool::root(const std::string& path, const LookPolicy& policy)
{
    Shared& s = *shared_;
    auto shared = std::make_shared<const LookPolicy>(policy);
    // Made before the lock is taken: it may ask the system for the current
    // folder.
    ExcludeWalk paths = ExcludeWalkFrom(path);
    {
        Dropped dropped;
        std::unique_lock<std::mutex> hold(s.lock);
        s.queue.startWalk(shared, std::move(paths), dropped);
        hold.unlock();
    }
    std::shared_ptr<const FolderLook> look =
        LookAtFolder(AT_FDCWD, path, path, std::nullopt, FollowLink::Yes, *shared, walkPoint());
    const std::lock_guard<std::mutex> hold(s.lock);
    s.queue.addRoot(look);
    s.wakeOne();
    return look;
}

std::shared_ptr<const FolderLook> LookAheadPool::folder(const std::shared_ptr<const FolderLook>& parent,
                                                        size_t index)
{
    std::optional<LookResult> result = Await(*shared_, parent, index, walkPoint());
    startWorkersWhenNeeded();
    if (!result)
        return std::make_shared<FolderLook>();  // stopped: an empty, unlisted folder
    return std::move(result->folder);
}

TableLook LookAheadPool::table(const std::shared_ptr<const FolderLook>& parent, size_t index)
{
    std::optional<LookResult> result = Await(*shared_, parent, index, walkPoint());
    startWorkersWhenNeeded();
    if (!result)
        return TableLook{};  // stopped: nothing to show
    return std::move(result->table);
}

std::shared_ptr<const FolderLook> LookAheadPool::mountRoot(const std::shared_ptr<const FolderLook>& parent,
                                                           size_t index)
{
    // Rare enough to be taken here, on the walk's thread; what the mount
    // holds is then looked at ahead like any other folder's entries.
    Shared& s = *shared_;
    std::shared_ptr<const LookPolicy> policy;
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        policy = s.queue.policy();
    }
    std::shared_ptr<const FolderLook> look = LookAtMountRoot(*parent, index, *policy, walkPoint());
    const std::lock_guard<std::mutex> hold(s.lock);
    s.queue.addChild(look, parent.get(), index);
    s.wakeOne();
    return look;
}

void LookAheadPool::left(const FolderLook& folder)
{
    Shared& s = *shared_;
    Dropped dropped;  // destroyed after the lock is released
    const std::lock_guard<std::mutex> hold(s.lock);
    s.queue.left(&folder, dropped);
    s.roomInBudget();
}

}  // namespace pelmark
