#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumora/Model/LivenessProcessDelegate.h"
#include "lumora/Model/LivenessTests/LivenessTest.h"
#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/FaceDetection/DetectedFace.h"
#include "platform/UIKit/UIImage.h"

namespace lumora {

// The engine's entry object: follows one face by its tracking identifier, runs the tests on it one
// after another (the take-photo test always last), starts over from the first test when the face
// is lost, and tells its delegate what happens. Main thread only, except `finished`, which the
// frame queue reads.
class LivenessProcess : public LivenessTestDelegate,
                        public std::enable_shared_from_this<LivenessProcess> {
    struct Key {};

  public:
    // Makes the process, appends the take-photo test, hands itself to every test as their
    // delegate and activates the first test (which the delegate hears about before this returns).
    // With `randomize`, the given tests run in a random order.
    static std::shared_ptr<LivenessProcess> create(
        std::weak_ptr<LivenessProcessDelegate> delegate,
        std::vector<std::shared_ptr<LivenessTest>> livenessTests, bool randomize);

    LivenessProcess(Key, std::weak_ptr<LivenessProcessDelegate> delegate,
                    std::vector<std::shared_ptr<LivenessTest>> livenessTests);

    // True once the last test has passed; from then on every frame is ignored.
    std::atomic<bool> finished{false};
    std::vector<std::shared_ptr<LivenessTest>> livenessTests;
    std::int64_t currentTestIndex = 0;
    // Set once the running test (not the last) was found finished, until the next test begins or
    // the process restarts; keeps that report to once per test.
    bool justFinishedTest = false;
    std::shared_ptr<platform::UIImage> lastFramePhoto;
    // The followed face: the record of the frame on which it was chosen or, later, of the last
    // frame handed to a test.
    platform::DetectedFaceRef trackedFace;
    // Not kept alive by the process.
    std::weak_ptr<LivenessProcessDelegate> delegate;

    void setTestsDelegate();

    // The first test of type T (or derived from it), or null.
    template <class T>
    std::shared_ptr<T> getLivenessTest() const {
        for (const auto& test : livenessTests) {
            if (auto found = std::dynamic_pointer_cast<T>(test)) return found;
        }
        return nullptr;
    }

    bool isLastTest() const;
    void resetProcess();
    void checkIfCurrentTestFinished();
    bool isTrackingAnyFace() const;
    static double absoluteSquaredDistanceInPixelsBetween(const platform::LandmarkPoint& point1,
                                                         const platform::LandmarkPoint& point2);
    // The face nearest the camera: the largest distance between the eyes, the earlier face on a
    // tie. Faces without both eye landmarks, or with the eyes at one point, are never chosen.
    platform::DetectedFaceRef getClosestFaceToCamera(
        const std::vector<platform::DetectedFaceRef>& faces) const;
    // One detector answer: the faces found on one frame, in the detector's order, and the frame.
    void Handle(const std::vector<platform::DetectedFaceRef>& faces,
                const platform::CMSampleBufferRef& buffer);
    void activateTest(std::int64_t index);
    void randomizeTestsOrder();
    void beginNextTest();
    bool isTestProcessing() const;
    std::shared_ptr<platform::UIImage> getLastFramePhoto() const;

    // LivenessTestDelegate
    void receiveTestInstructions(Localization::Keys instructionKey, float progress) override;
    void setFinalPhotoFrame(std::shared_ptr<platform::UIImage> photo) override;

  private:
    const std::shared_ptr<LivenessTest>& runningTest_() const;
    platform::DetectedFaceRef followedFaceIn_(
        const std::vector<platform::DetectedFaceRef>& faces) const;

    bool hasProcessedFirstFrame = false;
};

}  // namespace lumora
