#pragma once

#include <cstdint>
#include <memory>

#include "platform/UIKit/UIImage.h"

namespace lumora {

class LivenessDetectionViewController;

// What the capture screen reports to the host, on the main thread.
class LivenessDetectionViewControllerDelegate {
  public:
    virtual ~LivenessDetectionViewControllerDelegate() = default;

    // The capture succeeded and the screen has dismissed itself: the full frame as a photo, and
    // the face cropped from it, fitted into 480 × 640.
    virtual void livenessDetectionDidFinish(LivenessDetectionViewController& viewController,
                                            std::shared_ptr<platform::UIImage> photo,
                                            std::shared_ptr<platform::UIImage> croppedPhoto) = 0;
    // The user closed the screen, which has dismissed itself.
    virtual void livenessDetectionDidAbort(LivenessDetectionViewController& viewController) = 0;
    // A test starts (0-based index in the engine's list, the final photo test included).
    virtual void livenessDetectionDidStartTest(LivenessDetectionViewController& /*viewController*/,
                                               std::int64_t /*testIndex*/) {}
};

}  // namespace lumora
