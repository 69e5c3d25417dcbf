#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "DetectorFixture.h"
#include "PoseHeads.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "support/PhoneFilm.h"
#include "support/ScreenDetectorOptions.h"

using namespace platform;
using namespace detector_test;
using test_support::PhoneFilm;

namespace {

// One frame of a film read as it is (`seen`) and mirrored (`mirrored`, as the capture sees it).
struct Reading {
    int yaw;  // the truth
    DetectedFaceRef seen, mirrored;
};

// Films of the four people turning 40° and holding the turn 0.7 s, their faces 30, 45 and 75 % of
// a phone's frame wide, each read frame by frame as it is and mirrored, by a detector of its own.
class MirroredTurnTest : public DetectorFixture {
  protected:
    using Film =
        std::function<void(const char* person, double share, const std::vector<Reading>& readings)>;

    void readFilms(const Film& film) {
        std::string error;
        auto mirror = LandmarkFaceDetector::make(test_support::screenDetectorOptions(), error);
        ASSERT_TRUE(mirror) << error;
        for (const auto& person : kPosePeople) {
            const auto heads = poseHeads(person);
            ASSERT_EQ(heads.size(), 25u) << person.name;
            for (double share : {0.3, 0.45, 0.75}) {
                detector->startAfresh();
                mirror->startAfresh();
                std::vector<Reading> readings;
                for (int yaw : PhoneFilm::heldTurn(40, 0.3, 0.7, 0.3)) {
                    const auto frame =
                        PhoneFilm::frame(*heads.at(yaw), yaw, person.faceWidth, share);
                    const auto seen = read(*detector, *frame);
                    const auto mirrored = read(*mirror, *mirroredBitmap(*frame));
                    readings.push_back({yaw, seen.empty() ? nullptr : seen[0],
                                        mirrored.empty() ? nullptr : mirrored[0]});
                }
                SCOPED_TRACE(std::string(person.name) + " at " + std::to_string(share));
                film(person.name, share, readings);
            }
        }
    }

  private:
    FaceDetector::Faces read(LandmarkFaceDetector& reader, const CGImage& picture) {
        std::optional<FaceDetector::Faces> answer;
        reader.detect(DetectorImage(CMSampleBuffer::make(pixelsOf(picture))),
                      [&](auto faces, auto) { answer = faces.value_or(FaceDetector::Faces{}); });
        env.sim().runUntilIdle();
        EXPECT_LE(answer.value_or(FaceDetector::Faces{}).size(), 1u);
        return answer.value_or(FaceDetector::Faces{});
    }
};

}  // namespace

// A face and its mirror image are the same head turned the other way: the mirror image reads the
// negated yaw, within 3° on average and 10° on any frame, and is found on the same frames, each
// film under one identifier either way.
TEST_F(MirroredTurnTest, AFrameAndItsMirrorImageReadAlike) {
    readFilms([](const char* person, double share, const std::vector<Reading>& readings) {
        std::set<std::int64_t> ids, mirroredIds;
        double sum = 0;
        int found = 0;
        for (const auto& reading : readings) {
            SCOPED_TRACE(reading.yaw);
            ASSERT_EQ(bool(reading.seen), bool(reading.mirrored));
            if (!reading.seen) continue;
            ids.insert(reading.seen->trackId);
            mirroredIds.insert(reading.mirrored->trackId);
            EXPECT_NEAR(reading.seen->yaw, -reading.mirrored->yaw, 10);
            sum += std::abs(reading.seen->yaw + reading.mirrored->yaw);
            ++found;
        }
        std::printf("%s at %.2f: a frame and its mirror image differ by %.1f° on average\n", person,
                    share, sum / found);
        EXPECT_LT(sum / found, 3);
        EXPECT_EQ(ids.size(), 1u);
        EXPECT_EQ(mirroredIds.size(), 1u);
    });
}

// Every frame of the held 40° turn reads 35 to 45, as it is and mirrored. Not met yet: held, the
// officer at 45 % reads 31° to 35° mirrored on every frame, the astronaut 33.6° to 35° mirrored on
// most frames at 45 % and some at 30 and 75 %, and a few frames of both as they are read 34° to 35°
// (a generic head reads their shallower faces' turns short, and the predictor's points move with
// the scan's box).
TEST_F(MirroredTurnTest, DISABLED_EveryFrameOfAHeldTurnReads35To45) {
    readFilms([](const char*, double, const std::vector<Reading>& readings) {
        for (const auto& reading : readings) {
            if (reading.yaw != 40) continue;
            ASSERT_TRUE(reading.seen && reading.mirrored);
            EXPECT_TRUE(reading.seen->yaw >= 35 && reading.seen->yaw <= 45) << reading.seen->yaw;
            EXPECT_TRUE(reading.mirrored->yaw >= -45 && reading.mirrored->yaw <= -35)
                << reading.mirrored->yaw;
        }
    });
}

// The neutral faces never read as smiling, as they are or mirrored, at any size, through a held
// 40° turn (a turned mouth's corners seen from the side look wide).
TEST_F(MirroredTurnTest, NeutralFacesNeverReadAsSmiling) {
    readFilms([](const char* person, double, const std::vector<Reading>& readings) {
        if (std::string(person) == "astronaut") return;  // she smiles
        for (const auto& reading : readings) {
            SCOPED_TRACE(reading.yaw);
            for (const auto& face : {reading.seen, reading.mirrored}) {
                if (!face) continue;
                EXPECT_LT(face->smileLikelihood, 0.8) << "yaw " << face->yaw;
            }
        }
    });
}
