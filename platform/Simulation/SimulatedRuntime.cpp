#include "platform/Simulation/SimulatedRuntime.h"

#include <cmath>

namespace platform {

class SimulatedRuntime::SimExecutor : public Executor {
  public:
    explicit SimExecutor(SimulatedRuntime& runtime) : runtime_(runtime) {}
    Token post(Block block, double delay) override {
        return runtime_.schedule(this, std::move(block), delay);
    }
    void cancel(Token token) override { runtime_.cancel(token); }
    // Code outside any event (a test body, the host's driver) runs on the thread that owns the
    // main run loop, so it is on the main executor, as on the real runtime.
    bool isCurrent() const override {
        return runtime_.running_ == this ||
               (runtime_.running_ == nullptr && this == runtime_.main_.get());
    }

  private:
    SimulatedRuntime& runtime_;
};

SimulatedRuntime::SimulatedRuntime(double startDate)
    : now_(startDate), main_(std::make_unique<SimExecutor>(*this)) {}

SimulatedRuntime::~SimulatedRuntime() {
    shutdown();
}

Executor& SimulatedRuntime::main() {
    return *main_;
}

std::shared_ptr<Executor> SimulatedRuntime::makeSerialExecutor(const std::string&) {
    return std::make_shared<SimExecutor>(*this);
}

Executor::Token SimulatedRuntime::schedule(const SimExecutor* executor, Block block, double delay) {
    double due = now_ + (std::isfinite(delay) && delay > 0 ? delay : 0);
    Executor::Token token = nextToken_++;
    events_.emplace(std::make_pair(due, token), Event{executor, std::move(block)});
    dueByToken_.emplace(token, due);
    return token;
}

void SimulatedRuntime::cancel(Executor::Token token) {
    auto found = dueByToken_.find(token);
    if (found == dueByToken_.end()) return;
    auto event = events_.find({found->second, token});
    dueByToken_.erase(found);
    if (event == events_.end()) return;
    // Destroy the block outside the map: its captures may post or cancel in their destructors.
    Block dropped = std::move(event->second.block);
    events_.erase(event);
}

bool SimulatedRuntime::runNext(double deadline) {
    if (events_.empty()) return false;
    auto first = events_.begin();
    if (first->first.first > deadline) return false;
    now_ = std::max(now_, first->first.first);
    Event event = std::move(first->second);
    dueByToken_.erase(first->first.second);
    events_.erase(first);
    const SimExecutor* previous = running_;
    running_ = event.executor;
    event.block();
    running_ = previous;
    return true;
}

void SimulatedRuntime::runFor(double seconds) {
    double deadline = now_ + seconds;
    while (runNext(deadline)) {
    }
    now_ = std::max(now_, deadline);
}

bool SimulatedRuntime::runUntil(const std::function<bool()>& done, double limit) {
    double deadline = now_ + limit;
    while (!done()) {
        if (!runNext(deadline)) {
            now_ = std::max(now_, deadline);
            return done();
        }
    }
    return true;
}

void SimulatedRuntime::runUntilIdle() {
    while (runNext(INFINITY)) {
    }
}

void SimulatedRuntime::shutdown() {
    // Blocks dropped here may post new ones from their destructors; repeat until none is left.
    while (!events_.empty()) {
        auto events = std::move(events_);
        events_.clear();
        dueByToken_.clear();
    }
}

}  // namespace platform
