#pragma once

#include <memory>

#include "lumora/Model/ClosedRange.h"
#include "lumora/Model/LivenessTests/LivenessTest.h"
#include "platform/Foundation/Timer.h"

namespace lumora {

// Passes once the face has kept its smiling probability inside `smileRange`, without a break, for
// `timeToSmile` seconds. Reports SmileInstructionTime with the share of the hold done on every
// frame until it has passed.
class SmileLivenessTest : public LivenessTest,
                          public std::enable_shared_from_this<SmileLivenessTest> {
    struct Key {};

  public:
    enum class TestState { begin, smiling, finished };

    // Made only through create(): the hold timer refers back to the test weakly.
    static std::shared_ptr<SmileLivenessTest> create(ClosedRange smileRange, float timeToSmile);
    SmileLivenessTest(Key, ClosedRange smileRange, float timeToSmile);

    TestState state = TestState::begin;
    const float timeToSmile;
    float progress = 0;  // not clamped
    // The running hold's timer; a spent or stopped one stays until a new hold replaces it.
    std::shared_ptr<platform::Timer> timer;
    std::weak_ptr<LivenessTestDelegate> delegate;
    const ClosedRange smileRange;
    bool processing = false;  // false while waiting for a smile, true while one is held

    void setDelegate(std::weak_ptr<LivenessTestDelegate> delegate) override;
    void handleFace(const platform::DetectedFaceRef& face,
                    const platform::CMSampleBufferRef& sampleBuffer) override;
    void reset() override;
    bool isFinished() const override;
    bool isProcessing() const override;

    void stateBegin(const platform::DetectedFace& face);
    void stateSmiling(const platform::DetectedFace& face);
    void stateFinished();

  private:
    bool isSmiling_(const platform::DetectedFace& face) const;
    void report_();
    void stopTimer_();
};

}  // namespace lumora
