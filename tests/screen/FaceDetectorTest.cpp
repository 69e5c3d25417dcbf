/*
 * Exercises FaceDetector as the simulated environment provides it. Its default backend answers
 * with the faces, or the error, attached to each sample buffer. Answers arrive on the main queue
 * in submission order, after the latency set in SimulatedFaceDetectorSettings at submission time.
 * A factory can replace the backend within one environment. The ordering also holds on real
 * threads. Completions still pending when the environment ends are released instead of delivered.
 * Every test builds its own environment, because the settings, the factory and the pending work
 * belong to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/FaceDetection/FaceDetector.h"
#include "platform/FaceDetection/RecordedFacesDetector.h"
#include "platform/Foundation/RealRuntime.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/Simulation/SimulatedFaceDetectorSettings.h"
#include "support/ScreenDetectorOptions.h"

using namespace platform;

namespace {

DetectedFaceRef faceWithTrackId(std::int64_t trackId) {
    auto face = std::make_shared<DetectedFace>();
    face->trackId = trackId;
    return face;
}

// The buffer carries no image, only attachments, which is all the recorded-faces backend reads.
CMSampleBufferRef frame(CMSampleBuffer::Attachments attachments = {}) {
    return CMSampleBuffer::make(nullptr, 0, std::move(attachments));
}

// Track ids stand in for faces, so an answer can be matched to its frame by comparing id lists.
CMSampleBufferRef frameWithFaces(std::vector<std::int64_t> trackIds) {
    FaceDetector::Faces faces;
    for (auto id : trackIds) faces.push_back(faceWithTrackId(id));
    return frame({{kDetectedFacesAttachment, faces}});
}

std::vector<std::int64_t> trackIdsOf(const FaceDetector::Faces& faces) {
    std::vector<std::int64_t> ids;
    for (const auto& face : faces) ids.push_back(face->trackId);
    return ids;
}

// Most tests use the options from test_support::screenDetectorOptions; one test also checks that
// make hands these same options to whichever backend it builds.
FaceDetectorOptions screenOptions() {
    return test_support::screenDetectorOptions();
}

// One answer as the completion received it.
struct Answer {
    int tag;
    double at;  // seconds after the environment's start
    // Records whether the completion ran on the main thread; every test here expects true.
    bool onMain;
    std::optional<FaceDetector::Faces> faces;
    std::shared_ptr<const FaceDetectionError> error;
};

// The answers vector is captured by reference and must outlive every delivery. The tag identifies
// which submission an answer belongs to.
FaceDetector::Completion recordInto(std::vector<Answer>& answers, int tag) {
    return [&answers, tag](std::optional<FaceDetector::Faces> faces,
                           std::shared_ptr<const FaceDetectionError> error) {
        answers.push_back({tag, currentDate() - SimulatedRuntime::kStartDate,
                           DispatchQueue::isMainThread(), std::move(faces), std::move(error)});
    };
}

}  // namespace

TEST(FaceDetector, AnswersWithWhatTheFrameCarries) {
    struct Case {
        const char* name;
        CMSampleBufferRef buffer;
        std::optional<std::vector<std::int64_t>> trackIds;  // absent: an error is expected
        // Expected error text; empty when faces are expected.
        std::string error;
    } cases[] = {
        {"faces attached, order kept", frameWithFaces({7, 3}), std::vector<std::int64_t>{7, 3}, ""},
        {"empty list attached", frameWithFaces({}), std::vector<std::int64_t>{}, ""},
        {"nothing attached", frame(), std::vector<std::int64_t>{}, ""},
        {"marked as failing, faces ignored",
         frame({{kDetectionErrorAttachment, std::string("camera covered")},
                {kDetectedFacesAttachment, FaceDetector::Faces{faceWithTrackId(1)}}}),
         std::nullopt, "camera covered"},
        {"failure mark of another type", frame({{kDetectionErrorAttachment, 42}}), std::nullopt,
         "Face detection failed."},
        {"faces of the wrong type", frame({{kDetectedFacesAttachment, std::string("x")}}),
         std::nullopt, "The faces attachment holds no list of faces."},
        {"an empty face record",
         frame({{kDetectedFacesAttachment, FaceDetector::Faces{faceWithTrackId(1), nullptr}}}),
         std::nullopt, "The faces attachment holds an empty face record."},
        {"no sample buffer", nullptr, std::nullopt, "The image has no sample buffer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedEnvironment env;
        auto detector = FaceDetector::make(screenOptions());
        std::vector<Answer> answers;
        detector->detect(DetectorImage(c.buffer), recordInto(answers, 0));
        // Running until idle delivers the answer however long the latency is; exactly one answer
        // must come per detect call.
        env.sim().runUntilIdle();
        ASSERT_EQ(answers.size(), 1u);
        const auto& answer = answers[0];
        if (c.trackIds) {
            EXPECT_EQ(answer.error, nullptr);
            ASSERT_TRUE(answer.faces);
            EXPECT_EQ(trackIdsOf(*answer.faces), *c.trackIds);
        } else {
            EXPECT_FALSE(answer.faces);
            ASSERT_NE(answer.error, nullptr);
            EXPECT_EQ(answer.error->localizedDescription, c.error);
        }
    }
}

TEST(FaceDetector, AnswersOnTheMainQueueInSubmissionOrderAfterTheLatency) {
    SimulatedEnvironment env;
    auto& settings = env.service<SimulatedFaceDetectorSettings>();
    auto detector = FaceDetector::make(screenOptions());
    auto frameQueue = DispatchQueue::make("com.lumora.test.AVCaptureVideoDataOutput");
    std::vector<Answer> answers;
    // (submitted at, latency set just before): the third submission's short latency must not let
    // it overtake the second.
    struct Submission {
        double at;
        std::optional<double> latency;
        double expectedAnswerAt;
    } submissions[] = {
        {0.000, std::nullopt, 0.020},  // the default latency
        {0.005, 0.100, 0.105},
        {0.010, 0.010, 0.105},
        {0.200, std::nullopt, 0.210},
    };
    for (int tag = 0; tag < 4; ++tag) {
        const auto s = submissions[tag];
        // The latency is set on the frame queue just before detect, the way a submitter's setting
        // would race with it.
        frameQueue->asyncAfter(s.at, [&, s, tag] {
            if (s.latency) settings.latency = *s.latency;
            detector->detect(DetectorImage(frameWithFaces({tag})), recordInto(answers, tag));
        });
    }
    env.sim().runUntilIdle();
    ASSERT_EQ(answers.size(), 4u);
    for (int tag = 0; tag < 4; ++tag) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(answers[tag].tag, tag);
        EXPECT_NEAR(answers[tag].at, submissions[tag].expectedAnswerAt,
                    1e-6);  // the clock's resolution near 1.7e9 s
        EXPECT_TRUE(answers[tag].onMain);
        EXPECT_EQ(trackIdsOf(*answers[tag].faces), (std::vector<std::int64_t>{tag}));
    }
}

TEST(FaceDetector, MakeBuildsTheEnvironmentsBackendWithTheOptions) {
    // This backend never answers; it only shows that make uses the installed factory and passes
    // the options on.
    struct SilentDetector : FaceDetector {
        using FaceDetector::FaceDetector;
        void detect(const DetectorImage&, Completion) override {}
    };
    {
        SimulatedEnvironment env;
        auto recorded = FaceDetector::make(screenOptions());
        EXPECT_NE(std::dynamic_pointer_cast<RecordedFacesDetector>(recorded), nullptr);
        EXPECT_EQ(recorded->options, screenOptions());
        FaceDetector::setFactory([](const FaceDetectorOptions& options) {
            return std::make_shared<SilentDetector>(options);
        });
        auto chosen = FaceDetector::make(screenOptions());
        EXPECT_NE(std::dynamic_pointer_cast<SilentDetector>(chosen), nullptr);
        EXPECT_EQ(chosen->options, screenOptions());
    }
    SimulatedEnvironment fresh;  // a new environment starts with the recorded-faces backend again
    EXPECT_NE(std::dynamic_pointer_cast<RecordedFacesDetector>(FaceDetector::make({})), nullptr);
}

// The same road on real threads: the frame queue submits while the main thread changes the
// latency; answers still come on the main thread, each once, in order.
TEST(FaceDetector, RealThreadsKeepTheOrder) {
    // A real runtime runs the frame queue on its own thread, so timing is not simulated and
    // ordering is tested under true concurrency.
    Environment env(std::make_unique<RealRuntime>());
    auto& settings = env.service<SimulatedFaceDetectorSettings>();
    settings.latency = 0.002;
    auto detector = FaceDetector::make(screenOptions());
    auto frameQueue = DispatchQueue::make("com.lumora.test.AVCaptureVideoDataOutput");
    constexpr int kFrames = 60;
    // Touched only from completions, which must run on the main thread; a completion off the main
    // thread clears allOnMain instead.
    std::vector<int> order;  // main thread only
    std::atomic<bool> allOnMain{true};
    for (int tag = 0; tag < kFrames; ++tag) {
        frameQueue->async([&, tag] {
            detector->detect(DetectorImage(frameWithFaces({tag})),
                             [&, tag](std::optional<FaceDetector::Faces> faces,
                                      std::shared_ptr<const FaceDetectionError>) {
                                 if (!DispatchQueue::isMainThread()) allOnMain = false;
                                 // Only an answer carrying its own frame's id is recorded, so a
                                 // wrong or empty answer shows up as a missing entry.
                                 if (faces && trackIdsOf(*faces) == std::vector<std::int64_t>{tag})
                                     order.push_back(tag);
                             });
        });
    }
    // Dropping the latency to zero while earlier, slower answers may still be pending tests that a
    // faster later answer cannot overtake.
    DispatchQueue::main()->async([&] { settings.latency = 0.0; });
    ASSERT_TRUE(env.runtime().runUntil([&] { return order.size() == kFrames; }, 10));
    // Draining the queues after the count is reached lets any duplicate delivery push the size
    // past kFrames and fail the next assertion.
    env.runtime().runUntilIdle();
    EXPECT_TRUE(allOnMain);
    ASSERT_EQ(order.size(), std::size_t(kFrames));
    for (int tag = 0; tag < kFrames; ++tag) EXPECT_EQ(order[tag], tag);
}

// The screen owns its detector and each pending completion holds the screen: an answer left
// undelivered when the environment ends must not keep that cycle alive.
TEST(FaceDetector, AnswersPendingWhenTheEnvironmentEndsAreReleased) {
    // The owner keeps the detector, and the pending completion captures the owner, forming a cycle
    // that only dropping the completion can break.
    struct Owner {
        std::shared_ptr<FaceDetector> detector;
    };
    std::weak_ptr<Owner> watch;
    {
        SimulatedEnvironment env;
        auto owner = std::make_shared<Owner>();
        owner->detector = FaceDetector::make(FaceDetectorOptions{});
        watch = owner;
        owner->detector->detect(DetectorImage(frameWithFaces({1})),
                                [owner](auto, auto) { FAIL() << "delivered after the end"; });
        env.sim().runFor(0.001);  // read on the detector's queue, not yet answered
        owner.reset();
        EXPECT_FALSE(watch.expired());
    }
    // Destroying the environment must discard the undelivered completion, which drops the last
    // reference to the owner.
    EXPECT_TRUE(watch.expired());
}
