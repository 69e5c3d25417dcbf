#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <tuple>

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

// Every frame of the held 40° turn reads 35 to 45, as it is and mirrored, but where the table
// below says it falls short: there the least reading lies between its floor and 35, so that a
// film that reads shorter fails, and so does one that comes to read its turn (mend the table then).
// A generic head reads the astronaut's and the officer's shallower faces' turns short, and the
// officer at 45 % mirrored reads 31° to 35° on every frame.
TEST_F(MirroredTurnTest, EveryFrameOfAHeldTurnReads35To45OrAsShortAsKnown) {
    // The least reading of the hold as it is and mirrored: 35 where the turn is read, otherwise
    // the floor of a known shortfall.
    const struct Hold {
        const char* person;
        double share;
        double seen, mirrored;
    } holds[] = {
        {"astronaut", 0.3, 35, 33}, {"astronaut", 0.45, 33, 32.5}, {"astronaut", 0.75, 35, 33},
        {"hopper", 0.3, 33, 35},    {"hopper", 0.45, 35, 30},      {"hopper", 0.75, 33.5, 35},
        {"baldman1", 0.3, 35, 35},  {"baldman1", 0.45, 35, 35},    {"baldman1", 0.75, 35, 35},
        {"baldman2", 0.3, 35, 35},  {"baldman2", 0.45, 35, 35},    {"baldman2", 0.75, 35, 35},
    };
    readFilms([&](const char* person, double share, const std::vector<Reading>& readings) {
        const auto hold = std::find_if(std::begin(holds), std::end(holds), [&](const Hold& h) {
            return h.person == std::string(person) && h.share == share;
        });
        ASSERT_NE(hold, std::end(holds));
        double seen = 90, mirrored = 90;
        for (const auto& reading : readings) {
            if (reading.yaw != 40) continue;
            ASSERT_TRUE(reading.seen && reading.mirrored);
            seen = std::min(seen, reading.seen->yaw);
            mirrored = std::min(mirrored, -reading.mirrored->yaw);
            EXPECT_LE(reading.seen->yaw, 45);
            EXPECT_LE(-reading.mirrored->yaw, 45);
        }
        for (const auto& [least, floor, way] : {std::tuple{seen, hold->seen, "as it is"},
                                                std::tuple{mirrored, hold->mirrored, "mirrored"}}) {
            SCOPED_TRACE(way);
            EXPECT_GE(least, floor);
            if (floor < 35) {
                EXPECT_LT(least, 35) << "known short, now read: mend the table";
            }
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
