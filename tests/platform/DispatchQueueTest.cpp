#include <gtest/gtest.h>

#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;

TEST(DispatchQueue, SuspendedQueueHoldsItsBlocksInOrder) {
    SimulatedEnvironment env;
    auto queue = DispatchQueue::make("session queue");
    std::vector<int> order;
    queue->async([&] { order.push_back(1); });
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
}

TEST(DispatchQueue, AsyncAfterRunsAtItsTime) {
    SimulatedEnvironment env;
    double ranAt = 0;
    DispatchQueue::main()->asyncAfter(0.25, [&] { ranAt = currentDate(); });
    env.sim().runUntilIdle();
    EXPECT_DOUBLE_EQ(ranAt, SimulatedRuntime::kStartDate + 0.25);
}
