#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "platform/Foundation/Runtime.h"

namespace platform {

// A deterministic runtime in virtual time: one event scheduler on the calling thread. Every
// executor (the main loop and each serial queue) is a logical sequence on it; events due at the
// same instant run in the order they were posted. Time moves only while the runtime runs.
//
// The virtual clock is the monotonic one; the wall clock follows it at an offset that a test may
// change (setWallClock) to see a clock set back or forward mid-run.
class SimulatedRuntime : public Runtime {
  public:
    // 2023-11-14 22:13:20 UTC: a fixed instant, so runs are reproducible.
    static constexpr double kStartDate = 1'700'000'000.0;

    explicit SimulatedRuntime(double startDate = kStartDate);
    ~SimulatedRuntime() override;

    double now() const override { return now_ + wallClockOffset_; }
    double monotonicNow() const override { return now_; }
    // Sets the wall clock to `date` (seconds since 1970); the virtual clock and every scheduled
    // event keep their time.
    void setWallClock(double date) { wallClockOffset_ = date - now_; }
    Executor& main() override;
    std::shared_ptr<Executor> makeSerialExecutor(const std::string& label) override;
    void runFor(double seconds) override;
    bool runUntil(const std::function<bool()>& done, double limit) override;
    void runUntilIdle() override;
    void shutdown() override;

    // Runs the next due event, if any is due by `deadline`; returns whether one ran.
    bool runNext(double deadline);
    std::size_t pendingEvents() const { return events_.size(); }

  private:
    class SimExecutor;
    struct Event {
        const SimExecutor* executor;
        Block block;
    };

    Executor::Token schedule(const SimExecutor* executor, Block block, double delay);
    void cancel(Executor::Token token);

    double now_;
    double wallClockOffset_ = 0;
    Executor::Token nextToken_ = 1;
    // Keyed by (due time, posting order).
    std::map<std::pair<double, Executor::Token>, Event> events_;
    std::map<Executor::Token, double> dueByToken_;
    const SimExecutor* running_ = nullptr;
    std::unique_ptr<SimExecutor> main_;
};

}  // namespace platform
