#include "platform/FaceDetection/HeadModel.h"

namespace platform {

namespace {

// Learned from the landmarks dlib's 68-point predictor finds on renders of four people's heads
// turned by known angles about their vertical axis (every 5° up to ±45°; tests/data/pose tells
// how they were made): for each person, with the scale taken from the points' vertical spread
// (which a turn leaves alone), a point's x in the picture is x cos θ + z sin θ, solved by least
// squares for its x and z; y is its mean height. The people's shapes, each in units of its outer
// eye corners' distance, were averaged and made symmetric (the mean of each point and its mirror
// image). People differ: in those units the two bald men's faces are some 30 % deeper than the
// other two's, so one head reads some people's turns a tenth too far and others' a tenth short.
// Learned in the same way on three of the four and read on the fourth (stills to ±45°, with
// FaceShape's stretch), the yaw's mean error on the person left out was 2.8°, 3.2°, 2.9° and
// 3.9°, and every 40° turn read between 36° and 45°; learned on two of them, it read the other
// two 4.0° and 4.9° off on average, and one of them 46° at 40°. The depths rest on the face-mesh
// model the renders were made with: treat them as good to a few degrees at 40°.
constexpr std::array<HeadModel::Point, HeadModel::kPointCount> kPoints{{
    // Brows, from the picture's left.
    {17, -0.665, -0.164, 0.232},
    {18, -0.575, -0.262, 0.145},
    {19, -0.435, -0.302, 0.071},
    {20, -0.284, -0.292, 0.003},
    {21, -0.145, -0.240, -0.054},
    {22, 0.145, -0.240, -0.054},
    {23, 0.284, -0.292, 0.003},
    {24, 0.435, -0.302, 0.071},
    {25, 0.575, -0.262, 0.145},
    {26, 0.665, -0.164, 0.232},
    // The nose's bridge down to its tip, then its base.
    {27, 0, -0.079, -0.075},
    {28, 0, 0.054, -0.136},
    {29, 0, 0.184, -0.208},
    {30, 0, 0.319, -0.279},
    {31, -0.176, 0.421, -0.099},
    {32, -0.092, 0.449, -0.133},
    {33, 0, 0.472, -0.149},
    {34, 0.092, 0.449, -0.133},
    {35, 0.176, 0.421, -0.099},
    // The eye corners: outer and inner, then inner and outer.
    {36, -0.500, -0.047, 0.159},
    {39, -0.221, -0.040, 0.101},
    {42, 0.221, -0.040, 0.101},
    {45, 0.500, -0.047, 0.159},
}};

}  // namespace

const std::array<HeadModel::Point, HeadModel::kPointCount>& HeadModel::points() {
    return kPoints;
}

}  // namespace platform
