#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Foundation/Runtime.h"
#include "platform/Foundation/TimedQueue.h"

namespace platform {

// The runtime on the wall clock: the main run loop runs on the thread that made the runtime, while
// it is inside runFor/runUntil/runUntilIdle; every serial executor has a worker thread of its own.
class RealRuntime : public Runtime {
  public:
    RealRuntime();
    ~RealRuntime() override;

    double now() const override;
    double monotonicNow() const override;
    Executor& main() override;
    std::shared_ptr<Executor> makeSerialExecutor(const std::string& label) override;
    void runFor(double seconds) override;
    bool runUntil(const std::function<bool()>& done, double limit) override;
    void runUntilIdle() override;
    void shutdown() override;

  private:
    class MainExecutor;
    class WorkerExecutor;

    TimedQueue::Clock::time_point deadlineAfter(double seconds) const;
    // Posts to `queue`, keeping `outstanding_` up to date.
    Executor::Token enqueue(TimedQueue& queue, Block block, double delay);

    const std::chrono::system_clock::time_point startWall_;
    const TimedQueue::Clock::time_point startSteady_;
    const std::thread::id mainThread_;
    std::atomic<Executor::Token> nextToken_{1};
    // Blocks posted to any executor that have not finished running yet.
    std::atomic<long> outstanding_{0};
    std::unique_ptr<MainExecutor> main_;
    std::mutex workersMutex_;
    std::vector<std::weak_ptr<WorkerExecutor>> workers_;
};

}  // namespace platform
