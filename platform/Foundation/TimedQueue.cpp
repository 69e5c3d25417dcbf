/*
 * Keeps blocks in a map keyed by (due time, token), so the earliest due block comes first and
 * equal times keep token order. A second map from token to due time lets cancel find an entry by
 * its token. Every method takes the one mutex, and push and close wake popDue waiters through the
 * condition variable.
 */
#include "platform/Foundation/TimedQueue.h"

namespace platform {

bool TimedQueue::push(Executor::Token token, Clock::time_point due, Block block) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        blocks_.emplace(std::make_pair(due, token), std::move(block));
        dueByToken_.emplace(token, due);
    }
    // A woken popDue recomputes its wake-up time, which the new block may have made earlier.
    changed_.notify_all();
    return true;
}

bool TimedQueue::cancel(Executor::Token token) {
    // Declared before the lock, so the cancelled block and its captures are destroyed after the
    // mutex is released.
    Block dropped;
    std::lock_guard lock(mutex_);
    auto found = dueByToken_.find(token);
    if (found == dueByToken_.end()) return false;
    auto entry = blocks_.find({found->second, token});
    dropped = std::move(entry->second);
    blocks_.erase(entry);
    dueByToken_.erase(found);
    return true;
}

std::optional<Block> TimedQueue::popDue(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    while (!closed_) {
        auto now = Clock::now();
        if (!blocks_.empty() && blocks_.begin()->first.first <= now) {
            auto first = blocks_.begin();
            Block block = std::move(first->second);
            dueByToken_.erase(first->first.second);
            blocks_.erase(first);
            return block;
        }
        if (now >= deadline) return std::nullopt;
        auto wakeUp = deadline;
        if (!blocks_.empty()) wakeUp = std::min(wakeUp, blocks_.begin()->first.first);
        // Sleeps until the earliest due time or the deadline; a push or close wakes it sooner, and
        // the loop checks again.
        changed_.wait_until(lock, wakeUp);
    }
    return std::nullopt;
}

std::size_t TimedQueue::close() {
    // Swapped out under the lock and destroyed after it, like a cancelled block.
    decltype(blocks_) dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(blocks_);
        dueByToken_.clear();
    }
    changed_.notify_all();
    return dropped.size();
}

bool TimedQueue::empty() const {
    std::lock_guard lock(mutex_);
    return blocks_.empty();
}

}  // namespace platform
