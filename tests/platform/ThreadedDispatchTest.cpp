// The real runtime's queues, groups and notification centre used from several threads at once;
// meant to run under ThreadSanitizer too (scripts/test tsan -L platform).
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Dispatch/DispatchGroup.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Environment.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/RealRuntime.h"

using namespace platform;

namespace {

// Each test gets its own environment on real threads.
class RealThreads : public ::testing::Test {
  protected:
    Environment env{std::make_unique<RealRuntime>()};

    // Runs the main loop until `done` holds; a stuck run fails instead of hanging.
    void runUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(env.runtime().runUntil(done, 30));
    }
};

}  // namespace

// Four threads each queue 200 blocks onto one serial queue, 800 in all. Each thread's blocks must
// run in the order that thread queued them: for producer p, `log` holds i = 0, 1, … 199 in that
// order, with other producers' entries mixed in between.
TEST_F(RealThreads, SerialQueueRunsBlocksFromManyThreadsOneAtATimeInOrder) {
    constexpr int kProducers = 4, kBlocks = 200;
    auto queue = DispatchQueue::make("serial");
    DispatchGroup group;
    std::vector<std::pair<int, int>> log;  // written only by the queue's blocks, without a lock
    std::atomic<int> started{0};
    bool done = false;

    // The queue is suspended first so that every block is queued before any starts, which is what
    // lets the test check `started` at 0 after the joins.
    queue->suspend();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kBlocks; ++i) {
                // The group is entered before each block is queued, so its count cannot reach zero
                // while any block is still to run.
                group.enter();
                queue->async([&, p, i] {
                    ++started;
                    log.emplace_back(p, i);
                    group.leave();
                });
            }
        });
    }
    for (auto& producer : producers) producer.join();
    EXPECT_EQ(started.load(), 0) << "a suspended queue starts nothing";

    // The notify is registered only after every producer has joined, so all 800 entries are
    // already counted and the notify cannot fire early.
    group.notify(DispatchQueue::main(), [&] {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        done = true;
    });
    queue->resume();
    // `done` is a plain bool: the group's block on the main queue writes it, and the main loop's
    // condition reads it, both on the main thread.
    runUntil([&] { return done; });

    ASSERT_EQ(log.size(), static_cast<std::size_t>(kProducers * kBlocks));
    std::vector<int> next(kProducers, 0);
    for (auto [p, i] : log) EXPECT_EQ(i, next[p]++) << "producer " << p;
}

TEST_F(RealThreads, WorkHopsBetweenQueueAndMainThread) {
    auto queue = DispatchQueue::make("worker");
    std::atomic<bool> onWorker{false}, workerIsMain{true};
    bool backOnMain = false;
    queue->async([&] {
        onWorker = queue->isCurrent();
        workerIsMain = DispatchQueue::isMainThread();
        DispatchQueue::main()->async([&] { backOnMain = DispatchQueue::isMainThread(); });
    });
    runUntil([&] { return backOnMain; });
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(workerIsMain);
}

TEST_F(RealThreads, QueueReleasedByItsOwnLastBlock) {
    // The queue's last owner is the block it runs: the worker thread outlives its executor.
    std::promise<void> released;
    std::atomic<bool> ran{false};
    auto queue = DispatchQueue::make("short-lived");
    std::weak_ptr<DispatchQueue> watch = queue;
    queue->async([&ran, wait = released.get_future().share()] {
        wait.wait();
        ran = true;
    });
    // The local reference is dropped while the block is still blocked on the future, so from here
    // on only the queue's own machinery holds it. The test passes once the block has run and the
    // weak pointer has expired.
    queue.reset();
    released.set_value();
    runUntil([&] { return ran && watch.expired(); });
}

// Each poster passes its own queue as the notification's object. A count of zero in `wrongThread`
// then shows that every observer call ran on the thread that posted, not on the main thread.
TEST_F(RealThreads, NotificationsArriveOnEachPostingThreadWhileObserversComeAndGo) {
    constexpr int kPosters = 4, kPosts = 300;
    auto& center = NotificationCenter::defaultCenter();
    auto steady = std::make_shared<int>(0);
    std::atomic<int> received{0}, wrongThread{0};
    center.addObserver(steady, "tick", nullptr, [&](const Notification& n) {
        auto queue = std::static_pointer_cast<DispatchQueue>(n.object);
        if (!queue->isCurrent()) ++wrongThread;
        ++received;
    });

    std::vector<std::shared_ptr<DispatchQueue>> posters;
    DispatchGroup group;
    for (int p = 0; p < kPosters; ++p) {
        auto queue = DispatchQueue::make("poster");
        posters.push_back(queue);
        group.enter();
        // The block holds only a weak pointer, so it does not own its own queue. The `posters`
        // vector keeps each queue alive, so `lock()` returns it.
        queue->async([&, q = std::weak_ptr<DispatchQueue>(queue)] {
            for (int i = 0; i < kPosts; ++i) center.post("tick", q.lock());
            group.leave();
        });
    }
    // Meanwhile observers come and go on the main thread.
    std::atomic<int> churned{0};
    bool done = false;
    group.notify(DispatchQueue::main(), [&] { done = true; });
    // Until the group's notify runs, the main thread adds and removes an observer for every 0.5 ms
    // of main-loop running, so registrations change while four threads post.
    while (!done) {
        auto passing = std::make_shared<int>(0);
        center.addObserver(passing, "tick", nullptr, [&](const Notification&) { ++churned; });
        env.runtime().runFor(0.0005);
        center.removeObserver(passing);
    }

    // 4 × 300 = 1200 notifications reach the steady observer despite the churn.
    EXPECT_EQ(received.load(), kPosters * kPosts);
    EXPECT_EQ(wrongThread.load(), 0);
    int afterRemoval = churned.load();
    // Posting after the last removal must not reach any removed observer.
    center.post("tick", posters.front());
    EXPECT_EQ(churned.load(), afterRemoval) << "removed observers get nothing";
}
