// What the host gets from LumoraApi.
#include <gtest/gtest.h>

#include "screen/CaptureFixture.h"

namespace lumora::testing {
namespace {

TEST(EntryPoint, EachCallGivesAFullScreenScreenWithTheHostAndItsOwnEngine) {
    platform::SimulatedEnvironment env;
    auto host = std::make_shared<HostSpy>();
    const LivenessParameters checks({LivenessChecks::headRotationRight});
    auto first = LumoraApi::getNewLivenessDetection(host, checks, std::nullopt);
    const FaceDetectionParameters own({-3, 3}, {-4, 4}, {0.5, 1}, {0.5, 1}, {0.6, 1});
    auto second = LumoraApi::getNewLivenessDetection(host, checks, own);

    for (const auto& screen : {first, second}) {
        EXPECT_EQ(screen->modalPresentationStyle, platform::UIModalPresentationStyle::fullScreen);
        EXPECT_EQ(screen->delegate, host);
        EXPECT_EQ(screen->livenessParameters, checks);
    }
    EXPECT_NE(first, second);
    EXPECT_NE(first->livenessProcess, second->livenessProcess);
    // Absent ranges give the screen's defaults.
    EXPECT_EQ(first->detectionParameters(),
              FaceDetectionParameters({-5, 5}, {-5, 5}, {0.75, 1}, {0.75, 1}, {0.8, 1}));
    EXPECT_EQ(second->detectionParameters(), own);
    // The first test's start was announced before the host was known.
    EXPECT_TRUE(host->testStarts.empty());
}

}  // namespace
}  // namespace lumora::testing
