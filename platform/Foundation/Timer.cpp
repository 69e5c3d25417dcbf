/*
 * Posts a closure holding the timer to the main executor. Firing and invalidating both clear
 * valid_ and release the block, so the action runs at most once.
 */
#include "platform/Foundation/Timer.h"

#include "platform/Foundation/Environment.h"

namespace platform {

Timer::Timer(double fireDate, Action block) : fireDate_(fireDate), block_(std::move(block)) {}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, Action block) {
    Runtime& runtime = Environment::current().runtime();
    auto timer = std::make_shared<Timer>(runtime.now() + interval, std::move(block));
    timer->token_ = runtime.main().post([timer] { timer->fire(); }, interval);
    return timer;
}

void Timer::fire() {
    if (!valid_) return;
    valid_ = false;
    token_.reset();
    // The block is moved out before the call, so the action is freed when it returns.
    Action block = std::move(block_);
    block_ = nullptr;
    block(*this);
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    // Kept until the function ends, so the block's captures are destroyed after the timer's state
    // is cleared.
    Action released = std::move(block_);
    block_ = nullptr;
    if (token_) {
        auto keepAlive = shared_from_this();  // the run loop's reference goes away with the cancel
        Environment::current().runtime().main().cancel(*token_);
        token_.reset();
    }
}

}  // namespace platform
