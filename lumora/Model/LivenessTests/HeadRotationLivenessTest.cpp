/*
 * Runs the head-turn check as a three-state machine driven by handleFace: turning toward the drawn
 * side, coming back to the centre, then finished. On each frame the yaw, converted to float with
 * saturation, gives a progress value that goes with the stage's instruction to the weak delegate.
 * The side is fixed at construction, and reset returns to the first state without drawing it
 * again.
 */
#include "lumora/Model/LivenessTests/HeadRotationLivenessTest.h"

#include <cmath>

#include "lumora/Utilities/RandomSource.h"
#include "platform/Foundation/FloatConversion.h"

namespace lumora {
namespace {

using Direction = HeadRotationLivenessTest::Direction;

Direction resolved(Direction direction) {
    if (direction != Direction::random) return direction;
    // Drawn once: a 0 gives left, anything else gives right.
    return RandomSource::uniform(0, 1) == 0 ? Direction::left : Direction::right;
}

float yawOf(const platform::DetectedFace& face) {
    return platform::saturatingFloat(face.yaw);
}

}  // namespace

int HeadRotationLivenessTest::rawValue(Direction direction) {
    return static_cast<int>(direction);
}

std::optional<Direction> HeadRotationLivenessTest::fromRawValue(int raw) {
    // For example, −1 gives left, 0 gives random and 2 gives no value.
    for (Direction direction : {Direction::right, Direction::left, Direction::random}) {
        if (rawValue(direction) == raw) return direction;
    }
    return std::nullopt;
}

HeadRotationLivenessTest::HeadRotationLivenessTest(float maxAngle, ClosedRange angleRotationRange,
                                                   Direction direction)
    : rotationDirection(resolved(direction)), angleRange(angleRotationRange), maxAngle(maxAngle) {}

Localization::Keys HeadRotationLivenessTest::directionLabel(Direction direction) {
    switch (direction) {
        case Direction::right:
            return Localization::Keys::HeadRotationInstructionRight;
        case Direction::left:
            return Localization::Keys::HeadRotationInstructionLeft;
        case Direction::random:
            break;
    }
    // Reached only for random, which the constructor never stores.
    return Localization::Keys::TakePhotoInstructionCenterHead;
}

void HeadRotationLivenessTest::setDelegate(std::weak_ptr<LivenessTestDelegate> delegate) {
    this->delegate = std::move(delegate);
}

void HeadRotationLivenessTest::handleFace(const platform::DetectedFaceRef& face,
                                          const platform::CMSampleBufferRef&) {
    if (isFinished()) return;
    // processing is false while turning and true from the way back on; the finished state is never
    // reached here because of the check above.
    if (state == TestState::rotatingHead) {
        processing = false;
        stateRotateHead(*face);
    } else if (state == TestState::backInPlace) {
        processing = true;
        stateBackInPlace(*face);
    }
}

void HeadRotationLivenessTest::stateRotateHead(const platform::DetectedFace& face) {
    float yaw = yawOf(face);
    // With maxAngle 30 and angleRange −5…5, reachAngle_ is 25, so a yaw of 20 gives 0.8. Positive
    // yaw counts as right.
    progress = std::fabs(yaw / reachAngle_());
    bool onChosenSide = (rotationDirection == Direction::right && yaw > 0) ||
                        (rotationDirection == Direction::left && yaw < 0);
    if (!onChosenSide) {
        // On the wrong side or at yaw 0 the report carries 0, although the field keeps the
        // computed value.
        report_(directionLabel(rotationDirection), 0);
        return;
    }
    report_(directionLabel(rotationDirection), progress);
    // With the same numbers, |yaw| from 25 through 35 moves to the way back; a yaw of 40 gives 10,
    // which lies outside the range, so the state stays.
    if (angleRange.contains(std::fabs(yaw) - maxAngle)) state = TestState::backInPlace;
}

void HeadRotationLivenessTest::stateBackInPlace(const platform::DetectedFace& face) {
    // A yaw of 10 gives 0.6; a yaw beyond 25 gives a negative value.
    progress = 1 - std::fabs(yawOf(face) / reachAngle_());
    report_(Localization::Keys::HeadRotationInstructionBack, progress);
    // The state is checked after the report, so the frame that finishes still reports the way-back
    // instruction.
    if (angleRange.contains(std::fabs(yawOf(face)))) state = TestState::finished;
}

void HeadRotationLivenessTest::stateFinished() {
    progress = 1;
    report_(Localization::Keys::NONE, progress);
}

void HeadRotationLivenessTest::reset() {
    state = TestState::rotatingHead;
    // processing keeps its last value until the next frame sets it.
    progress = 0;
}

bool HeadRotationLivenessTest::isFinished() const {
    return state == TestState::finished;
}

bool HeadRotationLivenessTest::isProcessing() const {
    return processing;
}

void HeadRotationLivenessTest::report_(Localization::Keys key, float value) {
    if (auto target = delegate.lock()) target->receiveTestInstructions(key, value);
}

}  // namespace lumora
