#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Foundation/Notification.h"

namespace platform {

// Delivers posted notifications to the blocks registered for their name. A post runs the matching
// blocks synchronously on the posting thread, in registration order. Observers are held weakly: a
// registration whose observer is gone is skipped and forgotten. Thread-safe; no lock is held
// while a block runs, so blocks may post, add and remove.
class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;

    // The environment's centre.
    static NotificationCenter& defaultCenter();

    // Registers `block` for notifications named `name`, from `sender` only when one is given
    // (a null sender: from any object). The observer only identifies the registration and is
    // kept alive while one of its blocks runs.
    void addObserver(std::weak_ptr<void> observer, Notification::Name name,
                     const std::shared_ptr<void>& sender, Handler block);

    // Removes every registration of `observer` at once; a post under way on another thread calls
    // none of its blocks from then on.
    void removeObserver(const std::weak_ptr<void>& observer);

    void post(const Notification::Name& name, std::shared_ptr<void> sender = nullptr);

  private:
    struct Registration;

    // Moves the registrations that pass `test` into `taken`, marked removed. Lock held.
    void takeMatching_(std::vector<std::shared_ptr<Registration>>& taken,
                       const std::function<bool(const Registration&)>& test);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace platform
