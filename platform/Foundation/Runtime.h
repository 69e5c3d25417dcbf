#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

using Block = std::function<void()>;

// A serial context that runs blocks one at a time, in the order they become due: the main run
// loop, or a worker behind a serial dispatch queue.
class Executor {
  public:
    using Token = std::uint64_t;

    virtual ~Executor() = default;

    // Runs `block` once `delay` seconds have passed (0: after the blocks already due). Thread-safe.
    // The token cancels it.
    virtual Token post(Block block, double delay = 0) = 0;

    // Drops a posted block that has not started (and what it captured). Thread-safe.
    virtual void cancel(Token token) = 0;

    // Whether the calling code runs inside this executor.
    virtual bool isCurrent() const = 0;
};

// The clock, the main run loop and the workers. Two implementations: a deterministic one in virtual
// time (SimulatedRuntime) and one on the wall clock with real threads (RealRuntime).
class Runtime {
  public:
    virtual ~Runtime() = default;

    // The wall clock: seconds since 1970. It may be set back or forward (time synchronisation, the
    // user), so it marks moments; elapsed times are measured on monotonicNow().
    virtual double now() const = 0;

    // Seconds on a clock that never goes back, whatever happens to the wall clock; its origin is
    // unspecified. Elapsed times and scheduling use it.
    virtual double monotonicNow() const = 0;

    virtual Executor& main() = 0;

    // A new serial executor for a background queue.
    virtual std::shared_ptr<Executor> makeSerialExecutor(const std::string& label) = 0;

    // Runs the main loop (and, in virtual time, everything else) for `seconds`.
    virtual void runFor(double seconds) = 0;

    // Runs until `done` holds or `limit` seconds have passed; returns whether `done` holds.
    virtual bool runUntil(const std::function<bool()>& done, double limit) = 0;

    // Runs until nothing is left to do.
    virtual void runUntilIdle() = 0;

    // Drops every pending block and stops the workers; called before the environment goes away.
    virtual void shutdown() = 0;
};

}  // namespace platform
