#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>

#include "DetectorFixture.h"

using namespace platform;
using namespace detector_test;

namespace {

// `picture` shifted by (dx, dy) pixels on a grey canvas of its own size, with every grey level
// moved by up to ±3: a still head in front of a camera whose picture trembles a little.
std::shared_ptr<const CGImage> jittered(const CGImage& picture, int dx, int dy,
                                        std::mt19937& random) {
    auto shifted = placed(picture, 1.0, picture.width(), picture.height(), dx, dy);
    std::vector<std::uint8_t> pixels(shifted->pixels().begin(), shifted->pixels().end());
    std::uniform_int_distribution<int> noise(-3, 3);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            pixels[i + c] = std::uint8_t(std::clamp(pixels[i + c] + noise(random), 0, 255));
        }
    }
    return CGImage::make(shifted->width(), shifted->height(), std::move(pixels));
}

double spread(const std::vector<double>& values) {
    double mean = 0, squares = 0;
    for (double v : values) mean += v / values.size();
    for (double v : values) squares += (v - mean) * (v - mean) / values.size();
    return std::sqrt(squares);
}

}  // namespace

// A still head followed over many frames, its picture shifted by up to 4 pixels and its grey
// levels by up to 3: the HOG box jumps between grid steps and scales and the landmarks move with
// it, yet the yaw and roll read steady, under 1° (standard deviation). Unsteadied, the naval
// officer's yaw spread 2.7° facing ahead and 2.5° turned 30°; turned so, his landmarks move by
// 2° from frame to frame in a box that stays put, and steadying brings it to 1.4° only.
TEST_F(DetectorFixture, AStillFaceReadsSteady) {
    const struct Case {
        const char* person;
        int yaw;
        double bound = 1;
    } cases[] = {{"hopper", 0}, {"astronaut", 0}, {"astronaut", 40}, {"hopper", -30, 1.7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.person) + " at " + std::to_string(c.yaw));
        const auto picture = poseRender(c.person, c.yaw);
        ASSERT_TRUE(picture);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> shift(0, 4);
        std::vector<double> yaws, rolls;
        for (int frame = 0; frame < 30; ++frame) {
            const auto faces = detect(*jittered(*picture, shift(random), shift(random), random));
            ASSERT_EQ(faces.size(), 1u);
            yaws.push_back(faces[0]->yaw);
            rolls.push_back(faces[0]->roll);
        }
        std::cout << c.person << " " << c.yaw << ": yaw spread " << spread(yaws) << ", roll spread "
                  << spread(rolls) << "\n";
        EXPECT_LT(spread(yaws), c.bound);
        EXPECT_LT(spread(rolls), 1);
        // The next person is a new face.
        EXPECT_TRUE(detect(*CGImage::make(720, 720, std::vector<std::uint8_t>(720 * 720 * 4, 128)))
                        .empty());
    }
}

// Steadying does not hold a real turn back: a head that turns 40° (each render shown for five
// frames, as a quick turn at the camera's 30 frames a second) reads inside the head-turn check's
// 35–45 by the second frame at the turn, and back within 5° of ahead by the second frame back.
TEST_F(DetectorFixture, ATurnIsNotHeldBack) {
    const struct Case {
        const char* person;
        int yaw;
    } cases[] = {{"astronaut", 40}, {"astronaut", -40}, {"hopper", -40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.person) + " to " + std::to_string(c.yaw));
        const auto ahead = poseRender(c.person, 0), turned = poseRender(c.person, c.yaw);
        ASSERT_TRUE(ahead && turned);
        std::mt19937 random(11);
        std::uniform_int_distribution<int> shift(0, 4);
        const auto yawOf = [&](const CGImage& picture) {
            const auto faces = detect(*jittered(picture, shift(random), shift(random), random));
            return faces.size() == 1 ? faces[0]->yaw : NAN;
        };
        for (int frame = 0; frame < 5; ++frame) yawOf(*ahead);
        for (int frame = 0; frame < 5; ++frame) {
            const double yaw = yawOf(*turned);
            if (frame == 0) continue;
            EXPECT_TRUE(std::abs(yaw) > 35 && std::abs(yaw) < 45) << yaw;
            EXPECT_GT(yaw * c.yaw, 0) << yaw;
        }
        for (int frame = 0; frame < 5; ++frame) {
            const double yaw = yawOf(*ahead);
            if (frame > 0) {
                EXPECT_LT(std::abs(yaw), 5) << yaw;
            }
        }
    }
}
