/*
 * Checks DispatchGroup's counting of enter and leave calls and its notify blocks, on the main
 * queue and on a worker queue in simulated time. A notification is queued only when every enter
 * has been left, fires once, and runs on the queue it was registered with.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Dispatch/DispatchGroup.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;

TEST(DispatchGroup, EmptyGroupNotifiesAtOnceButAsynchronously) {
    SimulatedEnvironment env;
    DispatchGroup group;
    bool notified = false;
    // Even an empty group delivers its notification through the queue, so nothing runs until the
    // simulator does.
    group.notify(DispatchQueue::main(), [&] { notified = true; });
    EXPECT_FALSE(notified) << "the block is queued, not called";
    env.sim().runUntilIdle();
    EXPECT_TRUE(notified);
}

TEST(DispatchGroup, NotifiesOnceEveryEnterIsLeftInRegistrationOrder) {
    SimulatedEnvironment env;
    DispatchGroup group;
    auto worker = DispatchQueue::make("worker");
    std::vector<std::string> log;
    group.enter();
    group.enter();
    group.notify(DispatchQueue::main(), [&] { log.push_back("main"); });
    group.notify(worker, [&] {
        EXPECT_TRUE(worker->isCurrent());
        log.push_back("worker");
    });
    group.leave();
    env.sim().runUntilIdle();
    EXPECT_TRUE(log.empty()) << "one enter is still outstanding";

    // The last leave runs at 0.6 s, so both notifications fire then, in the order they were
    // registered.
    DispatchQueue::main()->asyncAfter(0.6, [&] { group.leave(); });
    env.sim().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"main", "worker"}));
    EXPECT_DOUBLE_EQ(currentDate(), SimulatedRuntime::kStartDate + 0.6);

    // A notification fires once: a later round of work does not repeat it.
    group.enter();
    group.leave();
    env.sim().runUntilIdle();
    EXPECT_EQ(log.size(), 2u);
}

TEST(DispatchGroupDeathTest, LeavingMoreThanEnteredStops) {
    // A second leave after a single enter makes the count negative and should abort with this
    // message.
    EXPECT_DEATH(
        {
            DispatchGroup group;
            group.enter();
            group.leave();
            group.leave();
        },
        "left more often than entered");
}
