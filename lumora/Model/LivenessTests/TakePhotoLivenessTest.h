#pragma once

#include <memory>

#include "lumora/Model/ClosedRange.h"
#include "lumora/Model/LivenessTests/LivenessTest.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Foundation/Timer.h"

namespace lumora {

// The last test of every capture: waits until the face is placed for a photo (its crop box inside
// the frame, not smiling, eyes open and far enough apart, head straight), requires that to hold
// for one second, then makes the photo from the last frame handed in and gives it to the delegate.
class TakePhotoLivenessTest : public LivenessTest,
                              public std::enable_shared_from_this<TakePhotoLivenessTest> {
    struct Key {};

  public:
    enum class TestState { placingFace, facePlacedWait, finished };

    static constexpr platform::CGFloat kMinimumEyeDistance = 120.0;
    static constexpr double kHoldTime = 1.0;

    // Made only through create(): the hold timer refers back to the test weakly. The two
    // probabilities are kept widened to 64 bits.
    static std::shared_ptr<TakePhotoLivenessTest> create(ClosedRange angleRotationRange,
                                                         float maximumSmileProbability,
                                                         float minimumEyeOpenedProbability);
    TakePhotoLivenessTest(Key, ClosedRange angleRotationRange, float maximumSmileProbability,
                          float minimumEyeOpenedProbability);

    TestState state = TestState::placingFace;
    float progress = 0;  // not clamped
    // The hold timer; a spent or stopped one stays until a new hold replaces it.
    std::shared_ptr<platform::Timer> timer;
    const ClosedRange angleRange;
    const platform::CGFloat maximumSmileProbability;
    const platform::CGFloat minimumEyeOpenedProbability;
    std::weak_ptr<LivenessTestDelegate> delegate;
    // The last frame handed in while the test was not finished, and the face record that came
    // with it.
    platform::CMSampleBufferRef currentBuffer;
    platform::DetectedFaceRef currentFace;
    // The face record of the frame the photo was made from, set before the photo goes to the
    // delegate: the photo's face crop must come from this record, not from a later frame's.
    platform::DetectedFaceRef photoFace;
    bool processing = false;
    bool disableEyesCheck = false;

    void setDelegate(std::weak_ptr<LivenessTestDelegate> delegate) override;
    void handleFace(const platform::DetectedFaceRef& face,
                    const platform::CMSampleBufferRef& sampleBuffer) override;
    void reset() override;
    bool isFinished() const override;
    bool isProcessing() const override;

    // The readiness checks; each failing one except the last two reports its instruction key.
    bool isFaceInAngle(const platform::DetectedFace& face);
    bool isfaceInsidePhoto(const platform::DetectedFace& face);
    bool isNotSmiling(const platform::DetectedFace& face);
    bool isMinimumEyeDistant(const platform::DetectedFace& face) const;
    bool areEyesOpen(const platform::DetectedFace& face);
    bool isFaceReadyForPhoto(const platform::DetectedFace& face);

    void statePlacingFace(const platform::DetectedFace& face);
    void stateFacePlacedWait(const platform::DetectedFace& face);
    void stateFinished();

    // The photo: the frame's bitmap unchanged, at scale 1 with orientation leftMirrored. Absent
    // (with a printed line) when the frame has no pixel buffer.
    static std::shared_ptr<platform::UIImage> getUIImageFrom(
        const platform::CMSampleBuffer& sampleBuffer);

  private:
    void getLastFrameAndFinishTest();
    void report_(Localization::Keys key);
    void stopTimer_();
};

}  // namespace lumora
