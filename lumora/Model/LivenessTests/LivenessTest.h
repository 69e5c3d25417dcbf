#pragma once

#include <memory>

#include "lumora/Localizations/Localization.h"
#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/FaceDetection/DetectedFace.h"
#include "platform/UIKit/UIImage.h"

namespace lumora {

// What a liveness test reports to: the process that runs it.
class LivenessTestDelegate {
public:
    virtual ~LivenessTestDelegate() = default;
    virtual void receiveTestInstructions(Localization::Keys instructionKey, float progress) = 0;
    virtual void setFinalPhotoFrame(std::shared_ptr<platform::UIImage> photo) = 0;
};

// One liveness test, run on the followed face frame by frame.
class LivenessTest {
public:
    virtual ~LivenessTest() = default;

    // The test reports to this delegate; it does not keep the delegate alive.
    virtual void setDelegate(std::weak_ptr<LivenessTestDelegate> delegate) = 0;

    // Evaluates one frame; returns at once once the test has finished.
    virtual void handleFace(const platform::DetectedFaceRef& face,
                            const platform::CMSampleBufferRef& sampleBuffer) = 0;

    // Back to the first state with progress 0, stopping any pending timer; reports nothing.
    virtual void reset() = 0;

    virtual bool isFinished() const = 0;
    virtual bool isProcessing() const = 0;
};

}  // namespace lumora
