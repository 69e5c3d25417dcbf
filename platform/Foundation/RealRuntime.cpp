#include "platform/Foundation/RealRuntime.h"

#include <cmath>

namespace platform {

namespace {
TimedQueue::Clock::duration toDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return {};
    seconds = std::min(seconds, 1e9);
    return std::chrono::duration_cast<TimedQueue::Clock::duration>(
        std::chrono::duration<double>(seconds));
}
}  // namespace

class RealRuntime::MainExecutor : public Executor {
  public:
    explicit MainExecutor(RealRuntime& runtime) : runtime_(runtime) {}
    Token post(Block block, double delay) override {
        return runtime_.enqueue(queue_, std::move(block), delay);
    }
    void cancel(Token token) override {
        if (queue_.cancel(token)) runtime_.outstanding_--;
    }
    bool isCurrent() const override { return std::this_thread::get_id() == runtime_.mainThread_; }

    // Runs the next block due by `deadline`, waiting for it; returns whether one ran.
    bool runOne(TimedQueue::Clock::time_point deadline) {
        auto block = queue_.popDue(deadline);
        if (!block) return false;
        (*block)();
        return true;
    }
    TimedQueue queue_;

  private:
    RealRuntime& runtime_;
};

class RealRuntime::WorkerExecutor : public Executor {
  public:
    // The thread shares the queue: when the last owner lets go from inside one of the worker's
    // own blocks, the executor is gone while its thread still finishes that block and then looks
    // at the (closed) queue once more.
    explicit WorkerExecutor(RealRuntime& runtime)
        : runtime_(runtime),
          queue_(std::make_shared<TimedQueue>()),
          thread_([queue = queue_] { loop(*queue); }) {}
    ~WorkerExecutor() override { stop(); }

    Token post(Block block, double delay) override {
        return runtime_.enqueue(*queue_, std::move(block), delay);
    }
    void cancel(Token token) override {
        if (queue_->cancel(token)) runtime_.outstanding_--;
    }
    bool isCurrent() const override { return std::this_thread::get_id() == threadId_; }

    void stop() {
        runtime_.outstanding_ -= static_cast<long>(queue_->close());
        if (thread_.joinable()) {
            if (std::this_thread::get_id() == threadId_) {
                thread_.detach();  // the last owner let go from inside a block of its own
            } else {
                thread_.join();
            }
        }
    }

  private:
    static void loop(TimedQueue& queue) {
        while (auto block = queue.popDue(TimedQueue::Clock::time_point::max())) (*block)();
    }

    RealRuntime& runtime_;
    const std::shared_ptr<TimedQueue> queue_;
    std::thread thread_;
    const std::thread::id threadId_ = thread_.get_id();
};

RealRuntime::RealRuntime()
    : startWall_(std::chrono::system_clock::now()),
      startSteady_(TimedQueue::Clock::now()),
      mainThread_(std::this_thread::get_id()),
      main_(std::make_unique<MainExecutor>(*this)) {}

RealRuntime::~RealRuntime() {
    shutdown();
}

double RealRuntime::now() const {
    // The wall clock at start, advanced by the monotonic clock: a clock set back while the
    // runtime runs does not move it, so it reads the same as monotonicNow().
    return monotonicNow();
}

double RealRuntime::monotonicNow() const {
    auto elapsed = TimedQueue::Clock::now() - startSteady_;
    return std::chrono::duration<double>(startWall_.time_since_epoch() + elapsed).count();
}

Executor& RealRuntime::main() {
    return *main_;
}

std::shared_ptr<Executor> RealRuntime::makeSerialExecutor(const std::string&) {
    auto worker = std::make_shared<WorkerExecutor>(*this);
    std::lock_guard lock(workersMutex_);
    workers_.push_back(worker);
    return worker;
}

Executor::Token RealRuntime::enqueue(TimedQueue& queue, Block block, double delay) {
    Executor::Token token = nextToken_++;
    outstanding_++;
    Block counted = [this, block = std::move(block)] {
        block();
        outstanding_--;
    };
    if (!queue.push(token, TimedQueue::Clock::now() + toDuration(delay), std::move(counted))) {
        outstanding_--;
    }
    return token;
}

TimedQueue::Clock::time_point RealRuntime::deadlineAfter(double seconds) const {
    return TimedQueue::Clock::now() + toDuration(seconds);
}

void RealRuntime::runFor(double seconds) {
    auto deadline = deadlineAfter(seconds);
    while (TimedQueue::Clock::now() < deadline) main_->runOne(deadline);
}

bool RealRuntime::runUntil(const std::function<bool()>& done, double limit) {
    auto deadline = deadlineAfter(limit);
    while (!done()) {
        if (TimedQueue::Clock::now() >= deadline) return done();
        // Wake up now and then: the condition may change on another thread.
        main_->runOne(std::min(deadline, deadlineAfter(0.001)));
    }
    return true;
}

void RealRuntime::runUntilIdle() {
    while (outstanding_.load() > 0) main_->runOne(deadlineAfter(0.001));
}

void RealRuntime::shutdown() {
    main_->queue_.close();
    std::vector<std::shared_ptr<WorkerExecutor>> alive;
    {
        std::lock_guard lock(workersMutex_);
        for (auto& weak : workers_) {
            if (auto worker = weak.lock()) alive.push_back(worker);
        }
        workers_.clear();
    }
    for (auto& worker : alive) worker->stop();
}

}  // namespace platform
