#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "DetectorFixture.h"
#include "PoseHeads.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "support/PhoneFilm.h"
#include "support/ScreenDetectorOptions.h"

using namespace platform;
using namespace detector_test;
using test_support::PhoneFilm;

// A face and its mirror image are the same head turned the other way. Films of the four people
// turning 40° and holding the turn 0.7 s, their faces 30, 45 and 75 % of a phone's frame wide,
// read frame by frame as they are and mirrored (as the capture sees them): the mirror image reads
// the negated yaw, within 3° on average and 10° on any frame, found on the same frames under one
// identifier, and every frame of the hold reads 35 to 45 either way. Before, a held turn read 30°
// or less in some of them, and the two readings of one frame lay up to 15° apart.
TEST_F(DetectorFixture, DISABLED_AHeldTurnAndItsMirrorImageReadAlike) {
    std::string error;
    auto mirrored = LandmarkFaceDetector::make(test_support::screenDetectorOptions(), error);
    ASSERT_TRUE(mirrored) << error;
    const auto read = [&](LandmarkFaceDetector& reader, const CGImage& picture) {
        std::optional<FaceDetector::Faces> answer;
        reader.detect(DetectorImage(CMSampleBuffer::make(pixelsOf(picture))),
                      [&](auto faces, auto) { answer = faces.value_or(FaceDetector::Faces{}); });
        env.sim().runUntilIdle();
        return answer.value_or(FaceDetector::Faces{});
    };
    for (const auto& person : kPosePeople) {
        const auto heads = poseHeads(person);
        ASSERT_EQ(heads.size(), 25u) << person.name;
        for (double share : {0.3, 0.45, 0.75}) {
            SCOPED_TRACE(std::string(person.name) + " at " + std::to_string(share));
            detector->startAfresh();
            mirrored->startAfresh();
            std::set<std::int64_t> ids, mirroredIds;
            double sum = 0;
            int frames = 0;
            for (int yaw : PhoneFilm::heldTurn(40, 0.3, 0.7, 0.3)) {
                SCOPED_TRACE(yaw);
                const auto frame = PhoneFilm::frame(*heads.at(yaw), yaw, person.faceWidth, share);
                const auto a = read(*detector, *frame);
                const auto b = read(*mirrored, *mirroredBitmap(*frame));
                ASSERT_LE(a.size(), 1u);
                ASSERT_EQ(a.size(), b.size());
                if (a.empty()) continue;
                ids.insert(a[0]->trackId);
                mirroredIds.insert(b[0]->trackId);
                EXPECT_NEAR(a[0]->yaw, -b[0]->yaw, 10);
                sum += std::abs(a[0]->yaw + b[0]->yaw);
                ++frames;
                if (yaw == 40) {
                    EXPECT_TRUE(a[0]->yaw >= 35 && a[0]->yaw <= 45) << a[0]->yaw;
                    EXPECT_TRUE(b[0]->yaw >= -45 && b[0]->yaw <= -35) << b[0]->yaw;
                }
            }
            std::printf("%s at %.2f: a frame and its mirror image differ by %.1f° on average\n",
                        person.name, share, sum / frames);
            EXPECT_LT(sum / frames, 3);
            EXPECT_EQ(ids.size(), 1u);
            EXPECT_EQ(mirroredIds.size(), 1u);
        }
    }
}
