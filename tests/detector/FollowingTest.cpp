#include <gtest/gtest.h>

#include <cstring>

#include "DetectorFixture.h"
#include "platform/CoreGraphics/BitmapTransforms.h"

using namespace platform;
using namespace detector_test;

namespace {

bool inside(const CGRect& box, const DetectedFace& face, LandmarkKind kind) {
    const auto point = face.landmark(kind);
    return point && point->location.x > box.minX() && point->location.x < box.maxX() &&
           point->location.y > box.minY() && point->location.y < box.maxY();
}

}  // namespace

// A head turning to either side, as far as ±50°, is found in every frame (its landmarks fitted
// inside its box, its yaw on the side of the turn) under the identifier it had facing ahead.
// The frontal scan alone misses some of these (the naval officer turned 40° to his right).
TEST_F(DetectorFixture, KeepsAFaceThroughItsTurnUnderOneIdentifier) {
    const struct Turn {
        const char* person;
        std::vector<int> yaws;
    } turns[] = {
        {"astronaut", {0, -20, -30, -40, -50, -40, -30, -20, 0, 20, 25, 40, 50, 40, 25, 20, 0}},
        {"hopper", {0, 40, 0, -40, 0}},
    };
    for (const auto& turn : turns) {
        std::int64_t id = 0;
        for (int yaw : turn.yaws) {
            SCOPED_TRACE(std::string(turn.person) + " at " + std::to_string(yaw));
            const auto picture = poseRender(turn.person, yaw);
            ASSERT_TRUE(picture);
            const auto faces = detect(*picture);
            ASSERT_EQ(faces.size(), 1u);
            const DetectedFace& face = *faces[0];
            if (!id) id = face.trackId;
            EXPECT_EQ(face.trackId, id);
            for (auto kind : {LandmarkKind::leftEye, LandmarkKind::rightEye, LandmarkKind::noseBase,
                              LandmarkKind::mouthBottom}) {
                EXPECT_TRUE(inside(face.boundingBox, face, kind));
            }
            if (std::abs(yaw) >= 20) {
                EXPECT_GT(face.yaw * yaw, 0) << face.yaw;
            }
        }
        // The next person is a new face.
        EXPECT_TRUE(detect(*CGImage::make(720, 720, std::vector<std::uint8_t>(720 * 720 * 4, 128)))
                        .empty());
    }
}

namespace {

// `picture` pasted with its top left corner at (x, 0) over `background` (cut where it leaves it).
std::shared_ptr<const CGImage> over(const CGImage& background, const CGImage& picture, int x) {
    const int width = background.width(), height = background.height();
    std::vector<std::uint8_t> pixels(background.pixels().begin(), background.pixels().end());
    for (int row = 0; row < std::min(height, picture.height()); ++row) {
        for (int column = std::max(0, -x); column < picture.width() && x + column < width;
             ++column) {
            std::memcpy(&pixels[(std::size_t(row) * width + x + column) * 4],
                        picture.row(row) + std::size_t(column) * 4, 4);
        }
    }
    return CGImage::make(width, height, std::move(pixels));
}

}  // namespace

// A person turned away (followed beyond what the frontal scan takes) who leaves the picture, by
// walking out of it or by a cut, is reported gone within a third of a second of the camera's 30
// frames a second, and stays gone, over a plain wall and over a busy photo with no person.
TEST_F(DetectorFixture, AFaceThatLeavesIsReportedGone) {
    const auto dogs = photo("dlib/faces/dogs.jpg");
    ASSERT_TRUE(dogs);
    const auto grey = CGImage::make(1280, 720, std::vector<std::uint8_t>(1280 * 720 * 4, 128));
    const auto busy = scaledBitmap(*dogs, 1280, 720);
    const auto person = poseRender("hopper", 40);
    ASSERT_TRUE(person);
    const struct Case {
        const char* name;
        std::shared_ptr<const CGImage> background;
        int step;  // pixels a frame the person moves to the right; 0: a cut
    } cases[] = {{"walks out, plain wall", grey, 90},
                 {"walks out, busy photo", busy, 90},
                 {"cut to a busy photo", busy, 0}};
    constexpr int kGoneWithin = 10;  // frames: a third of a second
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(detect(*over(*c.background, *poseRender("hopper", 0), 280)).empty());
        ASSERT_FALSE(detect(*over(*c.background, *person, 280)).empty());
        // The frames until the person is out of the picture, then the empty scene.
        int x = 280, sinceGone = 0, lastSeen = -1;
        for (int frame = 0; sinceGone < 30; ++frame) {
            x = c.step ? x + c.step : 1280;
            const bool inPicture = x < 1280;
            const auto faces = detect(*over(*c.background, *person, x));
            if (!faces.empty()) lastSeen = sinceGone;
            if (!inPicture) ++sinceGone;
        }
        EXPECT_LT(lastSeen, kGoneWithin);
    }
}
