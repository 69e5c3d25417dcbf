#include "platform/FaceDetection/HeadModel.h"

namespace platform {

namespace {

// Learned from the landmarks dlib's 68-point predictor finds on renders of four people's heads
// turned by known angles about their vertical axis (every 5° up to ±45°, each read as a photo of
// its own; tests/data/pose tells how they were made): for each person, with the scale taken from
// the points' vertical spread (which a turn leaves alone), a point's x in the picture is
// x cos θ + z sin θ, solved by least squares for its x and z; y is its mean height. The people's
// shapes, each in units of its outer eye corners' distance, were averaged and made symmetric (the
// mean of each point and its mirror image). People differ: in those units the two bald men's
// faces are some 30 % deeper than the other two's, so one head reads some people's turns a tenth
// too far and others' a tenth short. Learned in the same way on three of the four and read on
// the fourth (with FaceShape's stretch), the yaw's mean error on the person left out was 2.6°,
// 2.9°, 3.1° and 4.3°, and every 40° turn read between 36° and 45°; learned on the first two, it
// read the two others 3.7° and 5.0° off on average. The depths rest on the face-mesh model the
// renders were made with: treat them as good to a few degrees at 40°.
constexpr std::array<HeadModel::Point, HeadModel::kPointCount> kPoints{{
    // Brows, from the picture's left.
    {17, -0.664, -0.162, 0.233},
    {18, -0.575, -0.260, 0.146},
    {19, -0.435, -0.301, 0.072},
    {20, -0.284, -0.291, 0.003},
    {21, -0.145, -0.239, -0.054},
    {22, 0.145, -0.239, -0.054},
    {23, 0.284, -0.291, 0.003},
    {24, 0.435, -0.301, 0.072},
    {25, 0.575, -0.260, 0.146},
    {26, 0.664, -0.162, 0.233},
    // The nose's bridge down to its tip, then its base.
    {27, 0, -0.077, -0.074},
    {28, 0, 0.054, -0.136},
    {29, 0, 0.183, -0.207},
    {30, 0, 0.316, -0.279},
    {31, -0.175, 0.419, -0.101},
    {32, -0.091, 0.446, -0.135},
    {33, 0, 0.469, -0.152},
    {34, 0.091, 0.446, -0.135},
    {35, 0.175, 0.419, -0.101},
    // The eye corners: outer and inner, then inner and outer.
    {36, -0.500, -0.045, 0.159},
    {39, -0.221, -0.038, 0.101},
    {42, 0.221, -0.038, 0.101},
    {45, 0.500, -0.045, 0.159},
}};

}  // namespace

const std::array<HeadModel::Point, HeadModel::kPointCount>& HeadModel::points() {
    return kPoints;
}

}  // namespace platform
