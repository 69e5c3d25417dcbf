#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Foundation/Notification.h"
#include "platform/Foundation/URL.h"
#include "platform/UIKit/UIDeviceOrientation.h"

namespace platform {

using UIBackgroundTaskIdentifier = std::uint64_t;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

// The running application: the idle timer, the interface orientation, the URLs it was asked to
// open, its background tasks and its life-cycle state. One per environment. The fields may be read
// on any thread.
class UIApplication {
  public:
    enum class State { active, inactive, background };

    static inline const std::string openSettingsURLString = "app-settings:";
    static inline const Notification::Name didEnterBackgroundNotification =
        "UIApplicationDidEnterBackgroundNotification";
    static inline const Notification::Name willEnterForegroundNotification =
        "UIApplicationWillEnterForegroundNotification";

    static UIApplication& shared();

    std::atomic<bool> isIdleTimerDisabled{false};
    std::atomic<UIInterfaceOrientation> statusBarOrientation{UIInterfaceOrientation::portrait};
    std::atomic<State> applicationState{State::active};

    // Opens `url` (here: records it); returns whether it was opened.
    bool open(const URL& url);
    // Opens this application's page of the system settings.
    void openSettings();
    // Every URL opened so far, oldest first.
    std::vector<URL> openedURLs() const;

    // Asks for time to finish work in the background; the handler runs on the main queue if that
    // time runs out first (expireBackgroundTasks). Thread-safe.
    UIBackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    // Ends a task; an identifier that is not open (UIBackgroundTaskInvalid included) is ignored.
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
    std::set<UIBackgroundTaskIdentifier> openBackgroundTasks() const;
    // The background time runs out: queues the expiration handler of every open task. The tasks
    // stay open until ended, as on the platform.
    void expireBackgroundTasks();

    // The user leaves the application or comes back to it; each posts the platform's
    // notification on the default centre, with no sender.
    void enterBackground();
    void enterForeground();

  private:
    mutable std::mutex mutex_;
    std::vector<URL> opened_;
    UIBackgroundTaskIdentifier nextTask_ = UIBackgroundTaskInvalid + 1;
    std::map<UIBackgroundTaskIdentifier, std::function<void()>> tasks_;
};

}  // namespace platform
