/*
 * Keeps registrations in a list under a mutex. add and remove edit that list, and post copies out
 * the matching registrations under the lock and calls their blocks after releasing it. Each
 * registration's removed flag lets a removal reach posts that already hold such a copy.
 * Registrations whose observer has expired are pruned whenever an observer is added. Taken
 * registrations are gathered in a local vector, so their blocks and whatever those capture are
 * destroyed after the lock is released.
 */
#include "platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

#include "platform/Foundation/Environment.h"

namespace platform {

namespace {
// Identity of the object behind a weak or shared pointer, also once it is gone.
bool sameOwner(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b) {
    // Two pointers are equal when neither orders before the other, which means they share an
    // owner. This still holds after the object is gone.
    return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

struct NotificationCenter::Registration {
    std::weak_ptr<void> observer;
    Notification::Name name;
    bool filtered;  // whether only `sender` is accepted
    std::weak_ptr<void> sender;
    Handler block;
    std::atomic<bool> removed{false};

    bool matches(const Notification& notification) const {
        if (name != notification.name) return false;
        // An unfiltered registration accepts any sender, including none.
        return !filtered || sameOwner(sender, notification.object);
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    return Environment::current().service<NotificationCenter>();
}

void NotificationCenter::addObserver(std::weak_ptr<void> observer, Notification::Name name,
                                     const std::shared_ptr<void>& sender, Handler block) {
    auto registration = std::make_shared<Registration>();
    registration->observer = std::move(observer);
    registration->name = std::move(name);
    // A null sender leaves the registration unfiltered, and it then matches the name alone.
    registration->filtered = sender != nullptr;
    registration->sender = sender;
    registration->block = std::move(block);
    std::vector<std::shared_ptr<Registration>> forgotten;  // released outside the lock
    std::lock_guard lock(mutex_);
    // Expired observers are pruned only here. Until the next add, post merely skips them.
    takeMatching_(forgotten, [](const Registration& r) { return r.observer.expired(); });
    registrations_.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(const std::weak_ptr<void>& observer) {
    std::vector<std::shared_ptr<Registration>> removed;  // released outside the lock
    std::lock_guard lock(mutex_);
    takeMatching_(removed, [&](const Registration& r) { return sameOwner(r.observer, observer); });
}

void NotificationCenter::takeMatching_(std::vector<std::shared_ptr<Registration>>& taken,
                                       const std::function<bool(const Registration&)>& test) {
    // stable_partition keeps the surviving registrations in registration order, which post
    // delivers in.
    auto first = std::stable_partition(registrations_.begin(), registrations_.end(),
                                       [&](const auto& r) { return !test(*r); });
    for (auto it = first; it != registrations_.end(); ++it) {
        (*it)->removed = true;
        taken.push_back(std::move(*it));
    }
    registrations_.erase(first, registrations_.end());
}

void NotificationCenter::post(const Notification::Name& name, std::shared_ptr<void> sender) {
    const Notification notification{name, std::move(sender)};
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& registration : registrations_) {
            if (registration->matches(notification)) matching.push_back(registration);
        }
    }
    for (const auto& registration : matching) {
        // Holding the observer keeps it alive for the block's call. An expired observer is
        // skipped.
        auto observer = registration->observer.lock();
        if (!observer || registration->removed) continue;
        registration->block(notification);
    }
}

}  // namespace platform
