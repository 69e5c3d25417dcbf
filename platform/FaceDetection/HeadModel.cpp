#include "platform/FaceDetection/HeadModel.h"

namespace platform {

namespace {

// Learned from the landmarks dlib's 68-point predictor finds on renders of two people's heads
// turned by known angles about their vertical axis (every 5° up to ±45°, tests/data/pose tells
// how they were made): for each person, with the scale taken from the points' vertical spread
// (which a turn leaves alone), a point's x in the picture is x cos θ + z sin θ, solved by least
// squares for its x and z; y is its mean height. The two people's shapes, each in units of its
// outer eye corners' distance, were averaged and made symmetric (the mean of each point and its
// mirror image). The depths therefore rest on those two heads and on the face-mesh model their
// renders were made with: a real head may be some 20 % deeper or shallower, which moves the
// yaw read by a few degrees at 40°. Fitted on one person alone and read on the other, the yaw's
// mean error stays within 0.1° of the two-person model's. Refitted the same way on three of four
// rendered people and read on the fourth, it read two of them better and two worse than this one:
// the people differ in depth by more than a shared model can take up.
constexpr std::array<HeadModel::Point, HeadModel::kPointCount> kPoints{{
    // Brows, from the picture's left.
    {17, -0.670, -0.166, 0.202},
    {18, -0.582, -0.270, 0.123},
    {19, -0.443, -0.311, 0.058},
    {20, -0.294, -0.300, -0.005},
    {21, -0.161, -0.243, -0.055},
    {22, 0.161, -0.243, -0.055},
    {23, 0.294, -0.300, -0.005},
    {24, 0.443, -0.311, 0.058},
    {25, 0.582, -0.270, 0.123},
    {26, 0.670, -0.166, 0.202},
    // The nose's bridge down to its tip, then its base.
    {27, 0, -0.069, -0.074},
    {28, 0, 0.070, -0.125},
    {29, 0, 0.204, -0.180},
    {30, 0, 0.342, -0.239},
    {31, -0.182, 0.418, -0.074},
    {32, -0.094, 0.446, -0.103},
    {33, 0, 0.471, -0.116},
    {34, 0.094, 0.446, -0.103},
    {35, 0.182, 0.418, -0.074},
    // The eye corners: outer and inner, then inner and outer.
    {36, -0.500, -0.050, 0.135},
    {39, -0.218, -0.032, 0.085},
    {42, 0.218, -0.032, 0.085},
    {45, 0.500, -0.050, 0.135},
}};

}  // namespace

const std::array<HeadModel::Point, HeadModel::kPointCount>& HeadModel::points() {
    return kPoints;
}

}  // namespace platform
