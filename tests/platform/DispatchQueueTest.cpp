/*
 * Checks DispatchQueue behaviour in the simulator. Suspends and resumes are counted. Blocks run in
 * order within a queue but may interleave across queues. A block can tell which queue it runs on
 * and whether that is the main thread. asyncAfter runs a block at its virtual time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;

TEST(DispatchQueue, SuspendedQueueHoldsItsBlocksInOrder) {
    SimulatedEnvironment env;
    auto queue = DispatchQueue::make("session queue");
    std::vector<int> order;
    queue->async([&] { order.push_back(1); });
    // Block 1 was queued before the suspend but has not run, because nothing runs until the
    // simulator does.
    queue->suspend();
    queue->async([&] { order.push_back(2); });
    queue->async([&] { order.push_back(3); });
    env.sim().runUntilIdle();
    EXPECT_TRUE(order.empty()) << "a suspended queue starts nothing";
    queue->resume();
    env.sim().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchQueue, KnowsWhereItRuns) {
    SimulatedEnvironment env;
    auto queue = DispatchQueue::make("frames");
    bool onQueue = false, queueIsMain = true, mainIsMain = false;
    queue->async([&] {
        onQueue = queue->isCurrent();
        queueIsMain = DispatchQueue::isMainThread();
        DispatchQueue::main()->async([&] { mainIsMain = DispatchQueue::isMainThread(); });
    });
    env.sim().runUntilIdle();
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queueIsMain);
    EXPECT_TRUE(mainIsMain);
    EXPECT_TRUE(DispatchQueue::isMainThread()) << "the test body runs on the main thread";
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueue, QueuesRunInterleavedButEachInItsOwnOrder) {
    SimulatedEnvironment env;
    auto first = DispatchQueue::make("first");
    auto second = DispatchQueue::make("second");
    std::vector<std::string> order;
    first->async([&] {
        order.push_back("a1");
        first->async([&] { order.push_back("a3"); });  // queued behind a2
    });
    second->async([&] { order.push_back("b1"); });
    // a2 is queued before a1 runs, so the a3 that a1 enqueues lands behind it.
    first->async([&] { order.push_back("a2"); });
    DispatchQueue::main()->async([&] { order.push_back("m1"); });
    env.sim().runUntilIdle();
    auto position = [&](const std::string& name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    // Only the relative order of the "first" queue's blocks is fixed; the positions of b1 and m1
    // may vary.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_LT(position("a1"), position("a2"));
    EXPECT_LT(position("a2"), position("a3"));
}

TEST(DispatchQueue, NestedSuspensionsNeedAsManyResumes) {
    SimulatedEnvironment env;
    auto queue = DispatchQueue::make("session queue");
    bool ran = false;
    queue->suspend();
    queue->suspend();
    queue->async([&] { ran = true; });
    // One resume only cancels one of the two suspends, so the queue stays held.
    queue->resume();
    env.sim().runUntilIdle();
    EXPECT_FALSE(ran);
    queue->resume();
    env.sim().runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST(DispatchQueueDeathTest, ResumingMoreThanSuspendedStops) {
    EXPECT_DEATH(
        {
            SimulatedEnvironment env;
            DispatchQueue::make("q")->resume();
        },
        "resumed more often than suspended");
}

TEST(DispatchQueue, AsyncAfterRunsAtItsTime) {
    SimulatedEnvironment env;
    double ranAt = 0;
    DispatchQueue::main()->asyncAfter(0.25, [&] { ranAt = currentDate(); });
    env.sim().runUntilIdle();
    // The block runs at the start date plus its delay.
    EXPECT_DOUBLE_EQ(ranAt, SimulatedRuntime::kStartDate + 0.25);
}
