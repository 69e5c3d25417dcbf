/*
 * Records opened URLs and background tasks under one mutex, and changes the life-cycle state while
 * posting its notifications. Expiring tasks queues their handlers on the main queue without ending
 * the tasks.
 */
#include "platform/UIKit/UIApplication.h"

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Environment.h"
#include "platform/Foundation/NotificationCenter.h"

namespace platform {

UIApplication& UIApplication::shared() {
    return Environment::current().service<UIApplication>();
}

bool UIApplication::open(const URL& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return true;
}

void UIApplication::openSettings() {
    open(*URL::fromString(openSettingsURLString));
}

std::vector<URL> UIApplication::openedURLs() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTask(
    std::function<void()> expirationHandler) {
    std::lock_guard lock(mutex_);
    // Identifiers start at 1, since 0 is UIBackgroundTaskInvalid, and only increase, so none is
    // handed out twice.
    UIBackgroundTaskIdentifier identifier = nextTask_++;
    tasks_.emplace(identifier, std::move(expirationHandler));
    return identifier;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    // Declared before the lock, so it is destroyed after the lock has been released.
    std::function<void()> released;  // its captures go outside the lock
    std::lock_guard lock(mutex_);
    auto task = tasks_.find(identifier);
    if (task == tasks_.end()) return;
    released = std::move(task->second);
    tasks_.erase(task);
}

std::set<UIBackgroundTaskIdentifier> UIApplication::openBackgroundTasks() const {
    std::lock_guard lock(mutex_);
    std::set<UIBackgroundTaskIdentifier> open;
    for (const auto& [identifier, handler] : tasks_) open.insert(identifier);
    return open;
}

void UIApplication::expireBackgroundTasks() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [identifier, handler] : tasks_) {
            // Copied, not moved: the tasks stay open, and a second expiry queues their handlers
            // again. Empty handlers are skipped.
            if (handler) handlers.push_back(handler);
        }
    }
    for (auto& handler : handlers) DispatchQueue::main()->async(std::move(handler));
}

void UIApplication::enterBackground() {
    // Set before posting, so observers already see the background state.
    applicationState = State::background;
    NotificationCenter::defaultCenter().post(didEnterBackgroundNotification);
}

void UIApplication::enterForeground() {
    // Observers of the notification see inactive; active is set only after post returns.
    applicationState = State::inactive;
    NotificationCenter::defaultCenter().post(willEnterForegroundNotification);
    applicationState = State::active;
}

}  // namespace platform
