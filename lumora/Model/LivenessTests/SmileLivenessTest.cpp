/*
 * Times an unbroken smile. handleFace moves from begin to smiling when the smile probability falls
 * inside smileRange, and that schedules a timer of timeToSmile seconds whose callback marks the
 * test finished. The finish therefore happens between frames, and the process sees it on the next
 * frame through isFinished. A frame without a smile during the hold stops the timer and returns to
 * begin. Every frame handled before the finish reports SmileInstructionTime with the current
 * progress.
 */
#include "lumora/Model/LivenessTests/SmileLivenessTest.h"

#include "platform/Foundation/Environment.h"
#include "platform/Foundation/FloatConversion.h"

namespace lumora {

std::shared_ptr<SmileLivenessTest> SmileLivenessTest::create(ClosedRange smileRange,
                                                             float timeToSmile) {
    return std::make_shared<SmileLivenessTest>(Key{}, smileRange, timeToSmile);
}

SmileLivenessTest::SmileLivenessTest(Key, ClosedRange smileRange, float timeToSmile)
    : timeToSmile(timeToSmile), smileRange(smileRange) {}

void SmileLivenessTest::setDelegate(std::weak_ptr<LivenessTestDelegate> delegate) {
    this->delegate = std::move(delegate);
}

void SmileLivenessTest::handleFace(const platform::DetectedFaceRef& face,
                                   const platform::CMSampleBufferRef&) {
    if (isFinished()) return;
    if (state == TestState::begin) {
        processing = false;
        stateBegin(*face);
    } else if (state == TestState::smiling) {
        processing = true;
        stateSmiling(*face);
    }
}

void SmileLivenessTest::stateBegin(const platform::DetectedFace& face) {
    // Every waiting frame stops any leftover timer and reports 0, including the frame on which the
    // smile is first seen.
    stopTimer_();
    progress = 0;
    report_();
    if (!isSmiling_(face)) return;
    state = TestState::smiling;
    // The timer only refers to the test weakly: a test its process has dropped has nobody left to
    // tell, and a strong reference would keep test and timer alive in a cycle.
    std::weak_ptr<SmileLivenessTest> weak = weak_from_this();
    timer = platform::Timer::scheduledTimer(timeToSmile, [weak](platform::Timer&) {
        // Only the state changes here; nothing is reported when the timer fires.
        if (auto test = weak.lock()) test->state = TestState::finished;
    });
}

void SmileLivenessTest::stateSmiling(const platform::DetectedFace& face) {
    if (timer) {
        // The fire date lies timeToSmile after the smile began: this rises from 0 to 1.
        float sinceFireDate =
            platform::saturatingFloat(platform::currentDate() - timer->fireDate());
        // With timeToSmile 2, half a second into the hold the difference is −1.5 s, so progress is
        // 1 + (−1.5 / 2) = 0.25.
        progress = 1 + sinceFireDate / timeToSmile;
    }
    report_();
    if (isSmiling_(face)) return;
    // A broken smile stops the hold; the next frame starts over from begin and reports 0.
    stopTimer_();
    state = TestState::begin;
}

void SmileLivenessTest::stateFinished() {}

void SmileLivenessTest::reset() {
    state = TestState::begin;
    stopTimer_();
    progress = 0;
}

bool SmileLivenessTest::isFinished() const {
    return state == TestState::finished;
}

bool SmileLivenessTest::isProcessing() const {
    return processing;
}

bool SmileLivenessTest::isSmiling_(const platform::DetectedFace& face) const {
    // The likelihood is converted to float with saturation before the range check.
    return smileRange.contains(platform::saturatingFloat(face.smileLikelihood));
}

void SmileLivenessTest::report_() {
    if (auto target = delegate.lock()) {
        target->receiveTestInstructions(Localization::Keys::SmileInstructionTime, progress);
    }
}

void SmileLivenessTest::stopTimer_() {
    // The stopped timer stays stored; the next hold replaces it.
    if (timer) timer->invalidate();
}

}  // namespace lumora
