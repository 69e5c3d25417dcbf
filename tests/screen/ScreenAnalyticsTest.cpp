/*
 * Checks the capture screen's analytics in virtual time. Each interval between requests is added
 * to the instruction key requested before it. A camera stop counts as inactive time. Capture time
 * runs from the first frame and leaves out inactive time. Each test builds a screen with the
 * fixture's make(), moves the simulated clock with after(), and reads totals in milliseconds
 * through getTotalTime() or the analytics() record.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "platform/Foundation/Environment.h"

using namespace lumora;
using lumora::testing::ScreenFixture;
using Keys = Localization::Keys;
using Status = LumoraAnalytics::CaptureStatus;

namespace {

// Intervals are binary fractions of a second, so that virtual dates subtract exactly.
class ScreenAnalytics : public ScreenFixture {
  protected:
    // Runs the simulated environment forward; totals are read in milliseconds, so after(0.5) shows
    // up as 500.
    void after(double seconds) { env.sim().runFor(seconds); }
};

}  // namespace

// Trace: 3 s pass with no key, then smile is requested twice. The repeat does not split its
// interval, so smile gets 0.5 + 0.75 = 1250 ms. Stay gets 250 ms. The face-found interval is still
// running at the reads.
TEST_F(ScreenAnalytics, EachIntervalBelongsToTheKeyRequestedBeforeIt) {
    auto screen = make();
    after(3);  // counted nowhere: no key yet
    screen->livenessProcessReceive(Keys::SmileInstructionTime, 0);
    after(0.5);
    screen->livenessProcessReceive(Keys::SmileInstructionTime, 0);
    after(0.75);
    screen->livenessProcessReceive(Keys::TakePhotoInstructionStay, 0);
    after(0.25);
    screen->livenessProcessFaceFound();
    after(2);

    EXPECT_EQ(screen->getTotalTime(Keys::SmileInstructionTime), 1250);
    EXPECT_EQ(screen->getTotalTime(Keys::TakePhotoInstructionStay), 250);
    EXPECT_EQ(screen->getTotalTime(Keys::LivenessInstructionFaceFound), 0) << "still open";
    EXPECT_EQ(screen->getTotalTime(Keys::HeadRotationInstructionLeft), 0);
    auto record = screen->analytics();
    EXPECT_EQ(record.smile_msg_time, 1250);
    EXPECT_EQ(record.remain_position_msg_time, 250);
    EXPECT_EQ(record.capture_status, Status::EXECUTING);
}

// Trace: 1 s of centre-head, then a stop, then 3 s inactive that end at the next request, then 1 s
// more. Capture time is the 5 s since the first frame minus 3000 ms.
TEST_F(ScreenAnalytics, TimeAfterACameraStopIsInactiveAndLeftOutOfTheCaptureTime) {
    auto screen = make();
    screen->livenessProcessFirstFrame();
    screen->livenessProcessReceive(Keys::TakePhotoInstructionCenterHead, 0);
    after(1);
    screen->camCoreSessionDidStopRunning(*screen);
    after(3);
    screen->livenessProcessReceive(Keys::TakePhotoInstructionCenterHead, 0);
    after(1);

    EXPECT_EQ(screen->getTotalTime(Keys::InactiveTime), 3000);
    EXPECT_EQ(screen->analytics().inactive_time, 3000);
    // Only the first second shows, because the second centre-head interval is still open here.
    EXPECT_EQ(screen->analytics().fix_position_msg_time, 1000);
    // Passing false reports SUCCESS; the abort case further down passes true and gets ABORTED.
    screen->finish(false);
    auto record = screen->analytics();
    EXPECT_EQ(record.capture_status, Status::SUCCESS);
    EXPECT_EQ(record.total_capture_time, 5000 - 3000);
    EXPECT_EQ(record.inactive_time, 3000);
}

// Without livenessProcessFirstFrame, capture time stays 0 however long the screen lives.
TEST_F(ScreenAnalytics, CaptureTimeIsZeroWithoutAFrameAndNeverNegative) {
    auto unstarted = make();
    after(4);
    unstarted->finish(true);
    EXPECT_EQ(unstarted->analytics().capture_status, Status::ABORTED);
    EXPECT_EQ(unstarted->analytics().total_capture_time, 0);

    // More inactive time than time since the first frame.
    auto screen = make();
    // The stop comes before the first frame. Inactive time runs 3 s until face-found, but only 2 s
    // follow the first frame. 2000 − 3000 would be negative, and it is held at 0.
    screen->camCoreSessionDidStopRunning(*screen);
    after(1);
    screen->livenessProcessFirstFrame();
    after(2);
    screen->livenessProcessFaceFound();
    screen->finish(true);
    EXPECT_EQ(screen->analytics().inactive_time, 3000);
    EXPECT_EQ(screen->analytics().total_capture_time, 0);
}

// Two face-lost calls give restart_count 2. The second spent on TakePhotoMinimumDistance lands in
// neither too_close_msg_time nor face_lost_msg_time.
TEST_F(ScreenAnalytics, RecordFieldsTheScreenOwns) {
    auto screen = make();
    screen->livenessProcessFaceLost();
    screen->livenessProcessFaceLost();
    screen->livenessProcessReceive(Keys::TakePhotoMinimumDistance, 0);
    after(1);
    screen->livenessProcessReceive(Keys::TakePhotoInstructionEyes, 0);
    after(0.5);
    screen->livenessProcessReceive(Keys::SmileInstructionTime, 0);
    after(2);

    auto record = screen->analytics();
    EXPECT_EQ(record.restart_count, 2);
    EXPECT_EQ(record.too_close_msg_time, 0);
    EXPECT_EQ(record.face_lost_msg_time, 0);
    EXPECT_EQ(record.open_eyes_msg_time, 500);
    after(1);
    // The smile interval is still open, so another second leaves every field as it was.
    EXPECT_EQ(screen->analytics(), record) << "the open interval is in no total";

    // Message times the host writes are replaced at the next read; other fields stay.
    record.smile_msg_time = 99;
    record.restart_count = 7;
    // setAnalytics keeps restart_count. Message times are worked out again from the screen's own
    // totals at the next read.
    screen->setAnalytics(record);
    EXPECT_EQ(screen->analytics().smile_msg_time, 0);
    EXPECT_EQ(screen->analytics().restart_count, 7);
}

// Durations come from the monotonic clock. Smile gets 1 + 0.5 = 1500 ms across the wall clock set
// back 600 s. Stay gets 0.25 + 0.25 = 500 ms across the wall clock set forward 7200 s. Capture
// time is the 2 s since the first frame.
TEST_F(ScreenAnalytics, AWallClockSetBackOrForwardChangesNoDuration) {
    auto screen = make();
    screen->livenessProcessFirstFrame();
    screen->livenessProcessReceive(Keys::SmileInstructionTime, 0);
    after(1);
    env.sim().setWallClock(platform::currentDate() - 600);
    after(0.5);
    screen->livenessProcessReceive(Keys::TakePhotoInstructionStay, 0);
    after(0.25);
    env.sim().setWallClock(platform::currentDate() + 7200);
    after(0.25);
    screen->livenessProcessFaceFound();
    screen->finish(false);

    auto record = screen->analytics();
    EXPECT_EQ(record.smile_msg_time, 1500);
    EXPECT_EQ(record.remain_position_msg_time, 500);
    EXPECT_EQ(record.total_capture_time, 2000);
}
