#include "check/LookAheadPool.h"

#include <signal.h>
#include <sys/resource.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace pelmark::check {

namespace {

// A look's place in the walk's order: the entry indexes from the start
// folder down. Compared entry by entry, a folder's entries come before the
// folder's next sibling, as the walk meets them.
using Key = std::vector<uint32_t>;

bool Before(const Key& a, size_t aLast, const Key& b, size_t bLast)
{
    // Compares a + [aLast] with b + [bLast].
    const auto at = [](const Key& key, size_t last, size_t i) { return i < key.size() ? key[i] : last; };
    const size_t aSize = a.size() + 1, bSize = b.size() + 1;
    for (size_t i = 0; i < std::min(aSize, bSize); ++i) {
        const size_t x = at(a, aLast, i), y = at(b, bLast, i);
        if (x != y)
            return x < y;
    }
    return aSize < bSize;
}

struct Result {
    std::shared_ptr<const FolderLook> folder;
    TableLook table;
};

// A listed folder whose entries the walk may still ask about.
struct Node {
    std::shared_ptr<const FolderLook> look;
    Key key;
    size_t next = 0;  // the first entry not yet handed to a worker
    std::set<size_t> running;
    std::map<size_t, Result> ready;
};

Result LookAtEntry(HostFiles& host, const FolderLook& parent, size_t index, const LookPolicy& policy)
{
    Result result;
    const ListingEntry entry = parent.entries.at(index);
    try {
        if (IsFolderToEnter(entry))
            result.folder = LookAtChildFolder(parent, index, policy);
        else
            result.table = LookAtChildTable(host, parent, index, policy);
    } catch (...) {
        // Out of memory, say: the walk meets it where it would have.
        if (IsFolderToEnter(entry)) {
            auto failed = std::make_shared<FolderLook>();
            failed->failure = std::current_exception();
            result.folder = failed;
        } else {
            result.table.outcome = TableLook::Outcome::Escaped;
            result.table.escape = std::current_exception();
        }
    }
    return result;
}

}  // namespace

int DefaultJobs()
{
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp<long>(std::max<long>(16, 4 * cpus), 1, kMaxJobs));
}

struct LookAheadPool::Shared {
    explicit Shared(size_t budget_, std::function<bool()> stopAsked_)
        : budget(budget_), stopAsked(std::move(stopAsked_))
    {
    }

    // The pool's own: a worker left behind in a stuck call may still use it
    // after everything else is gone.
    PosixHostFiles host;
    const size_t budget;  // looks running or ready, not yet shown
    const std::function<bool()> stopAsked;

    std::mutex lock;
    std::condition_variable work;  // workers wait here
    std::condition_variable done;  // the walk, and stop(), wait here
    LookPolicy policy;
    size_t rootLength = 0;         // of the start folder's path, for --exclude
    uint64_t walk = 0;             // a new start folder drops the looks of the last
    std::map<const FolderLook*, Node> nodes;
    size_t running = 0;
    size_t ready = 0;
    bool stopping = false;
    std::vector<bool> finished;    // per worker
    size_t idle = 0;               // workers waiting for something to look at
    const FolderLook* wantedFolder = nullptr;  // the look the walk waits for
    size_t wantedIndex = 0;
    // Workers look ahead only once looks wait on the disk or the network:
    // on a warm cache a look costs less than handing it between threads,
    // and the walk is fastest taking its looks itself. Whether looks wait is
    // seen on some of the walk's own looks, taken alone: one that had to
    // wait gave the processor up (a voluntary switch), one answered from
    // the cache never does, however long it took. Once the workers look
    // ahead, the walk takes no look itself any more: only then can a stop
    // end a wait for a share that no longer answers.
    bool engaged = false;
    int soloLooks = 0;
    int samples = 0;
    double waitedShare = 0;  // of the sampled looks, a running average

    // Every fourth of the first looks, then every 128th (a walk that comes
    // to a cold part of the tree): the sample costs two calls of its own.
    bool sampleNext()
    {
        const int every = soloLooks < 64 ? 4 : 128;
        return soloLooks++ % every == 0;
    }

    void sampled(bool waited)
    {
        constexpr int kSamplesToJudge = 8;
        waitedShare += ((waited ? 1.0 : 0.0) - waitedShare) / 8;
        if (++samples >= kSamplesToJudge && waitedShare >= 0.5) {
            engaged = true;
            work.notify_all();
        }
    }

    bool needsLook(const Node& node, size_t index) const
    {
        const ListingEntry entry = node.look->entries.at(index);
        if (!IsFolderToEnter(entry) && !IsTableToCheck(entry, policy.pattern))
            return false;
        return !policy.excludes || !policy.excludes->excludes(node.look->path, rootLength, entry.name);
    }

    // The next look in the walk's order, if any, within the budget: the
    // pool never runs far ahead of the output.
    std::optional<std::pair<Node*, size_t>> nextTask()
    {
        Node* best = nullptr;
        for (auto& [folder, node] : nodes) {
            while (node.next < node.look->entries.size() && !needsLook(node, node.next))
                ++node.next;
            if (node.next >= node.look->entries.size())
                continue;
            if (best == nullptr || Before(node.key, node.next, best->key, best->next))
                best = &node;
        }
        if (best == nullptr)
            return std::nullopt;
        // The look the walk waits for always starts; any other only within
        // the budget.
        const bool wanted = best->look.get() == wantedFolder && best->next == wantedIndex;
        if (!wanted && running + ready >= budget)
            return std::nullopt;
        return std::make_pair(best, best->next);
    }

    // Wakes one waiting worker, which wakes the next while work is left: a
    // whole pool woken for every look costs more than the looks.
    void wakeOne()
    {
        if (engaged && idle > 0)
            work.notify_one();
    }

    // Workers that stopped at a full budget start again only once half of
    // it is free: woken in a group now and then, not one for every look
    // the walk shows (a wake-up costs more than a warm look).
    void roomInBudget()
    {
        if (running + ready <= budget / 2)
            wakeOne();
    }

    void registerFolder(const std::shared_ptr<const FolderLook>& folder, Key key)
    {
        if (folder && folder->listed() && !folder->failure)
            nodes.emplace(folder.get(), Node{folder, std::move(key), 0, {}, {}});
    }
};

namespace {

void Work(std::shared_ptr<LookAheadPool::Shared> s, size_t me);

}  // namespace

LookAheadPool::LookAheadPool(int workers, std::function<bool()> stopAsked)
    : shared_(std::make_shared<Shared>(static_cast<size_t>(4 * std::max(workers, 1)), std::move(stopAsked)))
{
    shared_->finished.assign(static_cast<size_t>(std::max(workers, 1)), false);
}

void LookAheadPool::startWorkersWhenNeeded()
{
    // Started the first time looks are seen to wait: a walk of a warm
    // cache never pays for them.
    if (!threads_.empty() || !shared_->engaged)
        return;
    // Ctrl-C and SIGTERM are the main thread's: it alone stops the walk,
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

LookAheadPool::~LookAheadPool()
{
    stop(std::chrono::seconds(1));
}

bool LookAheadPool::stop(std::chrono::milliseconds patience)
{
    std::unique_lock<std::mutex> hold(shared_->lock);
    shared_->stopping = true;
    shared_->work.notify_all();
    shared_->done.wait_for(hold, patience, [&] {
        for (size_t i = 0; i < threads_.size(); ++i)
            if (!shared_->finished[i])
                return false;
        return true;
    });
    bool all = true;
    for (size_t i = 0; i < threads_.size(); ++i) {
        if (!threads_[i].joinable())
            continue;
        if (shared_->finished[i]) {
            hold.unlock();
            threads_[i].join();
            hold.lock();
        } else {
            threads_[i].detach();  // stuck in a call: it ends with the process
            all = false;
        }
    }
    return all;
}

std::shared_ptr<const FolderLook> LookAheadPool::root(const std::string& path, const LookPolicy& policy)
{
    Shared& s = *shared_;
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        ++s.walk;
        s.nodes.clear();
        s.ready = 0;
        s.policy = policy;
        s.rootLength = path.size();
    }
    std::shared_ptr<const FolderLook> look = LookAtFolder(AT_FDCWD, path, path, std::nullopt, true, policy);
    const std::lock_guard<std::mutex> hold(s.lock);
    s.registerFolder(look, Key{});
    s.wakeOne();
    return look;
}

namespace {

// The times this thread gave the processor up, waiting for something.
long VoluntarySwitches()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The look at entry `index` of `parent`: taken here and now while the
// workers rest, else by a worker, ahead or now. Empty when a stop was asked
// for meanwhile.
std::optional<Result> Await(LookAheadPool::Shared& s, const FolderLook* parent, size_t index)
{
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        const auto found = s.nodes.find(parent);
        if (found == s.nodes.end())
            return std::nullopt;
        Node& node = found->second;
        if (const auto done = node.ready.find(index); done != node.ready.end()) {
            Result result = std::move(done->second);
            node.ready.erase(done);
            --s.ready;
            s.roomInBudget();
            return result;
        }
        if (s.stopping || (s.stopAsked && s.stopAsked()))
            return std::nullopt;
        if (!s.engaged && node.running.count(index) == 0) {
            if (index >= node.next)
                node.next = index + 1;
            const std::shared_ptr<const FolderLook> folder = node.look;
            const LookPolicy policy = s.policy;
            const uint64_t walk = s.walk;
            const bool sample = s.sampleNext();
            hold.unlock();
            const long switchesBefore = sample ? VoluntarySwitches() : 0;
            Result result = LookAtEntry(s.host, *folder, index, policy);
            const bool waited = sample && VoluntarySwitches() != switchesBefore;
            hold.lock();
            if (sample && !s.engaged)
                s.sampled(waited);
            if (walk == s.walk && result.folder) {
                Key childKey = node.key;  // `node` lives on: only the walk removes it
                childKey.push_back(static_cast<uint32_t>(index));
                s.registerFolder(result.folder, std::move(childKey));
            }
            return result;
        }
        // Polled, so that Ctrl-C ends the wait even while every worker is
        // stuck in a read.
        s.wantedFolder = parent;
        s.wantedIndex = index;
        if (node.running.count(index) == 0 && s.idle > 0)
            s.work.notify_one();  // not started yet: it starts now, budget or not
        s.done.wait_for(hold, std::chrono::milliseconds(50));
        s.wantedFolder = nullptr;
    }
}

void Work(std::shared_ptr<LookAheadPool::Shared> shared, size_t me)
{
    LookAheadPool::Shared& s = *shared;
    std::unique_lock<std::mutex> hold(s.lock);
    while (!s.stopping) {
        const auto task = s.engaged ? s.nextTask() : std::nullopt;
        if (!task) {
            ++s.idle;
            s.work.wait(hold);
            --s.idle;
            continue;
        }
        Node& node = *task->first;
        const size_t index = task->second;
        node.next = index + 1;
        node.running.insert(index);
        ++s.running;
        if (s.nextTask())
            s.wakeOne();  // more to look at than this worker takes: the next one helps
        // The folder (and its descriptor) stays open while it is looked into,
        // whatever the walk does with it meanwhile.
        const std::shared_ptr<const FolderLook> parent = node.look;
        Key childKey = node.key;
        childKey.push_back(static_cast<uint32_t>(index));
        const uint64_t walk = s.walk;
        const LookPolicy policy = s.policy;
        hold.unlock();

        Result result = LookAtEntry(s.host, *parent, index, policy);

        hold.lock();
        --s.running;
        const auto found = s.nodes.find(parent.get());
        if (walk != s.walk || found == s.nodes.end())
            continue;  // the walk has left that folder: nobody will ask
        found->second.running.erase(index);
        const bool newFolder = result.folder && result.folder->listed();
        s.registerFolder(result.folder, std::move(childKey));
        found->second.ready.emplace(index, std::move(result));
        ++s.ready;
        if (s.wantedFolder == parent.get() && s.wantedIndex == index)
            s.done.notify_one();
        if (newFolder)
            s.wakeOne();  // its entries are more to look at
    }
    s.finished[me] = true;
    s.done.notify_all();
}

}  // namespace

std::shared_ptr<const FolderLook> LookAheadPool::folder(const std::shared_ptr<const FolderLook>& parent,
                                                        size_t index)
{
    std::optional<Result> result = Await(*shared_, parent.get(), index);
    startWorkersWhenNeeded();
    if (!result)
        return std::make_shared<FolderLook>();  // stopped: an empty, unlisted folder
    return result->folder;
}

TableLook LookAheadPool::table(const std::shared_ptr<const FolderLook>& parent, size_t index)
{
    std::optional<Result> result = Await(*shared_, parent.get(), index);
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
    LookPolicy policy;
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        policy = s.policy;
    }
    std::shared_ptr<const FolderLook> look = LookAtMountRoot(*parent, index, policy);
    const std::lock_guard<std::mutex> hold(s.lock);
    const auto found = s.nodes.find(parent.get());
    if (found != s.nodes.end()) {
        Key key = found->second.key;
        key.push_back(static_cast<uint32_t>(index));
        s.registerFolder(look, std::move(key));
        s.wakeOne();
    }
    return look;
}

void LookAheadPool::left(const FolderLook& folder)
{
    Shared& s = *shared_;
    const std::lock_guard<std::mutex> hold(s.lock);
    const auto found = s.nodes.find(&folder);
    if (found == s.nodes.end())
        return;
    s.ready -= found->second.ready.size();
    s.nodes.erase(found);
    s.roomInBudget();
}

}  // namespace pelmark::check
