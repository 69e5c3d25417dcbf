/*
 * Takes the final photo once the face has met every framing condition for a hold time. handleFace
 * keeps the latest frame and face. In placingFace it checks readiness: inside the frame, not
 * smiling, eyes open and far enough apart, yaw and roll in range. When all pass, it starts a timer
 * of kHoldTime. While the timer runs, each frame checks readiness again and returns to placingFace
 * on any failure. The timer's callback turns the last kept frame into an image, hands it to the
 * delegate and marks the test finished. Each failed check reports its own instruction with the
 * current progress.
 */
#include "lumora/Model/LivenessTests/TakePhotoLivenessTest.h"

#include "lumora/Utilities/FaceGeometry.h"
#include "lumora/Utilities/SampleBufferImage.h"
#include "platform/Foundation/Environment.h"
#include "platform/Foundation/FloatConversion.h"
#include "platform/Foundation/Print.h"

namespace lumora {

using namespace platform;
using Keys = Localization::Keys;

std::shared_ptr<TakePhotoLivenessTest> TakePhotoLivenessTest::create(
    ClosedRange angleRotationRange, float maximumSmileProbability,
    float minimumEyeOpenedProbability) {
    return std::make_shared<TakePhotoLivenessTest>(
        Key{}, angleRotationRange, maximumSmileProbability, minimumEyeOpenedProbability);
}

TakePhotoLivenessTest::TakePhotoLivenessTest(Key, ClosedRange angleRotationRange,
                                             float maximumSmileProbability,
                                             float minimumEyeOpenedProbability)
    : angleRange(angleRotationRange),
      maximumSmileProbability(maximumSmileProbability),
      minimumEyeOpenedProbability(minimumEyeOpenedProbability) {}

void TakePhotoLivenessTest::setDelegate(std::weak_ptr<LivenessTestDelegate> delegate) {
    this->delegate = std::move(delegate);
}

void TakePhotoLivenessTest::handleFace(const DetectedFaceRef& face,
                                       const CMSampleBufferRef& sampleBuffer) {
    if (isFinished()) return;
    // Any frame without a face stops the program.
    if (!face) fatalError("The take-photo test was handed no face.");
    // Kept so the timer's callback photographs the most recent frame and face rather than the one
    // on which the hold began.
    currentBuffer = sampleBuffer;
    currentFace = face;
    switch (state) {
        case TestState::placingFace:
            processing = false;
            statePlacingFace(*face);
            break;
        case TestState::facePlacedWait:
            processing = true;
            stateFacePlacedWait(*face);
            break;
        case TestState::finished:
            break;
    }
}

void TakePhotoLivenessTest::reset() {
    stopTimer_();
    state = TestState::placingFace;
    progress = 0;
}

bool TakePhotoLivenessTest::isFinished() const {
    return state == TestState::finished;
}

bool TakePhotoLivenessTest::isProcessing() const {
    return processing;
}

bool TakePhotoLivenessTest::isFaceInAngle(const DetectedFace& face) {
    // The roll is looked at only when the yaw is in range.
    if (angleRange.contains(saturatingFloat(face.yaw)) &&
        angleRange.contains(saturatingFloat(face.roll)))
        return true;
    report_(Keys::TakePhotoInstructionLookAtCamera);
    return false;
}

bool TakePhotoLivenessTest::isfaceInsidePhoto(const DetectedFace& face) {
    // The upright frame's size is the pixel buffer's with width and height exchanged; no pixels
    // are touched.
    auto pixelBuffer = currentBuffer ? CMSampleBufferGetImageBuffer(*currentBuffer) : nullptr;
    if (!pixelBuffer) fatalError("A frame without a pixel buffer reached the take-photo test.");
    // For example, a 1920-wide, 1080-high buffer gives an upright frame 1080 wide and 1920 high.
    const CGRect frame(0, 0, pixelBuffer->height(), pixelBuffer->width());
    // The box's origin is in the buffer's axes, its size in the upright ones. An empty box (both
    // eyes at one point) would give an empty crop later, so it does not count as inside.
    auto box = getFaceBoundingBoxForCropping(face);
    if (box && !box->isEmpty() &&
        CGRectContainsRect(frame,
                           CGRect(box->origin.y, box->origin.x, box->width(), box->height())))
        return true;
    report_(Keys::TakePhotoInstructionCenterHead);
    return false;
}

bool TakePhotoLivenessTest::isNotSmiling(const DetectedFace& face) {
    // Strictly below: with the limit of 0.8 set by the process, a likelihood of exactly 0.8 fails.
    if (face.smileLikelihood < maximumSmileProbability) return true;
    report_(Keys::TakePhotoInstructionNoSmile);
    return false;
}

bool TakePhotoLivenessTest::isMinimumEyeDistant(const DetectedFace& face) const {
    auto distance = getEyesDistance(face);
    return distance && *distance >= kMinimumEyeDistance;
}

bool TakePhotoLivenessTest::areEyesOpen(const DetectedFace& face) {
    // When set, this skips the eye-distance check as well.
    if (disableEyesCheck) return true;
    const bool open = face.leftEyeOpenLikelihood >= minimumEyeOpenedProbability &&
                      face.rightEyeOpenLikelihood >= minimumEyeOpenedProbability;
    if (!open) report_(Keys::TakePhotoInstructionEyes);
    // Both checks always run, so one frame can report both the eyes instruction and the distance
    // instruction, in that order.
    const bool distant = isMinimumEyeDistant(face);
    if (!distant) report_(Keys::TakePhotoMinimumDistance);
    return open && distant;
}

bool TakePhotoLivenessTest::isFaceReadyForPhoto(const DetectedFace& face) {
    // The checks run in this order and stop at the first failure, so each failed frame reports
    // only the first failing instruction and the checks after it are not reached.
    return isfaceInsidePhoto(face) && isNotSmiling(face) && areEyesOpen(face) &&
           isFaceInAngle(face);
}

void TakePhotoLivenessTest::statePlacingFace(const DetectedFace& face) {
    // Progress is reset on each waiting frame, so any report from a failed check carries 0.
    progress = 0;
    if (!isFaceReadyForPhoto(face)) return;
    state = TestState::facePlacedWait;
    stopTimer_();
    // The callback refers to the test weakly; if the test is gone, nothing happens when it fires.
    timer = Timer::scheduledTimer(kHoldTime, [weak = weak_from_this()](Timer&) {
        if (auto self = weak.lock()) self->getLastFrameAndFinishTest();
    });
}

void TakePhotoLivenessTest::stateFacePlacedWait(const DetectedFace& face) {
    if (!isFaceReadyForPhoto(face)) {
        // A failure during the hold cancels it; progress keeps its value until the next waiting
        // frame clears it.
        stopTimer_();
        state = TestState::placingFace;
        return;
    }
    // The fire date lies one hold after the start, so this is the time held so far.
    progress = timer ? 1 + saturatingFloat(currentDate() - timer->fireDate()) : 0;
    report_(Keys::TakePhotoInstructionStay);
}

void TakePhotoLivenessTest::stateFinished() {
    progress = 1;
    report_(Keys::TakePhotoInstructionCapturing);
}

std::shared_ptr<UIImage> TakePhotoLivenessTest::getUIImageFrom(const CMSampleBuffer& sampleBuffer) {
    auto image = getImage(sampleBuffer);
    if (!image) return nullptr;
    // The image is made at scale 1 with the left-mirrored orientation.
    return UIImage::make(image->cgImage, 1, UIImage::Orientation::leftMirrored);
}

void TakePhotoLivenessTest::getLastFrameAndFinishTest() {
    auto photo = currentBuffer ? getUIImageFrom(*currentBuffer) : nullptr;
    // When no image can be made, the delegate hears nothing and photoFace is not set.
    if (photo) {
        photoFace = currentFace;
        if (auto d = delegate.lock()) d->setFinalPhotoFrame(photo);
    }
    // The test finishes whether or not a photo was taken.
    state = TestState::finished;
}

void TakePhotoLivenessTest::report_(Keys key) {
    // Each report carries the progress the test holds at that moment.
    if (auto d = delegate.lock()) d->receiveTestInstructions(key, progress);
}

void TakePhotoLivenessTest::stopTimer_() {
    if (timer) timer->invalidate();
}

}  // namespace lumora
