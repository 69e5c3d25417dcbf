#include <gtest/gtest.h>

#include "platform/FaceDetection/PoseSmoother.h"

using namespace platform;

namespace {

std::shared_ptr<DetectedFace> face(std::int64_t trackId, double yaw, double roll = 0) {
    auto face = std::make_shared<DetectedFace>();
    face->trackId = trackId;
    face->yaw = yaw;
    face->roll = roll;
    return face;
}

}  // namespace

// A small change moves a track's value only part of the way, a jump of 8° or more is taken
// whole; each identifier is steadied on its own, and a face new or missing from the last answer
// starts from its own reading.
TEST(PoseSmoother, DampsSmallChangesPerTrackAndTakesJumpsWhole) {
    PoseSmoother smoother;
    smoother.steady({face(1, 10, 2), face(2, -30)});

    const auto noisy = face(1, 12, 1), turned = face(2, -40), fresh = face(3, 25);
    smoother.steady({noisy, turned, fresh});
    EXPECT_GT(noisy->yaw, 10);
    EXPECT_LT(noisy->yaw, 11);
    EXPECT_GT(noisy->roll, 1);
    EXPECT_LT(noisy->roll, 2);
    EXPECT_DOUBLE_EQ(turned->yaw, -40);
    EXPECT_DOUBLE_EQ(fresh->yaw, 25);

    smoother.steady({face(2, -40)});  // face 1 missed
    const auto back = face(1, 11);
    smoother.steady({back});
    EXPECT_DOUBLE_EQ(back->yaw, 11);
}
