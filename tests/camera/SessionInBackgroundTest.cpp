/*
 * Checks that a running capture session stops when the application goes to the background, and
 * starts again on return only if it was running then and its owner did not stop it. The fixture
 * adds a front camera and a frame output. It records, in order, the start and stop notifications
 * whose sender is this session. Running is judged by counting the frames delivered over simulated
 * time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureFixture.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/UIKit/UIApplication.h"

using namespace platform;
using lumora::testing::CaptureFixture;

namespace {

// A front camera feeding a frame output, and the session's running-state notifications.
class SessionInBackground : public CaptureFixture {
  protected:
    void SetUp() override {
        addCamera(AVCaptureDevice::Position::front);
        recorder = addFrameOutput();
        // Both registrations use the same token and name this session as sender, so notifications
        // from other sessions never reach posted.
        for (const char* name : {AVCaptureSessionDidStartRunningNotification,
                                 AVCaptureSessionDidStopRunningNotification}) {
            NotificationCenter::defaultCenter().addObserver(
                token, name, session, [this](const Notification& n) { posted.push_back(n.name); });
        }
    }

    // Counts only the frames that arrive during this stretch of simulated time, so a stopped
    // session gives 0 whatever it recorded before.
    std::size_t framesDuring(double seconds) {
        auto before = recorder->frames.size();
        env.sim().runFor(seconds);
        return recorder->frames.size() - before;
    }

    std::shared_ptr<lumora::testing::FrameRecorder> recorder;
    std::shared_ptr<int> token = std::make_shared<int>();
    std::vector<std::string> posted;
};

}  // namespace

TEST_F(SessionInBackground, StopsWhileTheApplicationIsAwayAndStartsAgainOnItsReturn) {
    session->startRunning();
    EXPECT_GT(framesDuring(0.5), 0u);

    UIApplication::shared().enterBackground();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(framesDuring(1.0), 0u);
    UIApplication::shared().enterForeground();
    EXPECT_TRUE(session->isRunning());
    EXPECT_GT(framesDuring(0.5), 0u);
    // Each transition posts exactly once: the owner's start, the background stop, then the
    // foreground restart.
    EXPECT_EQ(posted, (std::vector<std::string>{AVCaptureSessionDidStartRunningNotification,
                                                AVCaptureSessionDidStopRunningNotification,
                                                AVCaptureSessionDidStartRunningNotification}));
}

TEST_F(SessionInBackground, ASessionItsOwnerStoppedStaysStopped) {
    session->startRunning();
    UIApplication::shared().enterBackground();
    session->stopRunning();  // the owner's stop while away: nothing to resume
    UIApplication::shared().enterForeground();
    EXPECT_FALSE(session->isRunning());

    session->startRunning();
    session->stopRunning();
    UIApplication::shared().enterBackground();  // not running: nothing to stop or resume
    UIApplication::shared().enterForeground();
    EXPECT_FALSE(session->isRunning());
    // Only four notifications are posted: start, background stop, start, stop. The owner's stop of
    // an already stopped session and both transitions of the second round post nothing.
    EXPECT_EQ(posted.size(), 4u);
}
