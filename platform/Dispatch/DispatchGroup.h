#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

// Joins units of work: each `enter` is matched by one `leave`, and once none is outstanding the
// blocks given to `notify` are queued, in the order they were given, each on its own queue.
// Thread-safe.
class DispatchGroup {
  public:
    DispatchGroup() = default;
    DispatchGroup(const DispatchGroup&) = delete;
    DispatchGroup& operator=(const DispatchGroup&) = delete;

    void enter();
    // Leaving more often than entered breaks the group's contract and stops the program.
    void leave();

    // Queues `block` on `queue` once the group is empty; at once (still asynchronously) when it
    // already is. A notification fires once; later enters wait for later notifications.
    void notify(std::shared_ptr<DispatchQueue> queue, Block block);

  private:
    using Notification = std::pair<std::shared_ptr<DispatchQueue>, Block>;

    std::mutex mutex_;
    long outstanding_ = 0;
    std::vector<Notification> notifications_;
};

}  // namespace platform
