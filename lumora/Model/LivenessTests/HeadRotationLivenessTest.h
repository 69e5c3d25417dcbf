#pragma once

#include <memory>
#include <optional>

#include "lumora/Model/ClosedRange.h"
#include "lumora/Model/LivenessTests/LivenessTest.h"

namespace lumora {

// The user turns the head to one side until the yaw reaches maxAngle (within angleRange), then back
// to the centre (|yaw| within angleRange). Reports the side's instruction, then
// HeadRotationInstructionBack, with the progress of the current stage on every frame.
class HeadRotationLivenessTest : public LivenessTest {
  public:
    // Raw values: right 1, left −1, random 0.
    enum class Direction { right = 1, left = -1, random = 0 };
    static int rawValue(Direction direction);
    static std::optional<Direction> fromRawValue(int raw);

    enum class TestState { rotatingHead, backInPlace, finished };

    // `random` draws left or right once, here, from RandomSource.
    HeadRotationLivenessTest(float maxAngle, ClosedRange angleRotationRange, Direction direction);

    TestState state = TestState::rotatingHead;
    const Direction rotationDirection;  // never random
    float progress = 0;                 // not clamped
    const ClosedRange angleRange;       // tolerance around maxAngle going out, around 0 coming back
    const float maxAngle;               // degrees of yaw
    bool processing = false;            // true from the way back onward
    std::weak_ptr<LivenessTestDelegate> delegate;

    static Localization::Keys directionLabel(Direction direction);

    void setDelegate(std::weak_ptr<LivenessTestDelegate> delegate) override;
    void handleFace(const platform::DetectedFaceRef& face,
                    const platform::CMSampleBufferRef& sampleBuffer) override;
    void reset() override;
    bool isFinished() const override;
    bool isProcessing() const override;

    void stateRotateHead(const platform::DetectedFace& face);
    void stateBackInPlace(const platform::DetectedFace& face);
    void stateFinished();

  private:
    // The yaw at which the way out counts as complete (progress 1).
    float reachAngle_() const { return angleRange.lowerBound + maxAngle; }
    void report_(Localization::Keys key, float value);
};

}  // namespace lumora
