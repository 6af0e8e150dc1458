/*
 * Hands out the entries of listed folders one at a time, in the order the walk will ask for them.
 * Each node keeps its folder's key (the entry indexes from the root down to it), the next entry
 * not yet handed out, the entries being looked at, and the results waiting for the walk. next
 * claims an entry, done files its result, take gives that result to the walk, and left or
 * startWalk drop nodes into the caller's Dropped.
 */
#include "repair/look/ahead/LookQueue.h"

#include <algorithm>

namespace pelmark {

// Example: a = [2] with aLast 5 against b = [2, 5] with bLast 0 compares [2, 5] with [2, 5, 0].
// The shared part is equal and the shorter wins, so entry 5 comes before its own first entry. For
// a = [2, 5] with aLast 7 against b = [2] with bLast 6, 5 < 6 decides, so everything inside entry
// 5 comes first.
bool LookQueue::Before(const Key& a, size_t aLast, const Key& b, size_t bLast)
{
    // Compares a + [aLast] with b + [bLast], entry by entry: a folder's
    // entries come before the folder's next sibling, as the walk meets them.
    const auto at = [](const Key& key, size_t last, size_t i) { return i < key.size() ? key[i] : last; };
    const size_t aSize = a.size() + 1, bSize = b.size() + 1;
    for (size_t i = 0; i < std::min(aSize, bSize); ++i) {
        const size_t x = at(a, aLast, i), y = at(b, bLast, i);
        if (x != y)
            return x < y;
    }
    return aSize < bSize;
}

void LookQueue::startWalk(std::shared_ptr<const LookPolicy> policy, ExcludeWalk paths, Dropped& dropped)
{
    while (!nodes_.empty())
        drop(nodes_.begin(), dropped);
    policy_ = std::move(policy);
    paths_ = std::move(paths);
}

bool LookQueue::needsLook(const Node& node, size_t index) const
{
    const ListingEntry entry = node.look->entries.at(index);
    const bool folder = IsFolderToEnter(entry);
    // An entry that is neither a folder to enter nor a file matching the policy's pattern never
    // gets a look ahead.
    if (!folder && !IsTableToCheck(entry, policy_->pattern))
        return false;
    return !policy_->excludes ||
           !policy_->excludes->excludes(paths_, node.look->path, entry.name, folder ? EntryIs::Folder : EntryIs::File);
}

void LookQueue::add(const std::shared_ptr<const FolderLook>& folder, Key key)
{
    // A folder that could not be listed, or was listed only in part, has no
    // entries the walk will ask about.
    if (folder && folder->whole())
        nodes_.emplace(folder.get(), Node{folder, std::move(key), 0, {}, {}});
}

void LookQueue::addRoot(const std::shared_ptr<const FolderLook>& folder)
{
    add(folder, Key{});
}

void LookQueue::addChild(const std::shared_ptr<const FolderLook>& folder, const FolderLook* parent, size_t index)
{
    const auto found = nodes_.find(parent);
    // A parent not in the queue, because it was left or was not wholly listed, gets no child node.
    if (found == nodes_.end())
        return;
    Key key = found->second.key;
    key.push_back(static_cast<uint32_t>(index));
    add(folder, std::move(key));
}

LookQueue::Node* LookQueue::first(const FolderLook* wanted, size_t wantedIndex)
{
    Node* best = nullptr;
    for (auto& [folder, node] : nodes_) {
        // The advanced next is kept, so later scans start past the entries that need no look.
        while (node.next < node.look->entries.size() && !needsLook(node, node.next))
            ++node.next;
        if (node.next >= node.look->entries.size())
            continue;
        if (best == nullptr || Before(node.key, node.next, best->key, best->next))
            best = &node;
    }
    if (best == nullptr)
        return nullptr;
    const bool isWanted = best->look.get() == wanted && best->next == wantedIndex;
    // At the budget, the earliest entry is still handed out if the walk waits for it; anything
    // else yields nothing.
    if (!isWanted && outstanding() >= budget_)
        return nullptr;
    return best;
}

bool LookQueue::hasNext(const FolderLook* wanted, size_t wantedIndex)
{
    return first(wanted, wantedIndex) != nullptr;
}

std::optional<LookTask> LookQueue::next(const FolderLook* wanted, size_t wantedIndex)
{
    Node* node = first(wanted, wantedIndex);
    if (node == nullptr)
        return std::nullopt;
    const size_t index = node->next++;
    node->running.insert(index);
    ++running_;
    return LookTask{node->look, index};
}

bool LookQueue::done(const FolderLook* folder, size_t index, LookResult result, Dropped& dropped)
{
    // running_ counts down even for a folder that is gone, since it counted the task when the task
    // was handed out.
    --running_;
    const auto found = nodes_.find(folder);
    if (found == nodes_.end()) {
        dropped.results.push_back(std::move(result));  // the walk has left that folder: nobody will ask
        return false;
    }
    Node& node = found->second;
    node.running.erase(index);
    Key childKey = node.key;
    childKey.push_back(static_cast<uint32_t>(index));
    // A wholly listed child becomes a node keyed one level below this one, so its entries join the
    // order at once.
    add(result.folder, std::move(childKey));
    node.ready.emplace(index, std::move(result));
    ++ready_;
    return true;
}

void LookQueue::takenByWalk(const FolderLook* folder, size_t index)
{
    const auto found = nodes_.find(folder);
    // Moving next past the walk's own entry keeps workers off it, and off any skipped entries
    // before it.
    if (found != nodes_.end() && index >= found->second.next)
        found->second.next = index + 1;
}

bool LookQueue::running(const FolderLook* folder, size_t index) const
{
    const auto found = nodes_.find(folder);
    return found != nodes_.end() && found->second.running.count(index) != 0;
}

bool LookQueue::passedOver(const FolderLook* folder, size_t index) const
{
    const auto found = nodes_.find(folder);
    return found != nodes_.end() && index < found->second.next && found->second.running.count(index) == 0 &&
           found->second.ready.count(index) == 0;
}

std::optional<LookResult> LookQueue::take(const FolderLook* folder, size_t index)
{
    const auto found = nodes_.find(folder);
    if (found == nodes_.end())
        return std::nullopt;
    const auto ready = found->second.ready.find(index);
    if (ready == found->second.ready.end())
        return std::nullopt;
    LookResult result = std::move(ready->second);
    // Erased as it is taken, each result is handed out once.
    found->second.ready.erase(ready);
    --ready_;
    return result;
}

void LookQueue::drop(std::map<const FolderLook*, Node>::iterator node, Dropped& dropped)
{
    ready_ -= node->second.ready.size();
    for (auto& [index, result] : node->second.ready)
        dropped.results.push_back(std::move(result));
    dropped.folders.push_back(std::move(node->second.look));
    nodes_.erase(node);
}

void LookQueue::left(const FolderLook* folder, Dropped& dropped)
{
    const auto found = nodes_.find(folder);
    if (found == nodes_.end())
        return;
    // Folders a look found below it that the walk never entered (it was
    // stopped, say) are dropped with it: no one will ask about them.
    const Key key = found->second.key;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        const Key& other = it->second.key;
        // Below means the key strictly extends this folder's key, such as [1, 4, 0] under [1, 4].
        const bool below = other.size() > key.size() && std::equal(key.begin(), key.end(), other.begin());
        if (below)
            drop(it++, dropped);
        else
            ++it;
    }
    drop(nodes_.find(folder), dropped);
}

}  // namespace pelmark
