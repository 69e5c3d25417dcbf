#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "DetectorFixture.h"
#include "PoseHeads.h"
#include "VideoFrames.h"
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

// A head held turned 40° keeps its reading when the phone moves and its box jumps: the predictor,
// started afresh in the new box, reads the second bald man turned only 28° to 30° there (a
// departure of 12° to 13°, more than a head turns in a frame), and the fit from his last points
// moved with the box reads his turn (38° to 43°).
TEST_F(DetectorFixture, AHeldTurnKeepsItsReadingWhenTheBoxJumps) {
    // Where the head lies on a 640 × 480 frame: its scale and its centre.
    struct Placing {
        double scale;
        int x, y;
    };
    const struct Case {
        int yaw;
        Placing before, after;
    } cases[] = {
        {40, {1.4, 200, 240}, {0.8, 200, 246}},
        {40, {1.4, 200, 240}, {0.85, 203, 240}},
        {-40, {1.3, 200, 240}, {0.85, 209, 243}},
    };
    const auto heads = poseHeads(kPosePeople[3]);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.yaw) + " moved to scale " + std::to_string(c.after.scale));
        detector->startAfresh();
        const auto& head = *heads.at(c.yaw);
        std::int64_t id = 0;
        for (const Placing& at : {c.before, c.after}) {
            const auto frame =
                placed(head, at.scale, 640, 480, at.x - int(head.width() * at.scale / 2),
                       at.y - int(head.height() * at.scale / 2));
            for (int i = 0; i < 8; ++i) {
                const auto faces = detect(*frame);
                ASSERT_EQ(faces.size(), 1u) << "frame " << i;
                if (!id) id = faces[0]->trackId;
                EXPECT_EQ(faces[0]->trackId, id);
                EXPECT_GE(faces[0]->yaw * c.yaw / 40, 35) << "frame " << i;
                EXPECT_LE(faces[0]->yaw * c.yaw / 40, 45) << "frame " << i;
            }
        }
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

// A head turned too far for a moment (here: gone) is looked for again where it was lost: turned
// 40° to his right, which the frontal scan misses, the naval officer keeps his identifier when
// he is back in place within half a second, read turned as he is; later, or elsewhere, he is no
// longer the face that was followed. Before, a followed face the near scan lost was never looked
// for again.
TEST_F(DetectorFixture, AFaceLostForAMomentIsFoundAgainInPlace) {
    const auto grey = CGImage::make(1280, 720, std::vector<std::uint8_t>(1280 * 720 * 4, 128));
    const auto ahead = poseRender("hopper", 0);
    const auto turned = poseRender("hopper", 40);
    ASSERT_TRUE(ahead && turned);
    const struct Case {
        const char* name;
        int gap;    // frames (30 a second) without him
        int place;  // of the picture's left edge when he is back
        bool same;  // whether he is back as the face that was followed
    } cases[] = {{"a sixth of a second, in place", 5, 0, true},
                 {"half a second, in place", 14, 0, true},
                 {"two thirds of a second, in place", 20, 0, false},
                 {"a sixth of a second, elsewhere", 5, 560, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        detector->startAfresh();
        const auto followed = detect(*over(*grey, *ahead, 0));
        ASSERT_EQ(followed.size(), 1u);
        for (int frame = 0; frame < 3; ++frame) {
            const auto faces = detect(*over(*grey, *turned, 0));
            ASSERT_EQ(faces.size(), 1u);
            EXPECT_EQ(faces[0]->trackId, followed[0]->trackId);
        }
        for (int frame = 0; frame < c.gap; ++frame) ASSERT_TRUE(detect(*grey).empty());
        const auto back = detect(*over(*grey, *turned, c.place));
        ASSERT_LE(back.size(), 1u);
        EXPECT_EQ(back.size() == 1 && back[0]->trackId == followed[0]->trackId, c.same);
        if (c.same && !back.empty()) {
            EXPECT_NEAR(back[0]->yaw, 40, 15);
        }
    }
}

namespace {

// The true yaw of each frame of tests/data/pose/PERSON/turn.mp4: the renders cut around the head
// and shown three frames each, every 5° from 0 to 60 to the side `sign` says and back (H.264).
std::vector<int> turnYaws(int sign) {
    std::vector<int> frames;
    for (int step = 0; step <= 24; ++step) {
        const int yaw = sign * 5 * (step <= 12 ? step : 24 - step);
        frames.insert(frames.end(), 3, yaw);
    }
    return frames;
}

}  // namespace

// Four people each turning their head 60° to one side and back, filmed: up to ±40° each is found
// in every frame, all under one identifier (a face lost for a moment beyond that is found again
// near where it was), and up to ±45° no reading is made up: within 15° of the truth and on the
// side of the turn; beyond, within 30°. The neutral faces never read as smiling. Before, three of
// them came back from 60° as a new face, one bald man turned 55° read -171°, and the naval officer,
// followed by the near scan alone, read -26° turned 45° to his left and +17° turned 55°.
TEST_F(DetectorFixture, TurnVideosOfFourPeopleReadTrueUnderOneIdentifier) {
    const struct Person {
        const char* name;
        int side;  // of the turn: 1 to the person's right
        bool smiles;
    } people[] = {{"astronaut", 1, true},
                  {"hopper", -1, false},
                  {"baldman1", -1, false},
                  {"baldman2", -1, false}};
    for (const auto& person : people) {
        const std::vector<int> yaws = turnYaws(person.side);
        VideoFrames video(posePath(std::string(person.name) + "/turn.mp4"));
        std::set<std::int64_t> ids;
        std::size_t frame = 0;
        for (; auto pixels = video.next(); ++frame) {
            ASSERT_LT(frame, yaws.size());
            const int yaw = yaws[frame];
            SCOPED_TRACE(std::string(person.name) + ", frame " + std::to_string(frame) + " at " +
                         std::to_string(yaw));
            const auto faces = detect(pixels);
            ASSERT_LE(faces.size(), 1u);
            if (std::abs(yaw) <= 40) {
                EXPECT_EQ(faces.size(), 1u);
            }
            if (faces.empty()) continue;
            const DetectedFace& face = *faces[0];
            ids.insert(face.trackId);
            if (std::abs(yaw) > 45) {
                // Beyond, the predictor draws the far side too narrow (the officer turned 55°
                // reads 30°), but no pose is made up.
                EXPECT_NEAR(face.yaw, yaw, 30);
                EXPECT_GT(face.yaw * yaw, 0) << face.yaw;
                continue;
            }
            EXPECT_NEAR(face.yaw, yaw, 15);
            if (std::abs(yaw) >= 10) {
                EXPECT_GT(face.yaw * yaw, 0) << face.yaw;
            }
            if (!person.smiles) {
                EXPECT_LT(face.smileLikelihood, 0.8);
            }
        }
        EXPECT_EQ(frame, yaws.size());
        EXPECT_EQ(ids.size(), 1u) << person.name;
    }
}
