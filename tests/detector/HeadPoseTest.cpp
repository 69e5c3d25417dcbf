#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>

#include "DetectorFixture.h"
#include "PoseHeads.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "support/PhoneFilm.h"

using namespace platform;
using namespace detector_test;
using test_support::PhoneFilm;

namespace {

// A render of tests/data/pose: a person's head turned by a known angle (degrees, positive to
// their right), and how near the yaw and roll read must come to the truth.
struct Render {
    const char* person;
    int yaw;
    double yawBound = 6;
    double rollBound = 2;
};

std::shared_ptr<const CGImage> rendered(const Render& render) {
    return poseRender(render.person, render.yaw);
}

// The committed renders the frontal face finder finds. Beyond 45° the predictor draws the far
// side of the face too narrow, and the yaw reads low.
constexpr Render kRenders[] = {
    {"astronaut", 0},         {"astronaut", -20}, {"astronaut", 20}, {"astronaut", 25},
    {"astronaut", -30},       {"astronaut", -40}, {"astronaut", 40}, {"astronaut", -50, 12, 3},
    {"astronaut", 50, 12, 3}, {"hopper", 0},      {"hopper", -30},   {"hopper", -40},
};

}  // namespace

// Yaw within 6° of the truth up to ±45° and within 3° on average (40° inside the head-turn check's
// 35–45), roll within 2° of the person's own as the head turns, and the open eyes, the far one
// narrowed, read open.
TEST_F(DetectorFixture, PoseReadsTheRenderedTurns) {
    std::map<std::string, double> level;
    double errors = 0;
    int count = 0;
    for (const auto& render : kRenders) {
        SCOPED_TRACE(std::string(render.person) + " turned " + std::to_string(render.yaw));
        const auto picture = rendered(render);
        ASSERT_TRUE(picture);
        // Each render is a photo of its own, not a frame of a turn: the last one's box is not
        // held (turns in films are read by the following tests).
        detector->startAfresh();
        const auto faces = detect(*picture);
        ASSERT_EQ(faces.size(), 1u);
        const DetectedFace& face = *faces[0];
        std::cout << render.person << " " << render.yaw << ": yaw " << face.yaw << ", roll "
                  << face.roll << ", smile " << face.smileLikelihood << ", eyes open "
                  << face.leftEyeOpenLikelihood << " " << face.rightEyeOpenLikelihood << "\n";
        EXPECT_NEAR(face.yaw, render.yaw, render.yawBound);
        if (std::abs(render.yaw) == 40) {
            EXPECT_GT(std::abs(face.yaw), 35);
            EXPECT_LT(std::abs(face.yaw), 45);
        }
        EXPECT_GT(face.leftEyeOpenLikelihood, 0.9);
        EXPECT_GT(face.rightEyeOpenLikelihood, 0.9);
        if (render.yaw == 0) level[render.person] = face.roll;
        EXPECT_NEAR(face.roll, level.at(render.person), render.rollBound);
        if (std::abs(render.yaw) > 45) continue;
        errors += std::abs(face.yaw - render.yaw);
        ++count;
    }
    std::cout << "yaw error up to 45 degrees: mean " << errors / count << "\n";
    EXPECT_LT(errors / count, 3);
}

// The officer does not smile: turned, his mouth must not read as a smile (at 30° to his left the
// predictor draws it as wide as a smile).
TEST_F(DetectorFixture, ANeutralFaceTurnedReadsNeutral) {
    for (int yaw : {0, -30, -40}) {
        SCOPED_TRACE(yaw);
        const auto picture = rendered({"hopper", yaw});
        ASSERT_TRUE(picture);
        const auto faces = detect(*picture);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_LT(faces[0]->smileLikelihood, 0.7);
    }
}

// Nor do the three neutral people of tests/data/pose at the sizes a phone shows a face, as they
// are and mirrored, turned 15° to 45° either way, each frame read afresh: the predictor draws the
// mouth of a turned face wide (the officer, three quarters of the frame wide and turned 40° to
// his left, read 0.95 and, a third of the frame wide in a film, 0.99 turned 20°). Facing ahead,
// he reads 0.89 at three quarters of the frame turned 5° to his left, which no turn's discount
// touches.
TEST_F(DetectorFixture, NeutralFacesTurnedReadNeutralAtAPhonesSizes) {
    for (const auto& person : kPosePeople) {
        if (std::string(person.name) == "astronaut") continue;  // she smiles
        for (const auto& [yaw, picture] : poseHeads(person)) {
            if (std::abs(yaw) < 15 || std::abs(yaw) > 45) continue;
            for (double share : {0.3, 0.45, 0.75}) {
                const auto frame = PhoneFilm::frame(*picture, yaw, person.faceWidth, share);
                for (const auto& seen : {frame, mirroredBitmap(*frame)}) {
                    SCOPED_TRACE(std::string(person.name) + " turned " + std::to_string(yaw) +
                                 " at " + std::to_string(share));
                    detector->startAfresh();
                    const auto faces = detect(*seen);
                    if (faces.empty()) continue;
                    EXPECT_LT(faces[0]->smileLikelihood, 0.8) << "yaw " << faces[0]->yaw;
                }
            }
        }
    }
}
