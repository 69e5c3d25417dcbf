/*
 * Tests the simulated runtime's event order, its view of which executor is running, its bounded
 * runs and its separate wall and monotonic clocks. It then tests Timer firing, invalidation and
 * retention. Last, it tests the real runtime's hops from a worker thread to the main loop, and
 * cancellation. The simulated tests step virtual time from `kStartDate`, so exact time equalities
 * hold. The real ones run on wall time under a timeout.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/Foundation/RealRuntime.h"
#include "platform/Foundation/Timer.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;

// Blocks 1 and 2 are due at once and run in posting order, across executors. Blocks 3 and 4, both
// due at 0.5, run in posting order too. `runFor(0.4)` leaves the clock at exactly start + 0.4 even
// though nothing is due then, and `runUntilIdle` moves it only as far as the last event, 0.5.
TEST(SimulatedRuntime, RunsEventsByDueTimeThenPostingOrder) {
    SimulatedEnvironment env;
    auto& sim = env.sim();
    auto worker = sim.makeSerialExecutor("worker");
    std::vector<int> order;
    sim.main().post([&] { order.push_back(3); }, 0.5);
    sim.main().post([&] { order.push_back(1); });
    worker->post([&] { order.push_back(2); });
    sim.main().post([&] { order.push_back(4); }, 0.5);
    sim.runFor(0.4);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_DOUBLE_EQ(sim.now(), SimulatedRuntime::kStartDate + 0.4);
    sim.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(sim.now(), SimulatedRuntime::kStartDate + 0.5);
}

TEST(SimulatedRuntime, KnowsWhichExecutorRuns) {
    SimulatedEnvironment env;
    auto worker = env.sim().makeSerialExecutor("worker");
    bool mainSeesMain = false, workerSeesMain = true;
    env.sim().main().post([&] { mainSeesMain = env.sim().main().isCurrent(); });
    worker->post([&] { workerSeesMain = env.sim().main().isCurrent(); });
    env.sim().runUntilIdle();
    EXPECT_TRUE(mainSeesMain);
    EXPECT_FALSE(workerSeesMain);
}

// The first call gives up at its 1 s limit, before the flag is set at 2. The second returns true
// and stops at the event's time, 2, rather than running on to its limit of 5.
TEST(SimulatedRuntime, RunUntilStopsAtConditionOrLimit) {
    SimulatedEnvironment env;
    bool flag = false;
    env.sim().main().post([&] { flag = true; }, 2);
    EXPECT_FALSE(env.sim().runUntil([&] { return flag; }, 1));
    EXPECT_TRUE(env.sim().runUntil([&] { return flag; }, 5));
    EXPECT_DOUBLE_EQ(env.sim().now(), SimulatedRuntime::kStartDate + 2);
}

// A wall clock set back or forward moves neither the monotonic clock nor anything scheduled.
TEST(SimulatedRuntime, TheWallClockCanBeSetApartFromTheMonotonicClock) {
    // The two clocks agree until `setWallClock`. After the wall clock is set back 3600 s it keeps
    // pace with virtual time (1.5 − 3600 after another second), while the event due at monotonic 1
    // still runs at 1.
    SimulatedEnvironment env;
    double ranAt = 0;
    env.sim().main().post([&] { ranAt = monotonicTime(); }, 1);
    env.sim().runFor(0.5);
    EXPECT_DOUBLE_EQ(currentDate(), monotonicTime());
    env.sim().setWallClock(currentDate() - 3600);
    EXPECT_DOUBLE_EQ(currentDate(), SimulatedRuntime::kStartDate + 0.5 - 3600);
    EXPECT_DOUBLE_EQ(monotonicTime(), SimulatedRuntime::kStartDate + 0.5);
    env.sim().runFor(1);
    EXPECT_DOUBLE_EQ(ranAt, SimulatedRuntime::kStartDate + 1);
    EXPECT_DOUBLE_EQ(currentDate(), SimulatedRuntime::kStartDate + 1.5 - 3600);
    env.sim().setWallClock(SimulatedRuntime::kStartDate + 7200);
    EXPECT_DOUBLE_EQ(monotonicTime(), SimulatedRuntime::kStartDate + 1.5);
}

// `firedAt` equals the fire date exactly because the simulated clock jumps to each event's due
// time. A one-shot timer turns invalid once it has fired.
TEST(Timer, FiresOnceAtItsFireDate) {
    SimulatedEnvironment env;
    int fired = 0;
    double firedAt = 0;
    auto timer = Timer::scheduledTimer(1.0, [&](Timer&) {
        ++fired;
        firedAt = currentDate();
    });
    EXPECT_DOUBLE_EQ(timer->fireDate(), SimulatedRuntime::kStartDate + 1.0);
    env.sim().runFor(0.999);
    EXPECT_EQ(fired, 0);
    env.sim().runFor(5);
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(firedAt, timer->fireDate());
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, InvalidatedTimerNeverFiresAndReleasesItsBlock) {
    SimulatedEnvironment env;
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    bool fired = false;
    // The block holds the only other reference to `captured`, so `watch` shows whether the timer
    // still keeps its block.
    auto timer = Timer::scheduledTimer(1.0, [&fired, captured](Timer&) { fired = true; });
    captured.reset();
    EXPECT_FALSE(watch.expired()) << "a scheduled timer keeps its block";
    timer->invalidate();
    EXPECT_TRUE(watch.expired());
    env.sim().runFor(2);
    EXPECT_FALSE(fired);
}

TEST(Timer, RunLoopKeepsAnUnreferencedTimer) {
    SimulatedEnvironment env;
    bool fired = false;
    // The returned pointer is dropped at once, and the timer still fires.
    Timer::scheduledTimer(0.5, [&](Timer&) { fired = true; });
    env.sim().runFor(1);
    EXPECT_TRUE(fired);
}

// The worker is serial and posts each result to the main loop in its own order, so the main loop
// receives 0 to 49 in order. Because `received` is only touched on the main thread, it needs no
// lock.
TEST(RealRuntime, WorkerResultsReachTheMainLoopInOrder) {
    Environment env(std::make_unique<RealRuntime>());
    auto& runtime = env.runtime();
    auto worker = runtime.makeSerialExecutor("worker");
    std::vector<int> received;  // touched on the main thread only
    std::atomic<bool> workerIsMain{true};
    for (int i = 0; i < 50; ++i) {
        worker->post([&, i] {
            workerIsMain = runtime.main().isCurrent();
            runtime.main().post([&, i] { received.push_back(i); });
        });
    }
    // The 10 s limit is real time here; if it runs out, the assertion ends the test instead of
    // letting it hang.
    ASSERT_TRUE(runtime.runUntil([&] { return received.size() == 50; }, 10));
    EXPECT_FALSE(workerIsMain);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(received[i], i);
}

TEST(RealRuntime, CancelledBlockDoesNotRun) {
    Environment env(std::make_unique<RealRuntime>());
    bool ran = false;
    auto token = env.runtime().main().post([&] { ran = true; }, 0.01);
    env.runtime().main().cancel(token);
    env.runtime().runFor(0.03);
    EXPECT_FALSE(ran);
    // Drains whatever is still pending before the environment is destroyed.
    env.runtime().runUntilIdle();
}
