/*
 * Checks when running-state notifications are posted and who receives them. observe() registers
 * for both names with no sender. For each delivery it keeps the name, the sender pointer, and
 * whether the delivery ran on the main thread. The tests then compare these lists with the exact
 * sequence of state changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureFixture.h"
#include "platform/Foundation/NotificationCenter.h"

using namespace platform;
using lumora::testing::CaptureFixture;

class SessionNotifications : public CaptureFixture {
  protected:
    // Records the running-state notifications of every session (no sender filter).
    void observe() {
        for (const char* name : {AVCaptureSessionDidStartRunningNotification,
                                 AVCaptureSessionDidStopRunningNotification}) {
            NotificationCenter::defaultCenter().addObserver(
                observer, name, nullptr, [this](const Notification& notification) {
                    received.push_back(notification.name);
                    senders.push_back(notification.object.get());
                    // Stays true only if every delivery ran on the main thread, where the tests
                    // call startRunning and stopRunning.
                    onCallingThread = onCallingThread && DispatchQueue::isMainThread();
                });
        }
    }

    std::shared_ptr<int> observer = std::make_shared<int>(0);
    std::vector<std::string> received;
    std::vector<void*> senders;
    bool onCallingThread = true;
};

TEST_F(SessionNotifications, PostedSynchronouslyAndOnlyWhenTheRunningStateChanges) {
    observe();
    session->stopRunning();  // not running: nothing to announce
    EXPECT_TRUE(received.empty());

    // The calls run in a block on the main queue, so the thread check shows delivery on the
    // calling thread. runFor(0.1) lets the block run.
    DispatchQueue::main()->async([&] {
        session->startRunning();
        EXPECT_EQ(received.size(), 1u) << "posted before startRunning returns";
        // Starting a running session and stopping a stopped one change nothing, so exactly one
        // start and one stop are received.
        session->startRunning();
        session->stopRunning();
        session->stopRunning();
    });
    env.sim().runFor(0.1);

    EXPECT_EQ(received, (std::vector<std::string>{AVCaptureSessionDidStartRunningNotification,
                                                  AVCaptureSessionDidStopRunningNotification}));
    // Each notification carries the session that changed as its object.
    EXPECT_EQ(senders, (std::vector<void*>{session.get(), session.get()}));
    EXPECT_TRUE(onCallingThread);
}

TEST_F(SessionNotifications, EverySessionOfTheProcessIsHeardWithoutASenderFilter) {
    observe();
    // A second session with no inputs or outputs still posts its start, and it is heard before
    // this fixture's session because it starts first.
    auto other = std::make_shared<AVCaptureSession>();
    other->startRunning();
    session->startRunning();
    EXPECT_EQ(senders, (std::vector<void*>{other.get(), session.get()}));
}
