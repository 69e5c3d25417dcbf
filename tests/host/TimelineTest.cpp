/*
 * Tests Timeline, which turns a scenario's keyframes into what a face detector would report at any
 * time. ScenarioParser reads the keyframes, and Timeline::at(t) returns an Answer holding either
 * faces or an error flag. Between two face keyframes, values are interpolated for faces found in
 * both, and a face found in only one is held as written. Timeline::record fills defaults for one
 * ScenarioFace and derives its box from the eyes. Answer::attachments packs the result under the
 * detector's attachment keys.
 */
#include <gtest/gtest.h>

#include "host/scenario/ScenarioParser.h"
#include "host/scenario/Timeline.h"
#include "platform/FaceDetection/FaceDetector.h"
#include "platform/FaceDetection/RecordedFacesDetector.h"

using namespace host;
using platform::CGRect;
using platform::DetectedFace;
using platform::LandmarkKind;
using platform::LandmarkPoint;

namespace {

// Wraps the keyframes in a minimal scenario with no checks. If parsing fails, the test is marked
// failed and an empty timeline is returned, so the remaining expectations still run.
Timeline timelineOf(const std::string& keyframes) {
    auto result = ScenarioParser::parse(R"({"checks": [], "timeline": )" + keyframes + "}");
    EXPECT_TRUE(result) << result.error;
    return Timeline(result ? result.scenario->timeline : std::vector<Keyframe>{});
}

// Gives the position when the landmark exists and nothing otherwise, so a single comparison checks
// both presence and place.
std::optional<LandmarkPoint> eye(const DetectedFace& face, LandmarkKind kind) {
    auto landmark = face.landmark(kind);
    return landmark ? std::optional(landmark->location) : std::nullopt;
}

// The track ids in answer order, which is how the tests check which keyframe's faces, and what
// ordering, an answer uses.
std::vector<std::int64_t> trackIds(const Timeline::Answer& answer) {
    std::vector<std::int64_t> ids;
    for (const auto& face : answer.faces) ids.push_back(face.trackId);
    return ids;
}

}  // namespace

TEST(Timeline, InterpolatesFacesInBothKeyframesAndHoldsTheOthers) {
    Timeline timeline = timelineOf(R"([
        {"t": 1, "faces": [
            {"trackId": 7, "leftEye": [100, 100], "yaw": 0, "roll": -4, "smile": 0.2,
             "leftEyeOpen": 1, "rightEyeOpen": 0, "boundingBox": [0, 0, 100, 100]},
            {"trackId": 8, "leftEye": [10, 20], "rightEye": [30, 40], "yaw": 3},
            {"trackId": 9, "rightEye": [500, 500]}]},
        {"t": 3, "faces": [
            {"trackId": 5, "leftEye": [0, 0]},
            {"trackId": 9, "leftEye": [900, 900], "rightEye": [700, 300], "yaw": 20},
            {"trackId": 7, "leftEye": [200, 300], "rightEye": [50, 50], "yaw": 10, "roll": 4,
             "smile": 0.6, "leftEyeOpen": 0, "rightEyeOpen": 1, "boundingBox": [20, 40, 200, 300]}]}
    ])");
    // The fraction is (1.5 − 1) / (3 − 1) = 0.25. For example, the left eye's x is 100 + 0.25 ×
    // (200 − 100) = 125, and roll is −4 + 0.25 × 8 = −2.
    auto answer = timeline.at(1.5);  // a quarter of the way
    EXPECT_FALSE(answer.error);
    // The earlier keyframe's faces in its order; the face only in the later one is not yet there.
    ASSERT_EQ(trackIds(answer), (std::vector<std::int64_t>{7, 8, 9}));

    const DetectedFace& seven = answer.faces[0];
    EXPECT_EQ(eye(seven, LandmarkKind::leftEye), (LandmarkPoint{125, 150}));
    EXPECT_FALSE(eye(seven, LandmarkKind::rightEye));  // absent in the earlier keyframe
    EXPECT_DOUBLE_EQ(seven.yaw, 2.5);
    EXPECT_DOUBLE_EQ(seven.roll, -2);
    EXPECT_DOUBLE_EQ(seven.smileLikelihood, 0.3);
    EXPECT_DOUBLE_EQ(seven.leftEyeOpenLikelihood, 0.75);
    EXPECT_DOUBLE_EQ(seven.rightEyeOpenLikelihood, 0.25);
    EXPECT_EQ(seven.boundingBox, CGRect(5, 10, 125, 150));

    const DetectedFace& eight = answer.faces[1];  // only in the earlier keyframe: unchanged
    EXPECT_EQ(eye(eight, LandmarkKind::leftEye), (LandmarkPoint{10, 20}));
    EXPECT_EQ(eye(eight, LandmarkKind::rightEye), (LandmarkPoint{30, 40}));
    EXPECT_EQ(eight.yaw, 3);

    const DetectedFace& nine = answer.faces[2];
    EXPECT_FALSE(eye(nine, LandmarkKind::leftEye));  // appears only later: stays absent
    // This eye is present in both keyframes: 500 + 0.25 × 200 = 550 and 500 − 0.25 × 50 = 450. Yaw
    // is missing at t=1, so it starts from 0: 0.25 × 20 = 5.
    EXPECT_EQ(eye(nine, LandmarkKind::rightEye), (LandmarkPoint{550, 450}));
    EXPECT_DOUBLE_EQ(nine.yaw, 5);

    // At a keyframe's instant and after the last one, that keyframe's faces as written.
    EXPECT_EQ(trackIds(timeline.at(1)), (std::vector<std::int64_t>{7, 8, 9}));
    EXPECT_EQ(eye(timeline.at(1).faces[0], LandmarkKind::leftEye), (LandmarkPoint{100, 100}));
    for (double t : {3.0, 100.0}) {
        auto later = timeline.at(t);
        EXPECT_EQ(trackIds(later), (std::vector<std::int64_t>{5, 9, 7})) << t;
        EXPECT_EQ(later.faces[2].yaw, 10) << t;
    }
}

TEST(Timeline, NoFaceBeforeTheFirstKeyframeAndErrorsUntilTheNext) {
    Timeline timeline = timelineOf(R"([
        {"t": 1, "faces": [{"trackId": 1, "yaw": 0}]},
        {"t": 2, "error": true},
        {"t": 4, "faces": []},
        {"t": 5, "error": true}
    ])");
    // An error keyframe reports an error, with no faces, until the next keyframe. After the last
    // keyframe, that keyframe's state lasts forever, as t=60 shows.
    struct Case {
        double t;
        bool error;
        std::size_t faces;
    } cases[] = {
        {0, false, 0},    {0.999, false, 0}, {1, false, 1}, {1.999, false, 1}, {2, true, 0},
        {3.999, true, 0}, {4, false, 0},     {5, true, 0},  {60, true, 0},
    };
    for (const auto& c : cases) {
        auto answer = timeline.at(c.t);
        EXPECT_EQ(answer.error, c.error) << c.t;
        EXPECT_EQ(answer.faces.size(), c.faces) << c.t;
    }
    // The next keyframe is an error, so the face at t=1 is held rather than interpolated.
    EXPECT_EQ(timeline.at(1.5).faces.at(0).yaw, 0);  // an error keyframe holds no face to move to
    // An empty timeline answers with no faces and no error at any time.
    EXPECT_FALSE(Timeline({}).at(10).error);
}

TEST(Timeline, RecordsFillDefaultsAndDeriveTheBoxFromTheEyes) {
    ScenarioFace face;
    face.trackId = 3;
    DetectedFace bare = Timeline::record(face);
    EXPECT_EQ(bare.trackId, 3);
    EXPECT_EQ(bare.boundingBox, CGRect::zero());
    EXPECT_TRUE(bare.landmarks.empty());
    EXPECT_EQ(bare.leftEyeOpenLikelihood, 1);
    EXPECT_EQ(bare.rightEyeOpenLikelihood, 1);
    EXPECT_EQ(bare.smileLikelihood, 0);

    face.leftEye = LandmarkPoint{400, 300};
    EXPECT_EQ(Timeline::record(face).boundingBox, CGRect::zero());  // one eye gives no size
    face.rightEye = LandmarkPoint{400, 420};
    // The eyes' midpoint is (400, 360) and their distance is 120. The box is a square of side 3 ×
    // 120 = 360 centred on the midpoint, giving an origin of (400 − 180, 360 − 180).
    EXPECT_EQ(Timeline::record(face).boundingBox, CGRect(220, 180, 360, 360));
    face.boundingBox = CGRect(1, 2, 3, 4);
    EXPECT_EQ(Timeline::record(face).boundingBox, CGRect(1, 2, 3, 4));
}

// At t=0.5 the box comes from the interpolated eyes, not from blending the derived box with the
// later given one.
TEST(Timeline, ABoxGivenOnlyLaterLeavesTheEarlierDerivedBox) {
    Timeline timeline = timelineOf(R"([
        {"t": 0, "faces": [{"trackId": 1, "leftEye": [100, 100], "rightEye": [100, 200]}]},
        {"t": 1, "faces": [{"trackId": 1, "leftEye": [300, 100], "rightEye": [300, 200],
                            "boundingBox": [0, 0, 10, 10]}]}
    ])");
    // Derived from the eyes as they are at that instant: midpoint (200, 150), distance 100.
    EXPECT_EQ(timeline.at(0.5).faces.at(0).boundingBox, CGRect(50, 0, 300, 300));
}

// A face answer carries FaceDetector::Faces under the detected-faces key and has no error key. An
// error answer carries a string under the error key.
TEST(Timeline, AnswersBecomeTheDetectorsAttachments) {
    ScenarioFace face;
    face.trackId = 4;
    Timeline::Answer faces{false, {Timeline::record(face)}};
    auto attachments = faces.attachments();
    const auto* records = std::any_cast<platform::FaceDetector::Faces>(
        &attachments.at(platform::kDetectedFacesAttachment));
    ASSERT_TRUE(records && records->size() == 1 && records->front());
    EXPECT_EQ(records->front()->trackId, 4);
    EXPECT_FALSE(attachments.count(platform::kDetectionErrorAttachment));

    auto failing = Timeline::Answer{true, {}}.attachments();
    EXPECT_TRUE(std::any_cast<std::string>(&failing.at(platform::kDetectionErrorAttachment)));
}
