#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/Foundation/Runtime.h"

namespace platform {

// A one-shot timer on the main run loop. The run loop holds a scheduled timer, and the timer holds
// its block (and so what the block captures), until it fires or is invalidated. Main thread only.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer&)>;

    // Schedules a timer that fires once, `interval` seconds from now.
    static std::shared_ptr<Timer> scheduledTimer(double interval, Action block);

    // The instant (seconds since 1970) at which the timer fires.
    double fireDate() const { return fireDate_; }
    bool isValid() const { return valid_; }

    // Stops the timer: it never fires, and its block is released at once.
    void invalidate();

    explicit Timer(double fireDate, Action block);

private:
    void fire();

    double fireDate_;
    Action block_;
    bool valid_ = true;
    std::optional<Executor::Token> token_;
};

}  // namespace platform
