#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Foundation/Runtime.h"

namespace platform {

// A thread-safe queue of blocks ordered by due time, then posting order; the heart of the real
// runtime's main loop and workers.
class TimedQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Returns false (dropping the block) once the queue is closed.
    bool push(Executor::Token token, Clock::time_point due, Block block);
    bool cancel(Executor::Token token);

    // Waits until a block is due (returning it) or `deadline` passes or the queue is closed.
    std::optional<Block> popDue(Clock::time_point deadline);

    // Drops every block, returning how many; later pushes are refused and waiting pops return.
    std::size_t close();
    bool empty() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<Clock::time_point, Executor::Token>, Block> blocks_;
    std::map<Executor::Token, Clock::time_point> dueByToken_;
    bool closed_ = false;
};

}  // namespace platform
