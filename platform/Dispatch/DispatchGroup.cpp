#include "platform/Dispatch/DispatchGroup.h"

#include "platform/Foundation/Print.h"

namespace platform {

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++outstanding_;
}

void DispatchGroup::leave() {
    std::vector<Notification> due;
    {
        std::lock_guard lock(mutex_);
        if (outstanding_ == 0) fatalError("DispatchGroup left more often than entered");
        if (--outstanding_ == 0) due.swap(notifications_);
    }
    // Queued outside the lock: a queue may run the block at once on another thread, and the
    // block may use the group again.
    for (auto& [queue, block] : due) queue->async(std::move(block));
}

void DispatchGroup::notify(std::shared_ptr<DispatchQueue> queue, Block block) {
    {
        std::lock_guard lock(mutex_);
        if (outstanding_ > 0) {
            notifications_.emplace_back(std::move(queue), std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

}  // namespace platform
