#include <gtest/gtest.h>

#include <cmath>

#include "platform/FaceDetection/HeadModel.h"
#include "platform/FaceDetection/HeadPose.h"

using namespace platform;

namespace {

constexpr double kRadians = 3.14159265358979323846 / 180;

// The generic head turned by `yaw` about its vertical axis (the nose towards the picture's left
// for a positive turn), then leaning `roll` clockwise, 100 pixels to a model unit, centred at
// (320, 240); the points it does not hold are left at the centre.
LandmarkModel::Shape turnedHead(double yaw, double roll) {
    LandmarkModel::Shape shape;
    shape.fill({320, 240});
    const double cy = std::cos(yaw * kRadians), sy = std::sin(yaw * kRadians);
    const double cr = std::cos(roll * kRadians), sr = std::sin(roll * kRadians);
    for (const auto& p : HeadModel::points()) {
        const double x = p.x * cy + p.z * sy, y = p.y;
        shape[p.index] = {320 + 100 * (x * cr - y * sr), 240 + 100 * (x * sr + y * cr)};
    }
    return shape;
}

}  // namespace

// A head that is the model turned is read back exactly, whatever the turn and lean.
TEST(HeadPoseFit, ReadsTheTurnOfTheModelItself) {
    const struct {
        double yaw, roll;
    } cases[] = {{0, 0}, {40, 0}, {-40, 0}, {-60, 0}, {25, 30}, {-45, -20}, {10, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << ", roll " << c.roll);
        const HeadPose pose = HeadPose::fit(turnedHead(c.yaw, c.roll));
        EXPECT_NEAR(pose.yaw, c.yaw, 0.01);
        EXPECT_NEAR(pose.roll, c.roll, 0.01);
        EXPECT_NEAR(pose.pitch, 0, 0.01);
        EXPECT_NEAR(pose.scale, 100, 0.01);
        EXPECT_LT(pose.residual, 1e-6);
    }
}

// Points that are no face (all in one place, or one not a number) give a zero pose, not NaN.
TEST(HeadPoseFit, PointsOnNoHeadGiveAZeroPose) {
    LandmarkModel::Shape inOnePlace;
    inOnePlace.fill({5, 5});
    LandmarkModel::Shape withNaN = turnedHead(20, 0);
    withNaN[30].x = NAN;
    for (const auto& shape : {inOnePlace, withNaN}) {
        const HeadPose pose = HeadPose::fit(shape);
        EXPECT_EQ(pose.yaw, 0);
        EXPECT_EQ(pose.roll, 0);
        EXPECT_EQ(pose.scale, 0);
    }
}
