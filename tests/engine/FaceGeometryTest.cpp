/*
 * Checks the eye-based geometry helpers: the distance between the two eye landmarks, their
 * midpoint, and the crop box built from them. It also checks that a missing eye makes all three
 * return nothing, and how huge, infinite and NaN coordinates carry through.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lumora/Utilities/FaceGeometry.h"

using namespace platform;
using namespace lumora;

namespace {

// A face with only the two eye landmarks, so each result depends on those two points alone.
DetectedFace eyesAt(LandmarkPoint right, LandmarkPoint left) {
    DetectedFace face;
    face.landmarks = {{LandmarkKind::rightEye, right}, {LandmarkKind::leftEye, left}};
    return face;
}

}  // namespace

// In both cases with distinct eyes, the box is 4 eye distances wide and 16/3 tall, its top is 2
// distances above the midpoint, and its left edge is 32/15 distances left of it: 60 gives a 240 ×
// 320 box at (2, 80). Eyes that coincide give an empty box at the midpoint.
TEST(FaceGeometry, DistanceMidpointAndCropBox) {
    struct Case {
        LandmarkPoint right, left;
        double distance;
        CGPoint middle;
        CGRect box;
    } cases[] = {
        {{100, 200}, {160, 200}, 60, {130, 200}, {2, 80, 240, 320}},
        // The true midpoint: a face partly beyond the left edge stays there.
        {{-30, 10}, {10, 10}, 40, {-10, 10}, {-10 + 64.0 / 3 - 320.0 / 3, -70, 160, 640.0 / 3}},
        {{50, 50}, {50, 50}, 0, {50, 50}, {50, 50, 0, 0}},
    };
    for (const auto& c : cases) {
        auto face = eyesAt(c.right, c.left);
        EXPECT_DOUBLE_EQ(*getEyesDistance(face), c.distance);
        EXPECT_EQ(*getEyesMiddlePoint(face), c.middle);
        auto box = *getFaceBoundingBoxForCropping(face);
        // Each coordinate is compared with a relative tolerance, because the expected values
        // involve thirds that are not exact in binary.
        EXPECT_DOUBLE_EQ(box.origin.x, c.box.origin.x);
        EXPECT_DOUBLE_EQ(box.origin.y, c.box.origin.y);
        EXPECT_DOUBLE_EQ(box.width(), c.box.width());
        EXPECT_DOUBLE_EQ(box.height(), c.box.height());
    }
}

TEST(FaceGeometry, MissingEyeGivesNoResult) {
    DetectedFace noEyes;
    DetectedFace rightOnly;
    // A nose landmark does not make up for a missing left eye.
    rightOnly.landmarks = {{LandmarkKind::rightEye, {1, 2}}, {LandmarkKind::noseBase, {3, 4}}};
    DetectedFace leftOnly;
    leftOnly.landmarks = {{LandmarkKind::leftEye, {1, 2}}};
    for (const auto& face : {noEyes, rightOnly, leftOnly}) {
        EXPECT_FALSE(getEyesDistance(face));
        EXPECT_FALSE(getEyesMiddlePoint(face));
        EXPECT_FALSE(getFaceBoundingBoxForCropping(face));
    }
}

TEST(FaceGeometry, HugeAndNonFiniteCoordinates) {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Coordinates far apart still give a finite distance.
    EXPECT_DOUBLE_EQ(*getEyesDistance(eyesAt({-1e300, 0}, {1e300, 0})), 2e300);
    // At ±max, the difference overflows to infinity.
    EXPECT_TRUE(std::isinf(*getEyesDistance(eyesAt({-kMax, 0}, {kMax, 0}))));
    EXPECT_TRUE(std::isnan(*getEyesDistance(eyesAt({NAN, 0}, {0, 0}))));
    // An infinite eye coordinate gives a NaN box origin, not an infinite one.
    EXPECT_TRUE(std::isnan(getFaceBoundingBoxForCropping(eyesAt({kInf, 0}, {0, 0}))->origin.x));
}
