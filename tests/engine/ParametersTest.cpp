/*
 * Checks that a ClosedRange contains both of its bounds and that a reversed range or a NaN
 * anywhere contains nothing. It also checks that LivenessParameters and FaceDetectionParameters
 * keep what they are given, with no reordering, deduplication or validation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "lumora/Model/Parameters.h"

using namespace lumora;

// nextafter(1.0f, 2.0f) is the smallest float above 1, so the test shows even the least excess
// falls outside.
TEST(ClosedRange, ContainsBothBoundsAndNothingWhenABoundOrTheValueIsNaN) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        ClosedRange range;
        float value;
        bool expected;
    } cases[] = {
        {{0.8f, 1}, 0.8f, true},   {{0.8f, 1}, 1, true},
        {{0.8f, 1}, 0.79f, false}, {{0.8f, 1}, std::nextafter(1.0f, 2.0f), false},
        {{-5, 5}, 0, true},        {{-5, 5}, -5, true},
        {{2, 2}, 2, true},         {{1, 0}, 0.5f, false},
        {{0, 1}, NAN, false},      {{NAN, 1}, 0.5f, false},
        {{0, NAN}, 0.5f, false},   {{-inf, inf}, inf, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.range.contains(c.value), c.expected)
            << c.range.lowerBound << "..." << c.range.upperBound << " " << c.value;
    }
}

TEST(LivenessParameters, KeepsEveryCheckInOrder) {
    using enum LivenessChecks;
    std::vector<LivenessChecks> requested = {smileDetection, headRotationRandom, smileDetection,
                                             headRotationLeft};
    // Both duplicates and order survive.
    EXPECT_EQ(LivenessParameters(requested).livenessChecks, requested);
    EXPECT_TRUE(LivenessParameters({}).livenessChecks.empty());

    // The repeated smileDetection collapses in the set, and four distinct values remain, so the
    // four checks are distinct and hashable.
    std::unordered_set<LivenessChecks> distinct = {
        smileDetection, headRotationLeft, headRotationRight, headRotationRandom, smileDetection};
    EXPECT_EQ(distinct.size(), 4u);
}

TEST(FaceDetectionParameters, StoresTheFiveRangesUnchanged) {
    // Reversed and NaN ranges are accepted as given.
    FaceDetectionParameters parameters({-5, 5}, {-6, 7}, {0.75f, 1}, {1, 0.25f}, {NAN, 1});
    EXPECT_EQ(parameters.headAngleYRange, (ClosedRange{-5, 5}));
    EXPECT_EQ(parameters.headAngleZRange, (ClosedRange{-6, 7}));
    EXPECT_EQ(parameters.leftEyeOpenProbabilityRange, (ClosedRange{0.75f, 1}));
    EXPECT_EQ(parameters.rightEyeOpenProbabilityRange, (ClosedRange{1, 0.25f}));  // not reordered
    // NaN never compares equal, so the lower bound is checked with isnan.
    EXPECT_TRUE(std::isnan(parameters.smilingProbabilityRange.lowerBound));
    EXPECT_EQ(parameters.smilingProbabilityRange.upperBound, 1.0f);
}
