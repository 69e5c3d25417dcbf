/*
 * Serial queues built on an executor: `async` appends to the pending deque under the mutex, and at
 * most one pump is posted to the executor at a time. Each pump runs one block outside the lock,
 * then posts the next pump. The main queue is built once per environment; it owns no executor and
 * targets the runtime's main executor. `asyncAfter` posts a delayed hop back into `async`, so a
 * delayed block is ordered by when it reaches the queue.
 */
#include "platform/Dispatch/DispatchQueue.h"

#include "platform/Foundation/Environment.h"
#include "platform/Foundation/Print.h"

namespace platform {

namespace {
// Holds the main queue of one environment.
struct MainQueueHolder {
    std::shared_ptr<DispatchQueue> queue;
    std::once_flag once;
};
}  // namespace

DispatchQueue::DispatchQueue(std::string label, std::shared_ptr<Executor> executor,
                             Executor& target)
    : label_(std::move(label)), ownedExecutor_(std::move(executor)), executor_(target) {}

std::shared_ptr<DispatchQueue> DispatchQueue::make(const std::string& label) {
    auto executor = Environment::current().runtime().makeSerialExecutor(label);
    // Bound before the move, so `executor_` refers to the executor that `ownedExecutor_` keeps
    // alive for the queue's lifetime.
    Executor& target = *executor;
    return std::make_shared<DispatchQueue>(label, std::move(executor), target);
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    auto& environment = Environment::current();
    auto& holder = environment.service<MainQueueHolder>();
    // call_once makes concurrent first calls in one environment share a single main queue.
    std::call_once(holder.once, [&] {
        holder.queue = std::make_shared<DispatchQueue>("com.apple.main-thread", nullptr,
                                                       environment.runtime().main());
    });
    return holder.queue;
}

bool DispatchQueue::isMainThread() { return Environment::current().runtime().main().isCurrent(); }

bool DispatchQueue::isCurrent() const { return executor_.isCurrent(); }

void DispatchQueue::async(Block block) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(block));
    schedulePumpLocked();
}

void DispatchQueue::asyncAfter(double delay, Block block) {
    // The queue is kept alive by its pending work, as the platform's queues are.
    executor_.post([self = shared_from_this(), block = std::move(block)]() mutable {
        self->async(std::move(block));
    }, delay);
}

void DispatchQueue::suspend() {
    std::lock_guard lock(mutex_);
    ++suspensions_;
}

void DispatchQueue::resume() {
    std::lock_guard lock(mutex_);
    if (suspensions_ == 0) fatalError("DispatchQueue resumed more often than suspended");
    --suspensions_;
    schedulePumpLocked();
}

void DispatchQueue::schedulePumpLocked() {
    // `pumpScheduled_` keeps at most one pump posted, which is what makes blocks run one at a time
    // and in order.
    if (pumpScheduled_ || suspensions_ > 0 || pending_.empty()) return;
    pumpScheduled_ = true;
    // The captured shared pointer keeps the queue alive until its pump has run.
    executor_.post([self = shared_from_this()] { self->pump(); });
}

void DispatchQueue::pump() {
    Block block;
    {
        std::lock_guard lock(mutex_);
        pumpScheduled_ = false;
        // A suspend between posting and running leaves the block pending; `resume` posts a fresh
        // pump for it.
        if (suspensions_ > 0 || pending_.empty()) return;
        block = std::move(pending_.front());
        pending_.pop_front();
    }
    // Run unlocked, so the block may call `async`, `suspend` or `resume` on this queue without
    // deadlocking on the non-recursive mutex.
    block();
    block = nullptr;  // release captures before queueing the next pump
    std::lock_guard lock(mutex_);
    schedulePumpLocked();
}

}  // namespace platform
