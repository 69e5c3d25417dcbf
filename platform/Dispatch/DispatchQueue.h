#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Foundation/Runtime.h"

namespace platform {

// A serial dispatch queue: blocks run one at a time in the order they were queued, on the main run
// loop (the main queue) or on the queue's own executor. A suspended queue starts no block until it
// is resumed as often as it was suspended; the blocks queued meanwhile wait, in order.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    // A new serial queue with its own executor.
    static std::shared_ptr<DispatchQueue> make(const std::string& label);

    // The current environment's main queue.
    static std::shared_ptr<DispatchQueue> main();

    // Whether the calling code runs on the main queue (the main run loop).
    static bool isMainThread();

    const std::string& label() const { return label_; }

    void async(Block block);
    void asyncAfter(double delay, Block block);
    void suspend();
    void resume();

    // Whether the calling code runs on this queue.
    bool isCurrent() const;

    DispatchQueue(std::string label, std::shared_ptr<Executor> executor, Executor& target);

private:
    void schedulePumpLocked();
    void pump();

    const std::string label_;
    const std::shared_ptr<Executor> ownedExecutor_;  // null for the main queue
    Executor& executor_;
    std::mutex mutex_;
    std::deque<Block> pending_;
    int suspensions_ = 0;
    bool pumpScheduled_ = false;
};

}  // namespace platform
